// The order download as the order database grows: the duplicate pre-check ("不下载重复的
// 订单") over orders already stored, one order download per order as the window runs them,
// and the choice of the row a downloaded order joins. Each is timed on the database as
// the suite upgrades it against the same database without the index on the order
// numbers, in the same run, for two sizes of the order table.
#include "detail/downloadorder.h"
#include "detail/orderwrite.h"
#include "hostfolder.h"

#include "orderdb/datamd3.h"
#include "orderdb/orderwriter.h"
#include "orderdb/schema.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include "benchtime.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace fs = std::filesystem;

namespace {

using bench::seconds;

// n order rows, unprinted, one order each but every tenth row, which lists a second one.
void fill(const fs::path& folder, int n) {
    std::string sql = "BEGIN;";
    for (int i = 0; i < n; ++i) {
        const std::string id = std::to_string(3000000000LL + i);
        const std::string list = i % 10 == 9 ? std::to_string(2000000000LL + i) + "," + id : id;
        sql += "INSERT INTO shou(物流订单号, 原始地址, 地址, 昵称, 日期, 是否打印, 清单是否打印) VALUES('" + list +
               "', '地址" + std::to_string(i) + "', '地址" + std::to_string(i) + "', 'n" + std::to_string(i) + "', '" +
               text::today().text() + "', 0, 0);";
    }
    hostsim::runSql(folder / "mydatabase.mdb", sql + "COMMIT;");
}

// Seconds for the pre-check of every stored order (both orders of the rows that list two),
// with one downloader for the run (as the window keeps it) or a new one for each order.
double precheck(orderdb::TDataModule3& m, int n, bool onePerRun) {
    dovrel::DownloadSetup s;
    s.module = &m;
    s.skipDuplicates = true;
    std::optional<dovrel::OrderDownload> run;
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < n; ++i) {
        for (long long base : {3000000000LL, 2000000000LL}) {
            if (base == 2000000000LL && i % 10 != 9) continue;
            if (!run || !onePerRun) run.emplace(s);
            if (run->downloaddd(std::to_string(base + i), {}, {}).downloadResult != "无需下载"_gbk)
                throw std::runtime_error("a stored order was not found");
        }
    }
    return seconds(t0);
}

// Seconds for choosing the row of 200 downloaded orders that join stored rows.
double choose(orderdb::TDataModule3& m, int n) {
    const settings::IniFile ini(orderdb::hostSettingsFile(), settings::IniFile::Mode::Snapshot);
    auto t0 = std::chrono::steady_clock::now();
    for (int k = 0; k < 200; ++k) {
        const int i = (k * 7919) % n;
        orderdb::OrderWriter rules(m, ini, [](const std::string&) { return false; });
        dovrel::DownloadRowWriter w(m, ini, rules, {});
        dovrel::orderDetail d;
        d.address = "地址"_gbk + std::to_string(i);
        d.nick = "n" + std::to_string(i);
        w.choose(d, "9" + std::to_string(i));
        if (m.ADOQuery1.integer("id") != i + 1) throw std::runtime_error("the stored row was not chosen");
    }
    return seconds(t0);
}

} // namespace

int main() {
    fs::path root = fs::temp_directory_path() / ("bench_precheck_" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("DORRIT_DRIVE_C", (root / "drive_c").c_str(), 1);
    ::setenv("DORRIT_SUITE_SETTINGS", (root / "suite.ini").c_str(), 1);
    for (int n : {1000, 10000}) {
        const fs::path folder = root / std::to_string(n);
        hostsim::createHostFolder(folder, {}); // the host's own schema: no index on the order numbers
        orderdb::TDataModule3 m;
        orderdb::DataModule3 = &m;
        orderdb::hostFolder = text::fromUtf8(folder.string()) + "/";
        orderdb::hostName = "Ardessa";
        orderdb::openDatabases(m, orderdb::hostFolder); // the suite's upgrade
        fill(folder, n);
        const double now = precheck(m, n, true), chooseWith = choose(m, n);
        m.ADOQuery1.close();
        m.ADOConnection1.execute("drop index suite_orders");
        const double before = precheck(m, n, false), chooseWithout = choose(m, n);
        std::printf("%6d stored orders: pre-check of %d orders %.2f s (a downloader per order and no index on the "
                    "order numbers, as before: %.2f s, %.1fx), row choice %.2f ms an order (without the index %.2f ms)\n",
                    n, n + n / 10, now, before, before / now, chooseWith * 5, chooseWithout * 5);
        orderdb::DataModule3 = nullptr;
    }
    fs::remove_all(root);
    return 0;
}
