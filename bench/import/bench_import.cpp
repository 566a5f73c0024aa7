// Imports generated export files of 1,000 and 10,000 orders through the real import
// run into SQLite files, against a baseline measured in the same run: the same rows
// inserted with plain prepared statements in one transaction.
#include "hostfolder.h"
#include "orderimportrun.h"
#include "samplegen.h"

#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/settings/inifile.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"

#include "benchtime.h"

#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

using namespace tovani;

namespace {

// Keeps the silent base and only makes messages visible, on stderr, so that the results on stdout
// stay apart.
class QuietView : public SilentImportView {
public:
    void message(const std::string& t) override { std::fprintf(stderr, "message: %s\n", text::toUtf8(t).c_str()); }
};

// Ties the two generated files to their line counts: importRun() checks its result against the
// order count, and baseline() uses both counts to decide how many rows to store.
struct Files {
    std::string orders, items;
    long orderLines = 0, itemLines = 0;
};

// The order count is n itself, while the item count comes back from the writer, which has to name
// its files orders.csv and items.csv.
Files generate(const fs::path& dir, long n) {
    exportsamples::ExportFiles e = exportsamples::writeExportFiles(dir.string() + "/", std::size_t(n));
    return {(dir / "orders.csv").string(), (dir / "items.csv").string(), n, long(e.itemLines)};
}

using bench::seconds;

double importRun(const fs::path& folder, const Files& f) {
    hostsim::createHostFolder(folder, {true});
    orderdb::TDataModule3 m;
    orderdb::DataModule3 = &m;
    orderdb::hostFolder = text::fromUtf8(folder.string()) + "/";
    orderdb::hostName = "Ardessa";
    orderdb::openDatabases(m, orderdb::hostFolder);
    QuietView view;
    // Starts before the run object is built, so its construction counts as import work; making the
    // host folder and opening the databases do not.
    auto t0 = std::chrono::steady_clock::now();
    OrderImportRun run(m, view, {f.orders, f.items, "bench", ""});
    ImportCounts c = run.execute();
    double s = seconds(t0);
    orderdb::DataModule3 = nullptr;
    // An import that stored fewer orders would look fast, so its time is not used.
    if (!c.opened || c.orders != f.orderLines) throw std::runtime_error("the import did not import every line");
    return s;
}

// The same number of order and item rows, stored with prepared statements in one transaction.
double baseline(const fs::path& folder, const Files& f) {
    hostsim::createHostFolder(folder, {true});
    sqlite3* db = nullptr;
    sqlite3_open((folder / "mydatabase.mdb").c_str(), &db);
    auto t0 = std::chrono::steady_clock::now();
    // Without BEGIN every insert would be a transaction of its own, with its own commit.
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
    long items = 0;
    for (long i = 0; i < f.orderLines; ++i) {
        // The text is a temporary, so SQLite must copy it before the string goes; order 3 has v3
        // in all 21 columns.
        for (int k = 1; k <= 21; ++k) sqlite3_bind_text(shou, k, ("v" + std::to_string(i)).c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(shou);
        sqlite3_reset(shou);
        // Read before the items are stored, because their inserts change the last row id and both
        // lines of an order need the same one.
        long long id = sqlite3_last_insert_rowid(db);
        // Even orders get one item and odd ones two, while items counts over all orders so that
        // the cap holds. Four orders with five item lines give 1, 2, 1 and then 1 instead of 2.
        long lines = (i % 2) ? 2 : 1;
        for (long l = 0; l < lines && items < f.itemLines; ++l, ++items) {
            sqlite3_bind_int64(item, 1, id);
            for (int k = 2; k <= 19; ++k) sqlite3_bind_text(item, k, ("w" + std::to_string(l)).c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_step(item);
            sqlite3_reset(item);
        }
    }
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    double s = seconds(t0);
    sqlite3_finalize(shou);
    sqlite3_finalize(item);
    sqlite3_close(db);
    return s;
}

} // namespace

int main(int argc, char** argv) {
    fs::path root = fs::temp_directory_path() / ("bench_import_" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("DORRIT_DRIVE_C", (root / "drive_c").c_str(), 1);
    ::setenv("DORRIT_SUITE_SETTINGS", (root / "suite.ini").c_str(), 1);
    // "--import-into DIR ORDERS ITEMS [key=value...]": one import of those files (ITEMS may
    // be "-") into a new host folder DIR, which is kept, with the [system] settings given
    // and the clock standing still: two builds that write the same rows leave the same
    // databases (compare their dumps).
    if (argc >= 5 && std::string(argv[1]) == "--import-into") {
        const text::FixedClock still(*text::DateTime::parse("2026-05-04 10:20:30"));
        text::setClock(&still);
        const std::string items = argv[4];
        Files f{argv[3], items == "-" ? "" : items, 0, 0};
        hostsim::createHostFolder(argv[2], {true});
        orderdb::TDataModule3 m;
        orderdb::DataModule3 = &m;
        orderdb::hostFolder = text::fromUtf8(argv[2]) + "/";
        orderdb::hostName = "Ardessa";
        settings::IniFile ini(orderdb::hostSettingsFile());
        for (int i = 5; i < argc; ++i) {
            const std::string kv = argv[i];
            const std::size_t eq = kv.find('=');
            if (eq != std::string::npos) ini.writeString("system", kv.substr(0, eq), text::fromUtf8(kv.substr(eq + 1)));
        }
        orderdb::openDatabases(m, orderdb::hostFolder);
        QuietView view;
        OrderImportRun run(m, view, {f.orders, f.items, "bench", ""});
        const ImportCounts c = run.execute();
        orderdb::DataModule3 = nullptr;
        text::setClock(nullptr);
        std::printf("%ld customers, %ld orders, %ld goods\n", c.customers, c.orders, c.goods);
        fs::remove_all(root);
        return c.opened ? 0 : 1;
    }
    // "--generate DIR N": the generated export files of N orders, written into DIR.
    if (argc == 4 && std::string(argv[1]) == "--generate") {
        fs::create_directories(argv[2]);
        generate(argv[2], std::stol(argv[3]));
        fs::remove_all(root);
        return 0;
    }
    // "--import-only N": one import of N orders and nothing else, for a profiler.
    if (argc == 3 && std::string(argv[1]) == "--import-only") {
        const long n = std::stol(argv[2]);
        fs::create_directories(root / "only");
        const Files f = generate(root / "only", n);
        std::printf("%ld orders: import %.2f s\n", n, importRun(root / "only" / "import", f));
        fs::remove_all(root);
        return 0;
    }
    // Several runs: the machines are noisy. The runs of both sizes and of the
    // baseline alternate, so that all of them meet the same spells of a busy machine; the
    // short runs are repeated more.
    const long sizes[2] = {1000, 10000};
    const int perRound[2] = {2, 1};
    Files files[2];
    for (int k = 0; k < 2; ++k) {
        fs::create_directories(root / std::to_string(sizes[k]));
        files[k] = generate(root / std::to_string(sizes[k]), sizes[k]);
    }
    bench::Samples base[2], import[2];
    for (int round = 0; round < 5; ++round)
        for (int k = 0; k < 2; ++k)
            for (int i = 0; i < perRound[k]; ++i) {
                const fs::path b = root / std::to_string(sizes[k]) / "baseline", s = root / std::to_string(sizes[k]) / "import";
                base[k].add(baseline(b, files[k]));
                import[k].add(importRun(s, files[k]));
                fs::remove_all(b);
                fs::remove_all(s);
            }
    std::string titles[2];
    for (int k = 0; k < 2; ++k) {
        const long rows = files[k].orderLines + files[k].itemLines;
        char line[160];
        std::snprintf(line, sizeof line, "%ld orders (%ld rows): import %.0f rows/s, baseline %.0f rows/s at best", sizes[k],
                      rows, rows / import[k].min(), rows / base[k].min());
        titles[k] = line;
    }
    bench::printSizes("import", titles, import, base, "10,000 orders against 1,000");
    fs::remove_all(root);
    return 0;
}
