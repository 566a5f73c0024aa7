/*
 * Downloads pictures on up to four worker threads owned by one Fetcher, which is built on first
 * use. The free functions at the end forward to it: add registers the target file in pending_ and
 * queues the job, then a worker takes it, fetches with the lock released and removes the file from
 * pending_. The mutex m_ guards the queue, both file sets, the worker list and the idle count,
 * while stopRequested_ is atomic because a running fetch reads it without the lock.
 */
#include "orderdb/picturecache.h"

#include "platform/http/transfer.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"


#include <atomic>
#include <chrono>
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
constexpr int stepWaitMs = 50; // how soon a running fetch sees the stop request

struct Job {
    std::string url;
    std::filesystem::path file;
};

class Fetcher {
public:
    // The transfer bounds outlive the workers that read them.
    Fetcher() { http::limits(); }

    // Queued jobs are dropped and running ones are told to stop. The threads are joined here
    // because they use the members, which are destroyed right after this body.
    ~Fetcher() {
        {
            std::lock_guard<std::mutex> lock(m_);
            stopping_ = true;
            queue_.clear();
        }
        stopRequested_ = true; // a running fetch ends at its next step
        wake_.notify_all();
        for (auto& t : workers_) t.join();
    }

    void add(Job job) {
        std::lock_guard<std::mutex> lock(m_);
        // Jobs are told apart by target file, not by url: a second url for a file still pending is
        // ignored. The insert comes last in the condition, so a refused job leaves no entry in
        // pending_ that would keep waitUntilIdle waiting.
        if (stopping_ || tooLarge_.count(job.file) || !pending_.insert(job.file).second) return;
        queue_.push_back(std::move(job));
        // Threads start on demand: a new one is added only when no worker is counted as waiting
        // and the limit is not reached. It blocks on m_ until add returns.
        if (idle_ == 0 && workers_.size() < maxWorkers) workers_.emplace_back([this] { work(); });
        wake_.notify_one();
    }

    void waitUntilIdle() {
        std::unique_lock<std::mutex> lock(m_);
        idleCv_.wait(lock, [this] { return pending_.empty(); });
    }
    bool waitUntilIdle(int ms) {
        std::unique_lock<std::mutex> lock(m_);
        return idleCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return pending_.empty(); });
    }
    bool fetching(const std::filesystem::path& file) {
        std::lock_guard<std::mutex> lock(m_);
        return pending_.count(file) != 0;
    }
    bool tooLarge(const std::filesystem::path& file) {
        std::lock_guard<std::mutex> lock(m_);
        return tooLarge_.count(file) != 0;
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
            const bool cut = fetch(job);
            lock.lock();
            // Recorded before the file leaves pending_ and under the same lock, so a caller that
            // sees fetching turn false already gets the right answer from tooLarge.
            if (cut) tooLarge_.insert(job.file);
            pending_.erase(job.file);
            if (pending_.empty()) idleCv_.notify_all();
        }
    }

    // True when the picture is longer than a transfer may be.
    bool fetch(const Job& job) {
        std::error_code ec;
        // No picture folder: nothing is fetched.
        if (!std::filesystem::is_directory(job.file.parent_path(), ec)) return false;
        // Declared outside the try block so that the verdict survives an exception from the
        // replacement of the file.
        bool cut = false;
        // The picture replaces its file whole, and only a whole answer of success counts:
        // an error page is no picture.
        try {
            const std::string file = text::fromUtf8(job.file.string());
            paths::replaceFileWith(file, paths::newFileMode(), [&](const std::string& part) {
                std::FILE* out = std::fopen(part.c_str(), "wb");
                if (!out) return false;
                bool written = true;
                http::Transfer t(http::Request{job.url});
                for (;;) {
                    bool more = t.step(stepWaitMs);
                    // A length announced beyond the bound is not fetched at all.
                    if (t.expectedBytes() > static_cast<long long>(http::limits().maxBytes) ||
                        (!more && !t.response().completed &&
                         t.bytesReceived() >= static_cast<long long>(http::limits().maxBytes))) {
                        // Reached for an announced length above the bound, or, when none was
                        // announced, for a transfer that ended incomplete with the bound's bytes
                        // received.
                        cut = true;
                        t.abort("too large");
                        break;
                    }
                    // Drained before the loop may end, because the last step can still leave
                    // pieces. After a failed write the remaining pieces are taken but no longer
                    // written.
                    while (auto piece = t.nextPiece())
                        written = written && std::fwrite(piece->data(), 1, piece->size(), out) == piece->size();
                    if (!more) break;
                    if (stopRequested_ || !written) {
                        t.abort("stopped");
                        break;
                    }
                }
                http::Response r = t.response();
                bool ok = !cut && written && r.completed && r.status >= 200 && r.status < 300;
                // Buffered bytes may reach the disk only at the close, so a full disk can first
                // show here.
                if (std::fclose(out) != 0) ok = false;
                return ok;
            });
        } catch (const std::exception&) {
            // Not stored: the old file, if any, stays.
        }
        return cut;
    }

    std::mutex m_;
    std::condition_variable wake_, idleCv_;
    std::deque<Job> queue_;
    std::set<std::filesystem::path> pending_; // queued or being fetched
    std::set<std::filesystem::path> tooLarge_;
    std::vector<std::thread> workers_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
    std::atomic<bool> stopRequested_{false};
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
bool waitUntilIdle(int ms) { return fetcher().waitUntilIdle(ms); }
bool fetching(const std::filesystem::path& file) { return fetcher().fetching(file); }
bool tooLarge(const std::filesystem::path& file) { return fetcher().tooLarge(file); }

} // namespace orderdb::pictures
