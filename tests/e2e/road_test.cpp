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

class Road : public ::testing::Test {
protected:
    DriveC env;
    std::filesystem::path run = env.root() / "run";
    std::filesystem::path folder = run / "host";

    RunResult road() {
        return runCommand("ROAD_ORDERS=6 bash '" + std::string(SUITE_SOURCE_DIR) + "/scripts/road.sh' '" +
                          std::string(SUITE_BINARY_DIR) + "' '" + run.string() + "'");
    }
    Rows orders(const std::string& utf8) const { return queryRows(folder / "mydatabase.mdb", utf8); }
    // Everything the road writes into the host's databases.
    Rows contents() const {
        Rows all;
        for (const char* q : {"SELECT * FROM shou ORDER BY id", "SELECT * FROM item ORDER BY id"})
            for (auto& r : orders(q)) all.push_back(r);
        for (auto& r : queryRows(folder / "sysdatabase.mdb", "SELECT * FROM houwu ORDER BY 1")) all.push_back(r);
        return all;
    }
};

TEST_F(Road, EveryOrderArrivesOnceAndASecondRunDoublesNothing) {
    RunResult first = road();
    ASSERT_EQ(first.code, 0) << first.out;
    EXPECT_NE(first.out.find("Summary of the road"), std::string::npos) << first.out;

    // The sample order file's seven orders on six rows (two of one buyer share a row),
    // then the marketplace's six orders, each once.
    Rows numbers = orders("SELECT 物流订单号 FROM shou ORDER BY id");
    ASSERT_EQ(numbers.size(), 12u) << first.out;
    EXPECT_EQ(numbers[0], "2567013345678901,2567013345678902");
    for (int i = 0; i < 6; ++i) EXPECT_EQ(numbers[6 + i], std::to_string(3000000001LL + i));
    EXPECT_EQ(orders("SELECT count(*) FROM item WHERE conno IN (SELECT id FROM shou WHERE 物流订单号 LIKE '3%')"),
              Rows{"6"});
    EXPECT_NE(first.out.find("imported from the export files:  6 customer rows, 7 orders"), std::string::npos)
        << first.out;
    EXPECT_NE(first.out.find("downloaded from the marketplace: 6 of 6 orders (0 failed)"), std::string::npos)
        << first.out;

    // The shop's three goods in the goods library, their pictures in the host folder.
    EXPECT_EQ(queryRows(folder / "sysdatabase.mdb", "SELECT 货品ID, 店铺ID FROM houwu ORDER BY 货品ID"),
              (Rows{"12345678901|seller", "12345678902|seller", "12345678903|seller"}));
    EXPECT_NE(first.out.find("goods read from the shop:        3 of 3"), std::string::npos) << first.out;

    // The marketplace saw one login and one detail page per order.
    const auto marketLog = run / "market.log";
    EXPECT_EQ(requestsTo(marketLog, "POST", "/member/login.jhtml"), 2); // the order and the goods download
    EXPECT_EQ(requestsTo(marketLog, "GET", "/trade/detail/trade_item_detail.htm"), 6);

    const Rows before = contents();
    RunResult second = road();
    ASSERT_EQ(second.code, 0) << second.out;
    EXPECT_EQ(contents(), before);
    EXPECT_NE(second.out.find("imported from the export files:  0 customer rows"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("goods read from the shop:        0 of 3"), std::string::npos) << second.out;
    // Orders already in the database are not fetched again.
    EXPECT_EQ(requestsTo(marketLog, "GET", "/trade/detail/trade_item_detail.htm"), 0);
}

} // namespace
