// Downloads 200 and 2,000 orders from the loopback marketplace through the real crawler
// and order download (login, search, count, every list page, every detail page, rows
// written), the pauses set to zero through the injectable sleeps, against a baseline
// measured in the same run: the same pages fetched with plain libcurl and the same
// number of order and item rows inserted with prepared statements.
#include "cmain.h"
#include "crawler.h"
#include "detail/downloadorder.h"
#include "hostfolder.h"
#include "market/market.h"
#include "market/shop.h"

#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/http/cookies.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/win/app.h"
#include "webpages/pages.h"

#include "benchtime.h"

#include <QCoreApplication>

#include <curl/curl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using bench::seconds;

// Carries a crawl over to the baseline: the addresses and the session cookie let baseline() fetch
// the same pages again. The time runs from the button click to the finished caption and leaves out
// the folder and database setup.
struct Run {
    double seconds = 0;
    std::vector<std::string> urls; // every page the run asked for, in order
    std::string cookie;
};

Run crawlRun(market::Market& market, const fs::path& folder, int n) {
    hostsim::createHostFolder(folder, {true});
    orderdb::TDataModule3 m;
    orderdb::DataModule3 = &m;
    orderdb::hostFolder = text::fromUtf8(folder.string()) + "/";
    orderdb::hostName = "Ardessa";
    orderdb::openDatabases(m, orderdb::hostFolder);
    http::clearCookies();
    market.clearRequests();

    web::WebBrowser browser;
    dovrel::CrawlBoxes view; // a run without a window: its boxes have no owner
    dovrel::OrderCrawler crawler(&browser, view);
    crawler.loginInputs = [] { return dovrel::LoginInputs{"seller", "secret", false, 0}; };
    crawler.searchFilters = [] {
        dovrel::SearchFilters f;
        f.date1 = {2024, 1, 1};
        f.date2 = {2024, 12, 31};
        f.ddzt = 0;
        return f;
    };
    dovrel::DownloadSetup setup;
    setup.module = &m;
    setup.sleep = [](int) {};
    setup.runDate = text::today();
    setup.runTime = text::now();
    setup.shopAccount = "seller";
    setup.skipDuplicates = true;
    dovrel::OrderDownload download(setup);
    double inOrders = 0;
    crawler.downloaddd = [&](const std::string& id, const std::string& flag, const std::string& kind) {
        auto t = std::chrono::steady_clock::now();
        auto r = download.downloaddd(id, flag, kind);
        inOrders += seconds(t);
        return dovrel::DownloadOutcome{r.downloadResult, r.logLine};
    };

    Run run;
    auto t0 = std::chrono::steady_clock::now();
    crawler.BitBtn1Click();
    while (crawler.model().buttonCaption != dovrel::caption::finished()) {
        if (crawler.model().buttonEnabled && !browser.Busy() && crawler.model().entries.empty() && seconds(t0) > 30)
            throw std::runtime_error("the run stands still");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    run.seconds = seconds(t0);
    std::fprintf(stderr, "    run of %d orders: %.2f s, of which %.2f s in the orders' downloads\n", n, run.seconds, inOrders);
    orderdb::DataModule3 = nullptr;
    if (crawler.model().successes != n) throw std::runtime_error("the run did not download every order");
    for (const market::LoggedRequest& r : market.requests())
        if (r.method == "GET")
            run.urls.push_back("http://" + market.host() + r.path + (r.query.empty() ? "" : "?" + r.query));
    for (const std::string& line : http::cookieLines()) {
        const auto fields = text::split(line, '\t');
        if (fields.size() >= 7) run.cookie = fields[5] + "=" + fields[6];
    }
    return run;
}

// Keeps the page that is being read, as the readers do; each page replaces the last.
size_t sink(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

// The same pages with plain libcurl (a handle per page, the session cookie) and one order row and one item
// row per order stored with prepared statements in one transaction.
double baseline(const fs::path& folder, const Run& run, int n) {
    hostsim::createHostFolder(folder, {true});
    sqlite3* db = nullptr;
    sqlite3_open((folder / "mydatabase.mdb").c_str(), &db);
    auto t0 = std::chrono::steady_clock::now();
    std::string body;
    for (const std::string& url : run.urls) {
        body.clear();
        CURL* c = curl_easy_init();
        curl_easy_setopt(c, CURLOPT_COOKIE, run.cookie.c_str());
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, sink);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(c, CURLOPT_URL, url.c_str());
        curl_easy_perform(c);
        curl_easy_cleanup(c);
    }
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt *shou = nullptr, *item = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO shou(日期,时间,昵称,姓名,地址,原始地址,省,城市,区,邮编,电话,手机,物流订单号,"
                       "总金额,客户支付邮费,货品名称,备注,流水号,类别,比率,状态) "
                       "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &shou, nullptr);
    sqlite3_prepare_v2(db,
                       "INSERT INTO item(conno,日期,时间,物流订单号,货品名称,货品简称,货品价格,数量,总金额,"
                       "优惠金额,客户支付邮费,规格,货号,货品描述,颜色,尺码,类别,比率,状态) "
                       "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
                       -1, &item, nullptr);
    for (int i = 0; i < n; ++i) {
        for (int k = 1; k <= 21; ++k) sqlite3_bind_text(shou, k, ("v" + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(shou);
        sqlite3_reset(shou);
        sqlite3_bind_int64(item, 1, sqlite3_last_insert_rowid(db));
        for (int k = 2; k <= 19; ++k) sqlite3_bind_text(item, k, ("w" + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(item);
        sqlite3_reset(item);
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double s = seconds(t0);
    sqlite3_finalize(shou);
    sqlite3_finalize(item);
    sqlite3_close(db);
    return s;
}

} // namespace

int main() {
    unsetenv("http_proxy");
    unsetenv("HTTP_PROXY");
    if (!getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    win::ensureApplication();
    fs::path root = fs::temp_directory_path() / ("bench_download_" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("DORRIT_DRIVE_C", (root / "drive_c").c_str(), 1);
    ::setenv("DORRIT_SUITE_SETTINGS", (root / "suite.ini").c_str(), 1);
    market::Market market;
    if (market.start() <= 0) return 1;
    webpages::setAllHosts(market.host());
    webpages::setScheme("http");
    // The runs alternate: download and baseline, 200 and 2,000 orders, round by round, so
    // that both sizes and both measurements meet the same spells of a busy machine. Each
    // baseline fetches the pages that the download before it asked for.
    const int sizes[2] = {200, 2000};
    const int perRound[2] = {2, 1};
    const int rounds = 3;
    market::DataSet data[2] = {market::shopWithOrders(sizes[0], "2024-03-01"), market::shopWithOrders(sizes[1], "2024-03-01")};
    bench::Samples down[2], base[2];
    size_t pages[2] = {0, 0};
    for (int round = 0; round < rounds; ++round)
        for (int k = 0; k < 2; ++k) {
            const int n = sizes[k];
            market.setData(data[k]);
            for (int i = 0; i < perRound[k]; ++i) {
                const fs::path r = root / (std::to_string(n) + "_run"), b = root / (std::to_string(n) + "_base");
                Run run = crawlRun(market, r, n);
                down[k].add(run.seconds);
                base[k].add(baseline(b, run, n));
                pages[k] = run.urls.size();
                fs::remove_all(r);
                fs::remove_all(b);
            }
        }
    std::string titles[2];
    for (int k = 0; k < 2; ++k) titles[k] = std::to_string(sizes[k]) + " orders (" + std::to_string(pages[k]) + " pages)";
    bench::printSizes("download", titles, down, base, "2,000 orders against 200");
    market.stop();
    fs::remove_all(root);
    return 0;
}
