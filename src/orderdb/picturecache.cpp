#include "orderdb/picturecache.h"

#include <curl/curl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace orderdb::pictures {
namespace {

constexpr std::size_t maxWorkers = 4;
constexpr long connectTimeoutSeconds = 15;
constexpr long stallSeconds = 60;            // no byte for this long ends a fetch
constexpr curl_off_t maxBytes = 64ll << 20;  // a longer picture is not stored

struct Job {
    std::string url;
    std::filesystem::path file;
};

// Blanks, control characters and the bytes of double-byte characters as %XX.
std::string escapeUnsafe(const std::string& url) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : url) {
        if (c <= 0x20 || c >= 0x7F) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

class Fetcher {
public:
    ~Fetcher() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
            queue_.clear();
        }
        stopRequested_ = true; // a running fetch ends at its next progress call
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }

    void add(Job job) {
        static std::once_flag once;
        std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
        std::lock_guard<std::mutex> lock(m_);
        if (stopping_ || !pending_.insert(job.file).second) return;
        queue_.push_back(std::move(job));
        if (idle_ == 0 && workers_.size() < maxWorkers) workers_.emplace_back([this] { work(); });
        wake_.notify_one();
    }

    void waitUntilIdle() {
        std::unique_lock<std::mutex> lock(m_);
        idleCv_.wait(lock, [this] { return pending_.empty(); });
    }

private:
    void work() {
        std::unique_lock<std::mutex> lock(m_);
        for (;;) {
            ++idle_;
            wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            --idle_;
            if (stopping_) return;
            Job job = std::move(queue_.front());
            queue_.pop_front();
            lock.unlock();
            fetch(job);
            lock.lock();
            pending_.erase(job.file);
            if (pending_.empty()) idleCv_.notify_all();
        }
    }

    static int onProgress(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Fetcher*>(self)->stopRequested_.load() ? 1 : 0;
    }

    static size_t onWrite(char* data, size_t size, size_t n, void* out) {
        return std::fwrite(data, size, n, static_cast<std::FILE*>(out));
    }

    void fetch(const Job& job) {
        std::error_code ec;
        // Beside the target, under a name no reader takes for the picture.
        std::filesystem::path part = job.file;
        part += ".part" + std::to_string(::getpid()) + "-" + std::to_string(++serial_);
        std::FILE* out = std::fopen(part.c_str(), "wb");
        if (!out) return; // no picture folder: nothing is fetched
        bool ok = false;
        if (CURL* e = curl_easy_init()) {
            std::string url = escapeUnsafe(job.url);
            curl_easy_setopt(e, CURLOPT_URL, url.c_str());
            curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
            curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
            curl_easy_setopt(e, CURLOPT_MAXREDIRS, 20L);
            curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
            curl_easy_setopt(e, CURLOPT_USERAGENT, "MicroSoft Internet Explorer");
            curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
            curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, stallSeconds);
            curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, maxBytes);
            curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Fetcher::onWrite);
            curl_easy_setopt(e, CURLOPT_WRITEDATA, out);
            curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
            curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, &Fetcher::onProgress);
            curl_easy_setopt(e, CURLOPT_XFERINFODATA, this);
            long status = 0;
            // Only a whole answer of success counts: an error page is no picture.
            if (curl_easy_perform(e) == CURLE_OK &&
                curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK)
                ok = status >= 200 && status < 300;
            curl_easy_cleanup(e);
        }
        if (std::fclose(out) != 0) ok = false;
        if (ok) std::filesystem::rename(part, job.file, ec);
        if (!ok || ec) std::filesystem::remove(part, ec);
    }

    std::mutex m_;
    std::condition_variable wake_, idleCv_;
    std::deque<Job> queue_;
    std::set<std::filesystem::path> pending_; // queued or being fetched
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::atomic<bool> stopRequested_{false};
    std::atomic<unsigned> serial_{0};
};

Fetcher& fetcher() {
    static Fetcher f;
    return f;
}

} // namespace

void fetchInBackground(std::string url, std::filesystem::path file) {
    fetcher().add(Job{std::move(url), std::move(file)});
}

void waitUntilIdle() { fetcher().waitUntilIdle(); }

} // namespace orderdb::pictures
