// The browser's context menu, played: the page at an address is opened in the browser
// stand-in (logged in to the marketplace first when asked), its body's inner HTML taken
// as the old browser serialised it, and "dovrel.IEPopMenu" created from the registry
// and handed the page by SetData, all in this one process as the browser did.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

// host popmenu <hostFolder> <address> [--login NICK PASSWORD] [--identity ID]
//              [--host-name NAME] [--tick ORDER]... [--script FILE|-]
//              [--cname TEXT]
// --tick: the check box of that value is ticked before the page is handed over.
// --cname: the account record as handed over, in place of one scrambled from --identity.
int popmenu(const std::vector<std::string>& args, int& argc, char** argv);

} // namespace hostsim
