// The process's one cookie store: every page fetch, every browser stand-in and the
// background picture fetches of the process see the same cookies, as the pages of one
// logged-in session expect. Safe to use from any thread.
#pragma once

#include <string>
#include <vector>

namespace http {

// Makes an easy handle use the process cookie store (and turns its cookie engine on).
void useCookieStore(void* easyHandle);

// Every cookie of the store in libcurl's Netscape line form (for tests and diagnostics).
std::vector<std::string> cookieLines();

// Forgets every cookie (a new session).
void clearCookies();

// Starts libcurl once for the process (every transfer calls it first).
void ensureCurl();

} // namespace http
