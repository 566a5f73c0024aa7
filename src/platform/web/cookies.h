// The process's one cookie store: every page fetch and every browser stand-in of the
// process sees the same cookies, as the pages of one logged-in session expect.
#pragma once

#include <string>
#include <vector>

namespace web {

// Makes an easy handle use the process cookie store (and turns its cookie engine on).
void useCookieStore(void* easyHandle);

// Every cookie of the store in libcurl's Netscape line form (for tests and diagnostics).
std::vector<std::string> cookieLines();

// Forgets every cookie (a new session).
void clearCookies();

} // namespace web
