// The fake marketplace for the demo: serves the sample shop until it is stopped.
//
//   market [port] [--orders N] [--log FILE]
//
// port 0 takes a free loopback port; the line "market: listening on 127.0.0.1:PORT"
// says which. --orders serves a shop with N orders created today in place of the
// sample's. --log writes, when the server stops, one line per request seen
// ("request METHOD PATH QUERY NICK", bodies left out since logins carry passwords) and
// one per confirmed consignment ("shipment ORDER MODE COMPANY MAILNO"), tab-separated.
// --help prints the usage and ends; any other argument ends the program with it (2).
#include "market/market.h"
#include "market/shop.h"
#include "loopback/loopback.h"

#include "platform/text/datetime.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

const char* const usage = "usage: market [port] [--orders N] [--log FILE]\n"
                          "  port         the loopback port to listen on (18080; 0 takes a free one)\n"
                          "  --orders N   serve a shop with N orders created today\n"
                          "  --log FILE   write the requests and consignments seen to FILE when stopped\n";

// A whole decimal number from low to high.
bool number(const char* s, long low, long high, long& out) {
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(s, &end, 10);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    out = v;
    return true;
}

bool writeLog(const market::Market& m, const std::string& file) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    for (const market::LoggedRequest& r : m.requests())
        out << "request\t" << r.method << '\t' << r.path << '\t' << r.query << '\t' << r.nick << '\n';
    for (const market::Shipment& s : m.shipments())
        out << "shipment\t" << s.orderId << '\t' << s.mode << '\t' << s.company << '\t' << s.mailNo << '\n';
    return bool(out.flush());
}
} // namespace

int main(int argc, char** argv) {
    int port = 18080;
    long orders = -1;
    std::string log;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (std::strcmp(a, "--help") == 0 || std::strcmp(a, "-h") == 0) {
            std::fputs(usage, stdout);
            return 0;
        }
        long n = 0;
        if (std::strcmp(a, "--orders") == 0 && i + 1 < argc && number(argv[i + 1], 0, 1000000, n)) {
            orders = n;
            ++i;
        } else if (std::strcmp(a, "--log") == 0 && i + 1 < argc && argv[i + 1][0]) {
            log = argv[++i];
        } else if (a[0] != '-' && number(a, 0, 65535, n)) {
            port = int(n);
        } else {
            std::fprintf(stderr, "market: unknown argument %s\n%s", a, usage);
            return 2;
        }
    }
    market::Market m;
    m.setData(orders >= 0 ? market::shopWithOrders(int(orders), text::today().dateText()) : market::DataSet::sample());
    if (m.start(port) < 0) {
        std::fprintf(stderr, "market: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    loopback::runUntilStopped("market", m.host(), "seller / secret");
    m.stop();
    if (!log.empty() && !writeLog(m, log)) {
        std::fprintf(stderr, "market: cannot write %s\n", log.c_str());
        return 1;
    }
    return 0;
}
