// The Flash player controls, unregistered around automatic logins and registered again
// afterwards, and the process-wide flag that says whether this process has them
// unregistered.
#pragma once

namespace webpages {

// 1: the controls are registered as the system had them; 0: this process unregistered
// them. Set to 1 when a main window is created; callers store axflash's result here.
extern unsigned char flashRegistered;

// Starts "regsvr32 /s" (registerControls) or "regsvr32 /u /s" for every control of
// "flasher.ini" [system] flashname (in the program's folder) whose file exists in the
// Flash folder; gives 1 or 0 after the last one started, else flashRegistered unchanged.
unsigned char axflash(bool registerControls);

// Before an automatic login: the controls unregistered, flashRegistered as axflash gives.
void unregisterFlash();
// After it: the controls registered again when this process had unregistered them.
void restoreFlash();

} // namespace webpages
