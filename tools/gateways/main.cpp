// The fake SMS gateway service for the demo: account "demo" / "secret" on every gateway
// (500 messages on gateways one and two, 50 yuan on gateway three) until stopped.
#include "service.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {
volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }
} // namespace

int main(int argc, char** argv) {
    int port = argc > 1 ? std::atoi(argv[1]) : 18090;
    gateways::Service s;
    s.addAccount(gateways::Gateway::ldwg, {"demo", "secret", 500});
    s.addAccount(gateways::Gateway::ld, {"demo", "secret", 500});
    s.addAccount(gateways::Gateway::winsms, {"demo", "secret", 50});
    if (s.start(port) < 0) {
        std::fprintf(stderr, "gatewayservice: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("gatewayservice: listening on %s (account demo / secret)\n", s.address().c_str());
    std::fflush(stdout);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (!stopRequested) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    s.stop();
    return 0;
}
