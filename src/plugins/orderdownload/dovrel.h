// The library state of the order download, one set per process that loads it: the
// data module and the download window (created on first use, kept between calls), the
// host program's path for context-menu runs, and the entries the exports and the
// context-menu object go through.
#pragma once

#include "crawler.h"

#include <string>

namespace dovrel {

class TcmainForm;

// The host program's path: set only by a context-menu run.
extern std::string hostProgram;

// The window, or null while none exists.
TcmainForm* window();
// Creates the data module (presetting the library texts) when there is none.
void ensureDataModule();
// Creates the window when there is none (its creation opens the databases in hostFolder).
TcmainForm* ensureWindow();
// Frees the window, then the data module, and forgets both.
void freeAll();
// Closes the order database's datasets and connection; they connect again when used.
void disconnectOrderDatabase();

// The download of one order as the window's loop calls it, over the library's data
// module with the window's account, options and run stamp.
DownloadOutcome downloadOrder(TcmainForm& w, const std::string& orderNumber, const std::string& flagColour,
                              const std::string& orderKind);

// A run on orders already known (ticked on a page): the list replaced by entries, the
// counters reset, launchMode set; show the window afterwards with runModal().
void startListedRun(std::vector<ListEntry> entries, int launchMode);
// An all-pages run (launchMode 2) from the page the user had open (Memo1 := its HTML).
void startAllPagesRun(const std::string& pageHtml, const std::string& listUrl);
// Shows the window modally and returns when it closes.
void runModal();

} // namespace dovrel
