// The fake SMS gateway service for the demo: account "demo" / "secret" on every gateway
// (500 messages on gateways one and two, 50 yuan on gateway three) until stopped.
//
//   gatewayservice [port] [--log FILE]
//
// port 0 takes a free loopback port; the line "gatewayservice: listening on
// 127.0.0.1:PORT" says which. --log writes, when the service stops, one line per request
// ("request PATH REPLY"; the fields are left out since they carry passwords) and one per
// message sent ("sent GATEWAY ACCOUNT NUMBERS CONTENT"), tab-separated, texts in GBK.
#include "service.h"

#include "loopback/loopback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char* gatewayName(gateways::Gateway g) {
    switch (g) {
    case gateways::Gateway::ldwg: return "ldwg";
    case gateways::Gateway::ld: return "ld";
    case gateways::Gateway::winsms: return "winsms";
    }
    return "?";
}

// Tabs and line breaks inside a text would split its line.
std::string field(std::string s) {
    for (char& c : s)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return s;
}

bool writeLog(const gateways::Service& s, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const gateways::LoggedRequest& r : s.requests()) out << "request\t" << r.path << '\t' << field(r.reply) << '\n';
    for (const gateways::SentMessage& m : s.sent())
        out << "sent\t" << gatewayName(m.gateway) << '\t' << field(m.account) << '\t' << field(m.numbers) << '\t'
            << field(m.content) << '\n';
    return bool(out.flush());
}
} // namespace

int main(int argc, char** argv) {
    int port = 18090;
    std::string log;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) log = argv[++i];
        else port = std::atoi(argv[i]);
    }
    gateways::Service s;
    s.addAccount(gateways::Gateway::ldwg, {"demo", "secret", 500});
    s.addAccount(gateways::Gateway::ld, {"demo", "secret", 500});
    s.addAccount(gateways::Gateway::winsms, {"demo", "secret", 50});
    if (s.start(port) < 0) {
        std::fprintf(stderr, "gatewayservice: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    loopback::runUntilStopped("gatewayservice", s.address(), "demo / secret");
    s.stop();
    if (!log.empty() && !writeLog(s, log)) {
        std::fprintf(stderr, "gatewayservice: cannot write %s\n", log.c_str());
        return 1;
    }
    return 0;
}
