// The item dataset's rules on a host folder: line defaults and derived columns, the
// rebuilt order row, group expansion.
#include "itemrules_fixture.h"

#include "orderdb/itemrules.h"
#include "orderdb/rules/chineseyuan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using orderdb::TDataModule3;

class ItemRules : public ItemFixture {};

TEST_F(ItemRules, NewLineDefaultsAndColumnsFromTheOrderRow) {
    ini().writeString("system", "mryjl", "0.05");
    long long id = postOrder();
    m->ADOQuery3.setSql("select * from item where conno=" + std::to_string(id));
    m->ADOQuery3.open();
    m->ADOQuery3.append();
    EXPECT_EQ(m->ADOQuery3.str("卖家昵称"_gbk), "seller");
    EXPECT_DOUBLE_EQ(m->ADOQuery3.number("佣金率"_gbk), 0.05);
    EXPECT_EQ(m->ADOQuery3.str("货币种类"_gbk), "RMB");
    EXPECT_EQ(m->ADOQuery3.str("性质"_gbk), "");
    EXPECT_FALSE(m->ADOQuery3.isNull("性质"_gbk));
    EXPECT_EQ(m->ADOQuery3.str("时间"_gbk), "2010-01-05 09:30:15");
    m->ADOQuery3.set("conno", id);
    m->ADOQuery3.set("货品名称"_gbk, "连衣裙ガ"_gbk);
    m->ADOQuery3.set("货品描述"_gbk, "颜色分类：黑色;尺码：XL"_gbk);
    m->ADOQuery3.set("数量"_gbk, 2);
    m->ADOQuery3.set("成本价"_gbk, 30);
    m->ADOQuery3.set("总金额"_gbk, 100);
    m->ADOQuery3.set("邮费"_gbk, 10);
    m->ADOQuery3.post();
    auto row = h.rows("mydatabase.mdb",
                      "SELECT 日期,时间,货品简称,货品名称,类别,比率,状态,净利润,颜色,尺码,人民币汇率 FROM item");
    ASSERT_EQ(row.size(), 1u);
    // Stamps, kind and state come from the order row (its stamps were made a day earlier).
    // (The short name is taken before the katakana leave the name.)
    EXPECT_EQ(row[0], "2010-01-04 00:00:00|2010-01-04 08:00:00|连衣裙ガ|连衣裙|销售|1|已出库|30|黑色|XL|1");
}

TEST_F(ItemRules, StockStateSignAndCancelledOrders) {
    struct Case {
        const char* kind;
        const char* state;
        int autoCrk;
        const char* lineState;
        const char* sign;
    } cases[] = {
        {"销售", "", 0, "已出库", "1"},
        {"退货", "", 0, "已入库", "-1"},
        {"销售", "", 1, "待出库", "1"},
        {"退货", "", 1, "待入库", "-1"},
        {"销售", "已注销", 0, "已注销", "1"},
        {"换货", "", 0, "", "NULL"},
    };
    for (const auto& c : cases) {
        ini().writeInteger("system", "auto_crk", c.autoCrk);
        long long id = postOrder(text::fromUtf8(c.kind));
        if (*c.state) {
            m->ADOQuery1.edit();
            m->ADOQuery1.set("状态"_gbk, text::fromUtf8(c.state));
            m->ADOQuery1.post();
        }
        long long line = postLine(id, "A", 1);
        auto row = h.rows("mydatabase.mdb",
                          "SELECT ifnull(状态,''),ifnull(比率,'NULL') FROM item WHERE id=" + std::to_string(line));
        EXPECT_EQ(row.at(0), std::string(c.lineState) + "|" + c.sign) << c.kind << c.state << c.autoCrk;
    }
}

TEST_F(ItemRules, ExchangeRateFromTheSystemDatabase) {
    h.sql("sysdatabase.mdb", "INSERT INTO packs(类别,单位名称,人民币汇率) VALUES('货币种类','USD',6.8),"
                             "('数量单位','EUR',9),('货币种类','JPY',NULL)");
    long long id = postOrder();
    // RMB needs no lookup; a rate of another kind of row, or none, counts as 1.
    for (auto [currency, rate] : {std::pair{"RMB", "1"}, {"USD", "6.8"}, {"EUR", "1"}, {"JPY", "1"}}) {
        // A copy for the lambda: clang 14 captures no structured binding.
        long long line = postLine(id, "A", 1, [&, code = currency](db::Query& q) { q.set("货币种类"_gbk, code); });
        EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 人民币汇率 FROM item WHERE id=" + std::to_string(line)).at(0),
                  rate)
            << currency;
    }
}

TEST_F(ItemRules, SubAccountShopIsBookedOnTheLineUnderItsMainAccount) {
    long long id = postOrder("销售"_gbk, [](db::Query& q) { q.set("店铺ID"_gbk, "main:sub"); });
    long long line = postLine(id, "A", 1);
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 店铺ID FROM item WHERE id=" + std::to_string(line)).at(0), "main");
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 店铺ID FROM shou WHERE id=" + std::to_string(id)).at(0), "main:sub");
}

TEST_F(ItemRules, OrderRowIsRebuiltFromAllItsLines) {
    long long id = postOrder("销售"_gbk, [](db::Query& q) {
        q.set("物流订单号"_gbk, "old");
        q.set("备注"_gbk, "writer's note");
    });
    postLine(id, "A", 2, [](db::Query& q) {
        q.set("数量单位"_gbk, "件"_gbk);
        q.set("货品描述"_gbk, "颜色:红"_gbk);
        q.set("物流订单号"_gbk, "123-1");
        q.set("备注"_gbk, "x");
        q.set("重量"_gbk, 0.5);
        q.set("总金额"_gbk, 20);
        q.set("客户支付邮费"_gbk, 6);
        q.set("邮费"_gbk, 5);
    });
    EXPECT_EQ(m->ADOQuery1.str("货品名称"_gbk), "A(2件) 红\r\n"_gbk);
    EXPECT_EQ(m->ADOQuery1.integer("id"), id); // the order dataset stays on the row
    postLine(id, "B", 1, [](db::Query& q) {
        q.set("数量单位"_gbk, "双"_gbk);
        q.set("货品描述"_gbk, "尺码:L"_gbk);
        q.set("物流订单号"_gbk, "123-2");
        q.set("备注"_gbk, "y");
        q.set("重量"_gbk, 2);
        q.set("总金额"_gbk, 10.5);
        q.set("优惠金额"_gbk, 1.5);
    });
    // A second marketplace order whose only line has quantity 0: it drops out but counts.
    postLine(id, "C", 0, [](db::Query& q) {
        q.set("物流订单号"_gbk, "456");
        q.set("总金额"_gbk, 99);
    });
    auto row = h.rows("mydatabase.mdb",
                      "SELECT 货品名称,物流订单号,备注,数量,重量,优惠金额,总金额,客户支付邮费,邮费,款数,大写金额,"
                      "套打大写金额 FROM shou WHERE id=" + std::to_string(id));
    ASSERT_EQ(row.size(), 1u);
    const std::string words = text::toUtf8(orderdb::chn_moneyvalue(30.5, false)),
                      overprint = text::toUtf8(orderdb::chn_moneyvalue(30.5, true));
    // "old" has no item row under the order row (as a closed order): it stays listed.
    EXPECT_EQ(row[0], "A(2件) 红，B(1双) L\r\n|old,123|x，y\r\n|3.0|3.0|1.5|30.5|6|5|3|" + words + "|" + overprint);
    EXPECT_EQ(m->ADOQuery1.integer("id"), id);
    EXPECT_EQ(m->ADOQuery1.state(), db::Query::State::Browse);

    // No line with an order number: the row keeps its own; no remark: the row's goes.
    long long other = postOrder("销售"_gbk, [](db::Query& q) {
        q.set("物流订单号"_gbk, "789");
        q.set("备注"_gbk, "writer's note");
    });
    postLine(other, "D", 1);
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 物流订单号,备注 FROM shou WHERE id=" + std::to_string(other)).at(0),
              "789|");
}

TEST_F(ItemRules, ARunOfOneOrdersLinesRebuildsTheRowOnceToTheSameValues) {
    auto lines = [&](long long id) {
        postLine(id, "A", 2, [](db::Query& q) {
            q.set("物流订单号"_gbk, "123");
            q.set("总金额"_gbk, 20);
        });
        postLine(id, "B", 1, [](db::Query& q) {
            q.set("物流订单号"_gbk, "123-1");
            q.set("总金额"_gbk, 10.5);
        });
    };
    auto row = [&](long long id) {
        return h.rows("mydatabase.mdb", "SELECT 货品名称,物流订单号,数量,总金额,款数,大写金额 FROM shou WHERE id=" +
                                            std::to_string(id))
            .at(0);
    };
    const long long each = postOrder();
    lines(each);
    const std::string rebuiltEach = row(each);
    const long long once = postOrder();
    {
        orderdb::TDataModule3::OrderLines run(*m);
        lines(once);
        EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 数量,款数 FROM shou WHERE id=" + std::to_string(once)).at(0),
                  "0.0|NULL"); // not yet rebuilt
        // A line under another order row within the run has that row rebuilt at once.
        ASSERT_TRUE(m->ADOQuery1.locate("id", each));
        postLine(each, "C", 1);
        EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 款数 FROM shou WHERE id=" + std::to_string(each)).at(0), "3");
        ASSERT_TRUE(m->ADOQuery1.locate("id", once));
    }
    EXPECT_EQ(row(once), rebuiltEach);
    EXPECT_EQ(m->ADOQuery1.integer("id"), once);
}

// How the contents text is assembled is kept between rebuilds only while the host
// settings stay as they were: a change counts from the next rebuild.
TEST_F(ItemRules, ContentsFollowAChangeOfTheSettings) {
    const long long id = postOrder();
    postLine(id, "A", 1);
    postLine(id, "B", 1);
    EXPECT_NE(m->ADOQuery1.str("货品名称"_gbk).find("，"_gbk), std::string::npos);
    ini().writeString("system", "nj_hpfgf", "换行"_gbk);
    postLine(id, "C", 1);
    const std::string contents = m->ADOQuery1.str("货品名称"_gbk);
    EXPECT_EQ(contents.find("，"_gbk), std::string::npos);
    EXPECT_EQ(std::count(contents.begin(), contents.end(), '\n'), 3) << text::toUtf8(contents);
}

TEST_F(ItemRules, OrderNumbersAreWholeEntries) {
    long long id = postOrder();
    postLine(id, "A", 1, [](db::Query& q) { q.set("物流订单号"_gbk, "123"); });
    postLine(id, "B", 1, [](db::Query& q) { q.set("物流订单号"_gbk, "12"); });
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 物流订单号 FROM shou WHERE id=" + std::to_string(id)).at(0), "123,12");
}

// Listed orders without goods lines stay listed, so that a second import finds them.
TEST(OrderList, ListedOrdersWithoutLinesStay) {
    struct Case {
        const char* stored;
        const char* fromLines;
        std::vector<std::string> rowNumbers;
        std::optional<std::string> result;
    } cases[] = {
        {"C1,P1", "P1,", {"P1"}, "C1,P1"},            // a closed order before a paid one
        {"P1,C1", "P1,", {"P1"}, "C1,P1"},            // its order is the stored one's, then the lines'
        {"123", "123,", {"123-1", "123-2"}, "123"},  // further lines of one order
        {"A,B", "A,", {"A", "B"}, "A"},              // B's line has quantity 0: it has goods, it goes
        {"", "A,", {"A"}, "A"},
        {"C1", "", {}, std::nullopt},                // no line numbers: nothing written
        {"C1, C1 ,X", "X,", {"X"}, "C1,X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(orderdb::recomputedOrderList(c.stored, c.fromLines, c.rowNumbers), c.result) << c.stored;
}

TEST_F(ItemRules, RowLeftOutOfTheReopenedOrderDatasetGetsNothingWritten) {
    long long other = postOrder();
    m->ADOQuery1.edit();
    m->ADOQuery1.set("姓名"_gbk, "张三"_gbk);
    m->ADOQuery1.post();
    long long id = postOrder();
    m->ADOQuery1.edit();
    m->ADOQuery1.set("姓名"_gbk, "张三"_gbk);
    m->ADOQuery1.post();
    // The writer's statement selects the row, but the row leaves it before the line posts.
    m->ADOQuery1.setSql("select * from shou where 姓名=?"_gbk, {"张三"_gbk});
    m->ADOQuery1.open();
    ASSERT_TRUE(m->ADOQuery1.locate("id", id));
    h.sql("mydatabase.mdb", "UPDATE shou SET 姓名='李四' WHERE id=" + std::to_string(id));
    postLine(id, "A", 2, [](db::Query& q) { q.set("套餐组"_gbk, "G"); });
    for (long long row : {id, other})
        EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 货品名称,数量,ifnull(款数,'') FROM shou WHERE id=" +
                                               std::to_string(row)).at(0),
                  "|0.0|")
            << row;
}

class Expansion : public ItemFixture {
protected:
    void SetUp() override {
        ItemFixture::SetUp();
        h.sql("sysdatabase.mdb",
              "INSERT INTO tcmx(类别,组合名称,套餐名称,货品简称,货号,单价,数量,金额,成本价,数量单位) VALUES"
              "('套餐','G','P','g1','H1',10,1,10,4,'件'),('套餐','G','P','g2','H2',5,2,10,3,'件'),"
              "('套餐','G','P','g3','H3',1,3,3,0.5,'个'),('套餐','G','Q','gq','HQ',1,1,1,1,'件'),"
              "('套餐','G2','P','n1','N1',7,1,7,2,'件'),"
              "('原料','R','','r1','R1',2,5,10,1,'克'),('原料','R','','r2','R2',1,1,1,1,'克')");
    }
    std::vector<std::string> components(long long line, const char* kind = "套餐") {
        return h.rows("mydatabase.mdb",
                      "SELECT 货品名称,货品简称,货号,货品价格,数量,总金额,成本价,ifnull(套餐组,''),ifnull(原料组,''),"
                      "conno,日期,类别,店铺ID,卖家昵称,比率,状态 FROM item WHERE 性质='" + std::string(kind) +
                          "' AND 主货ID=" + std::to_string(line) + " ORDER BY id");
    }
};

TEST_F(Expansion, PackageOncePerLineAndGroupReplacedWhenTheGroupChanges) {
    long long id = postOrder("销售"_gbk, [](db::Query& q) {
        q.set("店铺ID"_gbk, "shop");
        q.set("比率"_gbk, 1);
    });
    long long line = postLine(id, "A", 2, [](db::Query& q) {
        q.set("套餐组"_gbk, "G");
        q.set("套餐名称"_gbk, "P");
    });
    const std::string o = "|" + std::to_string(id) + "|2010-01-04 00:00:00|销售|shop|seller|1|已出库";
    EXPECT_EQ(components(line), (std::vector<std::string>{"g1|g1|H1|10|2.0|20|8|G|" + o,
                                                          "g2|g2|H2|5|4.0|20|6|G|" + o,
                                                          "g3|g3|H3|1|6.0|6|1|G|" + o}));
    // The component rows add nothing to the order row and are not counted in it.
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 货品名称,款数 FROM shou WHERE id=" + std::to_string(id)).at(0),
              "A(2) \r\n|1");
    postLine(id, "B", 1);
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 款数 FROM shou WHERE id=" + std::to_string(id)).at(0), "2");

    // Posting the line again adds nothing, even with another quantity.
    m->ADOQuery3.locate("id", line);
    m->ADOQuery3.edit();
    m->ADOQuery3.set("数量"_gbk, 5);
    m->ADOQuery3.post();
    EXPECT_EQ(components(line).size(), 3u);
    // Another group replaces the rows.
    m->ADOQuery3.edit();
    m->ADOQuery3.set("套餐组"_gbk, "G2");
    m->ADOQuery3.post();
    EXPECT_EQ(components(line), (std::vector<std::string>{"n1|n1|N1|7|5.0|35|10|G2|" + o}));
}

TEST_F(Expansion, RawMaterialsRoundingAndZeroQuantity) {
    long long id = postOrder();
    // 2.5 rounds to 2 (a half to the even neighbour); the package name plays no part.
    long long line = postLine(id, "A", 2.5, [](db::Query& q) {
        q.set("原料组"_gbk, "R");
        q.set("套餐名称"_gbk, "whatever");
    });
    auto rows = components(line, "原料");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], "r1|r1|R1|2|10.0|20|2||R|" + std::to_string(id) + "|2010-01-04 00:00:00|销售||seller|NULL|已出库");
    long long none = postLine(id, "B", 0, [](db::Query& q) { q.set("原料组"_gbk, "R"); });
    EXPECT_TRUE(components(none, "原料").empty());
}

TEST_F(Expansion, ComponentRowPostedThroughTheItemDatasetRecomputesNothing) {
    long long id = postOrder();
    postLine(id, "A", 1);
    postLine(id, "B", 2, [](db::Query& q) {
        q.set("性质"_gbk, "套餐"_gbk);
        q.set("套餐组"_gbk, "G");
        q.set("套餐名称"_gbk, "P");
    });
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 货品名称,数量 FROM shou WHERE id=" + std::to_string(id)).at(0),
              "A(1) \r\n|1.0");
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT count(*) FROM item").at(0), "2");
}

} // namespace
