#include "platform/http/transfer.h"

#include "platform/http/cookies.h"
#include "platform/http/url.h"

#include <curl/curl.h>

#include <algorithm>
#include <iterator>
#include <thread>
#include <mutex>
#include <vector>

namespace http {

Limits& limits() {
    static Limits l;
    return l;
}


namespace {
// Idle multi handles, each with the thread that used it last. A transfer takes one of its
// thread's, so that it finds the connection that the last transfer to the same server left
// open; one started while another runs (from its pump) takes another. A multi handle is
// only ever used by one transfer at a time.
struct IdleMulti {
    CURLM* multi;
    std::thread::id thread;
};
std::mutex idleLock;
std::vector<IdleMulti>& idleMultis() {
    static auto* v = new std::vector<IdleMulti>; // kept to the end: transfers end at exit too
    return *v;
}

CURLM* takeMulti() {
    {
        std::lock_guard<std::mutex> lock(idleLock);
        auto& idle = idleMultis();
        const auto self = std::this_thread::get_id();
        for (auto it = idle.rbegin(); it != idle.rend(); ++it)
            if (it->thread == self) {
                CURLM* m = it->multi;
                idle.erase(std::next(it).base());
                return m;
            }
    }
    return curl_multi_init();
}

// The oldest goes when too many wait (a thread that ended leaves its own).
void giveBack(CURLM* m) {
    CURLM* oldest = nullptr;
    {
        std::lock_guard<std::mutex> lock(idleLock);
        auto& idle = idleMultis();
        if (idle.size() >= 8) {
            oldest = idle.front().multi;
            idle.erase(idle.begin());
        }
        idle.push_back({m, std::this_thread::get_id()});
    }
    if (oldest) curl_multi_cleanup(oldest);
}
} // namespace

struct Transfer::Impl {
    Request req;
    std::string url;
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headers = nullptr;
    std::string buffer;          // bytes not yet handed out
    long long received = 0;
    bool ended = false;
    bool completed = false;
    bool stopped = false;
    bool overflow = false;
    std::string error;
    long status = 0;
    std::string finalUrl;
    std::string contentType;
    char errbuf[CURL_ERROR_SIZE] = {};

    static size_t onWrite(char* data, size_t size, size_t n, void* self) {
        auto* d = static_cast<Impl*>(self);
        size_t len = size * n;
        // A body of exactly the limit passes; only a byte beyond it cuts the body. With the
        // default of 67108864 bytes and 67108000 received, a block of 1000 is cut to 864.
        if (d->received + static_cast<long long>(len) > static_cast<long long>(limits().maxBytes)) {
            size_t room = limits().maxBytes - static_cast<size_t>(d->received);
            d->buffer.append(data, room);
            d->received += room;
            d->overflow = true;
            return 0; // ends the transfer with a write error
        }
        d->buffer.append(data, len);
        d->received += len;
        return len;
    }

    void collectInfo() {
        if (!easy) return;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* eff = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &eff) == CURLE_OK && eff) finalUrl = eff;
        char* ct = nullptr;
        if (curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &ct) == CURLE_OK && ct) contentType = ct;
    }

    void close() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        if (easy) curl_easy_cleanup(easy);
        if (multi) giveBack(multi);
        if (headers) curl_slist_free_all(headers);
        easy = nullptr;
        multi = nullptr;
        headers = nullptr;
    }

    void finish(bool ok, const std::string& why) {
        if (ended) return;
        // Must come before close: status, address and content type are read from the easy handle.
        collectInfo();
        completed = ok;
        if (!ok && error.empty()) error = why;
        ended = true;
        close();
    }
};

Transfer::Transfer(const Request& req) : d(std::make_unique<Impl>()) {
    ensureCurl();
    d->req = req;
    d->url = escapeUnsafe(req.url);
    d->finalUrl = req.url;
    d->easy = curl_easy_init();
    d->multi = takeMulti();
    if (!d->easy || !d->multi) {
        d->finish(false, "libcurl could not start a transfer");
        return;
    }
    CURL* e = d->easy;
    curl_easy_setopt(e, CURLOPT_URL, d->url.c_str());
    curl_easy_setopt(e, CURLOPT_USERAGENT, userAgent);
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(e, CURLOPT_MAXREDIRS, limits().maxRedirects);
    curl_easy_setopt(e, CURLOPT_AUTOREFERER, 1L);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, limits().connectTimeoutMs);
    // A stalled server: less than one byte a second for the stall time ends it.
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, std::max(1L, limits().stallTimeoutMs / 1000));
    if (limits().totalTimeoutMs > 0) curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, limits().totalTimeoutMs);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Impl::onWrite);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, d.get());
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, d->errbuf);
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    useCookieStore(e);
    // Always from the server, never from a cache.
    d->headers = curl_slist_append(d->headers, "Cache-Control: no-cache");
    d->headers = curl_slist_append(d->headers, "Pragma: no-cache");
    if (req.method == "POST") {
        curl_easy_setopt(e, CURLOPT_POST, 1L);
        curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE, static_cast<long>(d->req.body.size()));
        curl_easy_setopt(e, CURLOPT_COPYPOSTFIELDS, d->req.body.c_str());
        if (!req.contentType.empty())
            d->headers = curl_slist_append(d->headers, ("Content-Type: " + req.contentType).c_str());
    }
    if (!req.referer.empty()) curl_easy_setopt(e, CURLOPT_REFERER, escapeUnsafe(req.referer).c_str());
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, d->headers);
    if (curl_multi_add_handle(d->multi, e) != CURLM_OK) d->finish(false, "libcurl could not start a transfer");
}

Transfer::~Transfer() { d->close(); }

bool Transfer::step(int waitMs) {
    if (d->ended) return false;
    int running = 0;
    if (curl_multi_perform(d->multi, &running) != CURLM_OK) {
        d->finish(false, "libcurl failed");
        return false;
    }
    int queued = 0;
    while (CURLMsg* m = curl_multi_info_read(d->multi, &queued)) {
        if (m->msg != CURLMSG_DONE) continue;
        CURLcode rc = m->data.result;
        if (rc == CURLE_OK) {
            d->finish(true, "");
        } else {
            std::string why = d->overflow ? "the page is longer than the fetch limit"
                                          : (d->errbuf[0] ? d->errbuf : curl_easy_strerror(rc));
            d->finish(false, why);
        }
        // finish has freed the multi handle, so its queue must not be read again.
        return false;
    }
    if (running == 0) {
        d->finish(true, "");
        return false;
    }
    // No wait while a whole piece is ready, so the caller can take it at once.
    if (waitMs > 0 && d->buffer.size() < pieceSize) curl_multi_poll(d->multi, nullptr, 0, waitMs, nullptr);
    return true;
}

std::optional<std::string> Transfer::nextPiece() {
    // A body of 2500 bytes gives pieces of 1024, 1024 and, only after the end, 452; one of 2048
    // gives two pieces and no empty third.
    if (d->buffer.size() >= pieceSize) {
        std::string piece = d->buffer.substr(0, pieceSize);
        d->buffer.erase(0, pieceSize);
        return piece;
    }
    if (d->ended && !d->buffer.empty()) {
        std::string piece;
        piece.swap(d->buffer);
        return piece;
    }
    return std::nullopt;
}

void Transfer::abort(const std::string& why) {
    if (d->ended) return;
    d->stopped = true;
    d->finish(false, why);
}

bool Transfer::running() const { return !d->ended; }

// Status and content type are filled in by finish: until then status is 0 and finalUrl is the
// address as requested.
Response Transfer::response() const {
    Response r;
    r.completed = d->completed;
    r.stopped = d->stopped;
    r.finalUrl = d->finalUrl;
    r.status = d->status;
    r.contentType = d->contentType;
    r.error = d->error;
    return r;
}

long long Transfer::bytesReceived() const { return d->received; }

long long Transfer::expectedBytes() const {
    // finish frees the handle, so an ended transfer gives -1 even when the server had sent a
    // length.
    if (!d->easy) return -1;
    curl_off_t len = -1;
    if (curl_easy_getinfo(d->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &len) != CURLE_OK) return -1;
    return len;
}

} // namespace http
