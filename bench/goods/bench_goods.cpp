// Reads 1,000 and 10,000 goods from the loopback marketplace through the real goods
// walk (no pauses) into the goods library, against a baseline measured in the same
// run: the same list pages fetched with plain libcurl and the same number of rows
// inserted with a prepared statement in one transaction.
#include "goodswalk.h"
#include "hostfolder.h"
#include "market/market.h"
#include "market/shop.h"

#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/text/text.h"
#include "platform/http/cookies.h"
#include "platform/win/app.h"
#include "webpages/fetchers.h"
#include "webpages/pages.h"

#include "benchtime.h"

#include <curl/curl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

struct QuietView : dovkast::GoodsWalkView {
    void progressText(const std::string&) override {}
    void progressMaximum(long long) override {}
    void progressStep() override {}
    void processMessages() override {}
    void pauseMs(int) override {}
    bool shouldStop() const override { return false; }
};

using bench::seconds;

// Does not log in: main does that once per size before the walks, and this relies on the session
// still being there. Main passes a new folder for each call, so that a walk does not meet the
// goods of an earlier one. Folder, databases and images directory are made before the clock
// starts.
double walkRun(const fs::path& folder, long n) {
    hostsim::createHostFolder(folder, {true});
    orderdb::TDataModule3 m({false, false});
    orderdb::DataModule3 = &m;
    orderdb::hostFolder = text::fromUtf8(folder.string()) + "/";
    orderdb::hostName = "Ardessa";
    orderdb::openDatabases(m, orderdb::hostFolder);
    fs::create_directories(folder / "images");
    QuietView view;
    dovkast::GoodsWalk walk(m.ADOConnection2, orderdb::hostFolder, orderdb::hostSettingsFile(),
                            [](const std::string& url, std::string_view stop) { return webpages::downsource(url, stop); });
    dovkast::GoodsWalkOptions o;
    o.account = "seller";
    auto t0 = std::chrono::steady_clock::now();
    const auto r = walk.run(o, view);
    double s = seconds(t0);
    orderdb::DataModule3 = nullptr;
    // A walk that wrote fewer goods would seem fast, so a time is returned only when exactly n
    // goods were written.
    if (r.written != n) throw std::runtime_error("the walk wrote " + std::to_string(r.written) + " of " + std::to_string(n) + " goods (total " + std::to_string(r.total) + ")");
    return s;
}

// Keeps the page that is being read, as the readers do; each page replaces the last.
size_t sink(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same pages with plain libcurl (one handle, the session cookie) and the same
// number of rows stored with one prepared statement in one transaction.
double baseline(const fs::path& folder, long n, const std::string& cookie) {
    hostsim::createHostFolder(folder, {true});
    sqlite3* db = nullptr;
    sqlite3_open((folder / "sysdatabase.mdb").c_str(), &db);
    auto t0 = std::chrono::steady_clock::now();
    std::string body;
    const long pages = dovkast::goodsPageCount(n);
    for (long p = 0; p <= pages; ++p) {
        const std::string url = p == 0 ? webpages::goodsOnSaleListUrl("", "") : webpages::goodsOnSaleFetchUrl("", "", int(p));
        body.clear();
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_COOKIE, cookie.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_perform(c);
        curl_easy_cleanup(c);
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO houwu(货品ID,店铺ID,规格,货品名称,图片,销售价,数量单位) VALUES(?,?,?,?,?,?,?)", -1, &st, nullptr);
    for (long i = 0; i < n; ++i) {
        for (int k = 1; k <= 7; ++k) sqlite3_bind_text(st, k, ("v" + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double s = seconds(t0);
    sqlite3_finalize(st);
    sqlite3_close(db);
    return s;
}

// The shop's goods on the market, logged in as the walk's seller; the session cookie.
std::string serve(market::Market& market, const market::DataSet& data) {
    market.setData(data);
    http::clearCookies();
    market.logIn("seller", "secret", webpages::goodsOnSalePageUrl());
    std::string cookie;
    for (const std::string& line : http::cookieLines()) {
        const auto fields = text::split(line, '\t');
        if (fields.size() >= 7) cookie = fields[5] + "=" + fields[6];
    }
    return cookie;
}

market::DataSet shopOf(long n) {
    market::DataSet d = market::DataSet::sample();
    d.goods = market::numberedGoods(int(n), 700000, "宝贝"_gbk, "M");
    for (market::Goods& g : d.goods) g.picture = "img/none.jpg"; // no picture fetches: the walk is measured, not the cache
    return d;
}

} // namespace

int main(int argc, char** argv) {
    unsetenv("http_proxy");
    if (!getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    win::ensureApplication();
    fs::path root = fs::temp_directory_path() / ("bench_goods_" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("DORRIT_DRIVE_C", (root / "drive_c").c_str(), 1);
    ::setenv("DORRIT_SUITE_SETTINGS", (root / "suite.ini").c_str(), 1);
    market::Market market;
    if (market.start() <= 0) return 1;
    webpages::setAllHosts(market.host());
    webpages::setScheme("http");
    // "--walk-only N": one walk of N goods and nothing else, for a profiler.
    if (argc == 3 && std::string(argv[1]) == "--walk-only") {
        const long n = std::stol(argv[2]);
        serve(market, shopOf(n));
        std::printf("%ld goods: walk %.3f s\n", n, walkRun(root / "only", n));
        market.stop();
        fs::remove_all(root);
        return 0;
    }
    // "--walk-into DIR N": one walk of N goods into a new host folder DIR, which is kept,
    // with the clock standing still: two builds that write the same rows leave the same
    // goods library (compare the dumps of DIR/sysdatabase.mdb).
    if (argc == 4 && std::string(argv[1]) == "--walk-into") {
        const text::FixedClock still(*text::DateTime::parse("2026-05-04 10:20:30"));
        text::setClock(&still);
        const long n = std::stol(argv[3]);
        serve(market, shopOf(n));
        walkRun(argv[2], n);
        text::setClock(nullptr);
        std::printf("%ld goods written into %s\n", n, argv[2]);
        market.stop();
        fs::remove_all(root);
        return 0;
    }
    // The runs alternate: baseline and walk, 1,000 and 10,000 goods, round by round, so
    // that both sizes and both measurements meet the same spells of a busy machine. The
    // short runs are repeated more.
    const long sizes[2] = {1000, 10000};
    const int perRound[2] = {3, 1};
    const int rounds = 5;
    const market::DataSet data[2] = {shopOf(sizes[0]), shopOf(sizes[1])};
    bench::Samples walk[2], base[2];
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            const long n = sizes[k];
            const std::string cookie = serve(market, data[k]);
            for (int i = 0; i < perRound[k]; ++i) {
                const fs::path b = root / (std::to_string(n) + "_b"), w = root / (std::to_string(n) + "_w");
                base[k].add(baseline(b, n, cookie));
                walk[k].add(walkRun(w, n));
                fs::remove_all(b);
                fs::remove_all(w);
            }
        }
    const std::string titles[2] = {std::to_string(sizes[0]) + " goods", std::to_string(sizes[1]) + " goods"};
    bench::printSizes("walk", titles, walk, base, "10,000 goods against 1,000");
    market.stop();
    fs::remove_all(root);
    return 0;
}
