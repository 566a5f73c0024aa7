// What the loopback HTTP servers (the marketplace, the SMS gateway service, the small
// servers of some tests) share: serving on 127.0.0.1 from a thread of its own, and the
// fakes' demo programs' wait for SIGINT or SIGTERM.
#pragma once

#include <httplib.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

namespace loopback {

// Binds server to 127.0.0.1 at port (0: a free port) and serves it on thread; returns
// the port once the server runs, or -1 when it cannot bind. Like the web's servers it
// sends each answer at once (no wait for an acknowledgement between its header and its
// body), so a client that keeps its connection for the next request meets no stall.
inline int serve(httplib::Server& server, std::thread& thread, int port) {
    server.set_tcp_nodelay(true);
    // A kept connection that stays idle for a second is closed (the server waits that
    // long for it when it stops).
    server.set_keep_alive_timeout(1);
    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                                : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) return -1;
    thread = std::thread([&server] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

// Stops what serve started and waits for its thread; nothing when it was not started.
inline void stop(httplib::Server& server, std::thread& thread) {
    if (!thread.joinable()) return;
    server.stop();
    thread.join();
}

inline volatile std::sig_atomic_t stopRequested = 0;
inline void onStopSignal(int) { stopRequested = 1; }

// A demo program's run: says "<program>: listening on <address> (account <account>)"
// on standard output and returns at SIGINT or SIGTERM.
inline void runUntilStopped(const char* program, const std::string& address, const char* account) {
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    std::printf("%s: listening on %s (account %s)\n", program, address.c_str(), account);
    std::fflush(stdout);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

} // namespace loopback
