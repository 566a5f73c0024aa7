// The fake marketplace for the demo: serves the sample shop until it is stopped.
//
//   market [port] [--orders N] [--log FILE]
//
// port 0 takes a free loopback port; the line "market: listening on 127.0.0.1:PORT"
// says which. --orders serves a shop with N orders created today in place of the
// sample's. --log writes, when the server stops, one line per request seen
// ("request METHOD PATH QUERY NICK", bodies left out since logins carry passwords) and
// one per confirmed consignment ("shipment ORDER MODE COMPANY MAILNO"), tab-separated.
#include "market/market.h"
#include "market/shop.h"
#include "loopback/loopback.h"

#include "platform/text/datetime.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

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
    int orders = -1;
    std::string log;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--orders") == 0 && i + 1 < argc) orders = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--log") == 0 && i + 1 < argc) log = argv[++i];
        else port = std::atoi(argv[i]);
    }
    market::Market m;
    m.setData(orders >= 0 ? market::shopWithOrders(orders, text::today().dateText()) : market::DataSet::sample());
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
