/*
 * Gives the libcurl handles of the process one set of cookies. A single share object, built on
 * first use, holds them, and useCookieStore attaches a handle to it. cookieLines and clearCookies
 * attach a short-lived handle of their own, since libcurl lists and erases cookies through an easy
 * handle.
 */
#include "platform/http/cookies.h"

#include <curl/curl.h>

#include <mutex>

namespace http {

void ensureCurl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

namespace {

// The picture cache fetches on worker threads while the window thread fetches pages,
// so the share locks each kind of data libcurl keeps in it.
std::mutex shareLocks[CURL_LOCK_DATA_LAST];

// The access kind is ignored, so readers exclude one another too.
void lockShare(CURL*, curl_lock_data data, curl_lock_access, void*) { shareLocks[data].lock(); }
void unlockShare(CURL*, curl_lock_data data, void*) { shareLocks[data].unlock(); }

CURLSH* share() {
    // Built once even when threads race here, and kept for the life of the process, because a
    // handle may be attached at any time.
    static CURLSH* s = [] {
        ensureCurl();
        CURLSH* sh = curl_share_init();
        curl_share_setopt(sh, CURLSHOPT_LOCKFUNC, &lockShare);
        curl_share_setopt(sh, CURLSHOPT_UNLOCKFUNC, &unlockShare);
        curl_share_setopt(sh, CURLSHOPT_SHARE, CURL_LOCK_DATA_COOKIE);
        return sh;
    }();
    return s;
}

template <typename Use>
void withEasy(Use use) {
    CURL* e = curl_easy_init();
    // Without a handle, use is not run: cookieLines then returns an empty list and clearCookies
    // changes nothing.
    if (!e) return;
    useCookieStore(e);
    use(e);
    curl_easy_cleanup(e);
}

} // namespace

void useCookieStore(void* easy) {
    curl_easy_setopt(easy, CURLOPT_SHARE, share());
    curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
}

std::vector<std::string> cookieLines() {
    std::vector<std::string> lines;
    withEasy([&](CURL* e) {
        curl_slist* list = nullptr;
        if (curl_easy_getinfo(e, CURLINFO_COOKIELIST, &list) == CURLE_OK) {
            for (curl_slist* p = list; p; p = p->next) lines.emplace_back(p->data);
            curl_slist_free_all(list);
        }
    });
    return lines;
}

void clearCookies() {
    withEasy([](CURL* e) { curl_easy_setopt(e, CURLOPT_COOKIELIST, "ALL"); });
}

} // namespace http
