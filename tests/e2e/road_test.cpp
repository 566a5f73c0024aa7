// The road that the demo runs (scripts/road.sh) over the programs of this build: orders
// from the sample export files and from the fake marketplace into one host folder,
// checked in its databases and in the fake services' logs; a second run over the same
// folder doubles nothing.
#include "drivec.h"
#include "hostfixture.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::string>;

// The lines of a service log that start with kind, split at the tabs, texts in UTF-8.
std::vector<std::vector<std::string>> logLines(const std::filesystem::path& file, const std::string& kind) {
    std::vector<std::vector<std::string>> out;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::size_t at = 0;
        for (std::size_t tab; (tab = line.find('\t', at)) != std::string::npos; at = tab + 1)
            f.push_back(text::toUtf8(line.substr(at, tab - at)));
        f.push_back(text::toUtf8(line.substr(at)));
        if (f[0] == kind) out.push_back(std::move(f));
    }
    return out;
}

// The market requests whose path holds fragment.
int requestsTo(const std::filesystem::path& log, const std::string& method, const std::string& fragment) {
    auto lines = logLines(log, "request");
    return int(std::count_if(lines.begin(), lines.end(), [&](const auto& f) {
        return f.size() > 2 && f[1] == method && f[2].find(fragment) != std::string::npos;
    }));
}

// The rows of a list that a step's script dumped ("row ListView3 0 a|b|c"), as "a|b|c".
Rows listRows(const std::filesystem::path& step, const std::string& list) {
    Rows out;
    std::ifstream in(step, std::ios::binary);
    const std::string prefix = "row " + list + " ";
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0) out.push_back(line.substr(line.find(' ', prefix.size()) + 1));
    return out;
}

bool has(const RunResult& r, const std::string& text) { return r.out.find(text) != std::string::npos; }

class Road : public ::testing::Test {
protected:
    DriveC env;
    std::filesystem::path run = env.root() / "run";
    std::filesystem::path folder = run / "host";

    RunResult road() {
        return runCommand("ROAD_ORDERS=6 ROAD_SHIP=3 bash '" + std::string(SUITE_SOURCE_DIR) + "/scripts/road.sh' '" +
                          std::string(SUITE_BINARY_DIR) + "' '" + run.string() + "'");
    }
    Rows orders(const std::string& utf8) const { return queryRows(folder / "mydatabase.mdb", utf8); }
    // What the import and the downloads wrote, without the host's own printing marks.
    Rows received() const {
        Rows all = orders("SELECT id, 物流订单号, 昵称, 姓名, 地址, 手机, 总金额, 货品名称 FROM shou ORDER BY id");
        for (auto& r : orders("SELECT * FROM item ORDER BY id")) all.push_back(r);
        for (auto& r : queryRows(folder / "sysdatabase.mdb", "SELECT * FROM houwu ORDER BY id")) all.push_back(r);
        return all;
    }
    // This run's shipments and SMS, as "order|company|waybill" and "numbers|content".
    Rows shipments() const {
        Rows out;
        for (const auto& f : logLines(run / "market.log", "shipment")) out.push_back(f[1] + "|" + f[3] + "|" + f[4]);
        return out;
    }
    Rows messages() const {
        Rows out;
        for (const auto& f : logLines(run / "gateways.log", "sent")) out.push_back(f[3] + "|" + f[4]);
        return out;
    }
};

// Orders come in from the export files and the marketplace, goods into the goods
// library; the host prints waybills for the three newest orders and hands them to
// pelvaro, which ships them and hands each buyer's SMS to parlen, which sends it through
// the gateway. A second run over the same folder takes nothing in twice and ships the
// next three orders, not the same ones again.
TEST_F(Road, EveryOrderArrivesOnceIsShippedOnceAndItsBuyerGetsOneSms) {
    RunResult first = road();
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_TRUE(has(first, "Summary of the road")) << first.out;

    // The sample order file's seven orders on six rows (two of one buyer share a row),
    // then the marketplace's six orders, each once.
    Rows numbers = orders("SELECT 物流订单号 FROM shou ORDER BY id");
    ASSERT_EQ(numbers.size(), 12u) << first.out;
    EXPECT_EQ(numbers[0], "2567013345678901,2567013345678902");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(numbers[6 + i], std::to_string(3000000001LL + i));
    EXPECT_EQ(orders("SELECT count(*) FROM item WHERE conno IN (SELECT id FROM shou WHERE 物流订单号 LIKE '3%')"),
              Rows{"6"});
    EXPECT_TRUE(has(first, "imported from the export files:  7 orders read; new: 7 orders, 6 customer rows, 6 goods lines"))
        << first.out;
    EXPECT_TRUE(has(first, "downloaded from the marketplace: 6 of 6 orders (0 failed); new: 6 orders, 6 customer rows"))
        << first.out;

    // The shop's three goods in the goods library.
    EXPECT_EQ(queryRows(folder / "sysdatabase.mdb", "SELECT 货品ID, 店铺ID FROM houwu ORDER BY 货品ID"),
              (Rows{"12345678901|seller", "12345678902|seller", "12345678903|seller"}));
    EXPECT_TRUE(has(first, "goods read from the shop:        3 of 3 on sale (0 already in the library); new: 3 library"))
        << first.out;

    // The marketplace saw one login per download and one detail page per order.
    const auto marketLog = run / "market.log";
    EXPECT_EQ(requestsTo(marketLog, "POST", "/member/login.jhtml"), 3); // orders, goods, pelvaro
    EXPECT_EQ(requestsTo(marketLog, "GET", "/trade/detail/trade_item_detail.htm"), 6);

    // The three newest rows printed and shipped, each once, with its waybill.
    EXPECT_EQ(orders("SELECT 物流订单号, 快件号, 快件类型 FROM shou WHERE 是否打印 ORDER BY id"),
              (Rows{"3000000004|ST00000010|申通快递", "3000000005|ST00000011|申通快递", "3000000006|ST00000012|申通快递"}));
    EXPECT_EQ(shipments(), (Rows{"3000000006|STO|ST00000012", "3000000005|STO|ST00000011", "3000000004|STO|ST00000010"}));
    EXPECT_EQ(listRows(run / "steps/shipping.txt", "ListView3"),
              (Rows{"3000000006|申通E物流|ST00000012|发货成功", "3000000005|申通E物流|ST00000011|发货成功",
                    "3000000004|申通E物流|ST00000010|发货成功"}));
    EXPECT_TRUE(listRows(run / "steps/shipping.txt", "ListView2").empty());

    // Each buyer's SMS through the gateway, in parlen's sent list and its history.
    const Rows sms = {"13810000005|您的订单3000000006已由申通快递发出，运单号ST00000012",
                      "13810000004|您的订单3000000005已由申通快递发出，运单号ST00000011",
                      "13810000003|您的订单3000000004已由申通快递发出，运单号ST00000010"};
    EXPECT_EQ(messages(), sms);
    EXPECT_EQ(listRows(run / "steps/sms.txt", "ListView3").size(), 3u);
    EXPECT_EQ(queryRows(folder / "parlen.mdb", "SELECT 手机号 || '|' || 短信内容 FROM msg ORDER BY id"), sms);
    EXPECT_TRUE(has(first, "handed to pelvaro:               3 orders, 3 shipped, 0 failed")) << first.out;
    EXPECT_TRUE(has(first, "SMS sent by parlen:              3 (0 failed), 3 received by the gateway")) << first.out;

    const Rows before = received();
    RunResult second = road();
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(received(), before);
    // The summary says what was new: the files and the marketplace are read again, and
    // nothing of it is taken in twice.
    EXPECT_TRUE(has(second, "imported from the export files:  7 orders read; new: 0 orders, 0 customer rows, 0 goods lines"))
        << second.out;
    EXPECT_TRUE(has(second, "downloaded from the marketplace: 6 of 6 orders (0 failed); new: 0 orders, 0 customer rows, "
                            "0 goods lines"))
        << second.out;
    EXPECT_TRUE(has(second, "goods read from the shop:        0 of 3 on sale (3 already in the library); new: 0 library"))
        << second.out;
    // Orders already in the database are not fetched again.
    EXPECT_EQ(requestsTo(marketLog, "GET", "/trade/detail/trade_item_detail.htm"), 0);
    // The next three orders are shipped; none of the first three again.
    EXPECT_EQ(shipments(), (Rows{"3000000003|STO|ST00000009", "3000000002|STO|ST00000008", "3000000001|STO|ST00000007"}));
    EXPECT_EQ(messages().size(), 3u);
    // The programs keep their lists from the first run; the summary counts this run's.
    EXPECT_TRUE(has(second, "handed to pelvaro:               3 orders, 3 shipped, 0 failed")) << second.out;
    EXPECT_TRUE(has(second, "SMS sent by parlen:              3 (0 failed), 3 received by the gateway")) << second.out;
    EXPECT_EQ(listRows(run / "steps/shipping.txt", "ListView3").size(), 3u + 6u); // at the start and at the end
    EXPECT_EQ(queryRows(folder / "parlen.mdb", "SELECT count(DISTINCT 短信内容), count(*) FROM msg"), Rows{"6|6"});
}

} // namespace
