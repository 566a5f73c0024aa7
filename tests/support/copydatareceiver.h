// A window of "another program" for copy-data tests: a receiving window on a thread of
// its own with its own event loop, so that a sender reaches it through its socket. It
// records every message and answers with a fixed value, optionally after a delay.
#pragma once

#include "platform/win/copydata.h"

#include <QThread>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

class CopyDataReceiver : public QThread {
public:
    CopyDataReceiver(std::string caption, long answer = 0, int handlerSleepMs = 0)
        : caption_(std::move(caption)), answer_(answer), sleepMs_(handlerSleepMs) {}
    ~CopyDataReceiver() override { stop(); }

    // Starts the thread and waits until the window holds its caption (ok() tells).
    void begin() {
        start();
        while (!ready_) QThread::msleep(2);
    }
    void stop() {
        if (!isRunning()) return;
        quit();
        wait();
    }
    bool ok() const { return ok_; }
    std::vector<win::CopyData> received() {
        std::lock_guard lock(mutex_);
        return got_;
    }

protected:
    void run() override {
        win::CopyDataWindow w([this](const win::CopyData& m) {
            if (sleepMs_) QThread::msleep(static_cast<unsigned long>(sleepMs_));
            std::lock_guard lock(mutex_);
            got_.push_back(m);
            return answer_;
        });
        ok_ = w.setCaption(caption_);
        ready_ = true;
        exec();
    }

private:
    std::string caption_;
    long answer_;
    int sleepMs_;
    std::mutex mutex_;
    std::vector<win::CopyData> got_;
    std::atomic<bool> ready_ = false, ok_ = false;
};
