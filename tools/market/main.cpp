// The fake marketplace for the demo: serves the sample shop until it is stopped.
#include "market/market.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
} // namespace

int main(int argc, char** argv) {
    int port = argc > 1 ? std::atoi(argv[1]) : 18080;
    market::Market m;
    m.setData(market::DataSet::sample());
    if (m.start(port) < 0) {
        std::fprintf(stderr, "market: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("market: listening on %s (account seller / secret)\n", m.host().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    m.stop();
    return 0;
}
