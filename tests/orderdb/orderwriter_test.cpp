// The order rules shared by the import and the order download.
#include "orderdb/orderwriter.h"

#include "hostfixture.h"
#include "orderdb/datamd3.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace {

using orderdb::extractPostcode;
using orderdb::OrderWriter;
using orderdb::removePostcode;

TEST(Postcode, EveryMarkedFormGoesAndHouseNumbersStay) {
    struct Case {
        const char* address;
        const char* postcode;
        const char* without;
    } cases[] = {
        {"浙江省 杭州市 西湖区 文三路100号 (310012)", "310012", "浙江省 杭州市 西湖区 文三路100号"},
        {"浙江省 杭州市 余杭区 310012号仓库 (310012)", "310012", "浙江省 杭州市 余杭区 310012号仓库"},
        {"上海 上海市 浦东新区 世纪大道1号(B座)", "", "上海 上海市 浦东新区 世纪大道1号(B座)"},
        {"上海 上海市 浦东新区 世纪大道1号（200120）", "", "上海 上海市 浦东新区 世纪大道1号（200120）"},
        {"北京 北京市 朝阳区 建国路88号，(100022)", "100022", "北京 北京市 朝阳区 建国路88号，"},
        {"浙江省 杭州市 西湖区 文三路100号 ( 310012 )", "310012", "浙江省 杭州市 西湖区 文三路100号"},
        {"浙江省 杭州市 西湖区 文三路100号， ( 310012 )", "310012", "浙江省 杭州市 西湖区 文三路100号"},
        {"江苏省 南京市 玄武区 中山路1号，210000 (210000)", "210000", "江苏省 南京市 玄武区 中山路1号"},
        {"江苏省 南京市 玄武区 中山路1号， (210000)", "210000", "江苏省 南京市 玄武区 中山路1号"},
        {"(210000)江苏省 南京市 玄武区 中山路1号 (210000)", "210000", "江苏省 南京市 玄武区 中山路1号"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(extractPostcode(text::fromUtf8(c.address)), c.postcode) << c.address;
        EXPECT_EQ(text::toUtf8(removePostcode(text::fromUtf8(c.address))), c.without) << c.address;
    }
}

TEST(OrderRules, StateKindStockAndCleaning) {
    struct StateCase {
        const char* file;
        const char* row; // nullptr: the row keeps its state
    } states[] = {
        {"买家已付款", "买家已付款"},
        {"卖家已发货，等待买家确认", "卖家已发货"},
        {"交易成功", "交易成功"},
        {"交易关闭", "交易关闭"},
        {"等待付款", "等待买家付款"},
        {"等待买家付款", "等待买家付款"}, // what the marketplace writes
        {"买家已确认，等待卖家发货", "货到付款的订单"},
        {"买家已确认，等待卖家发货 ", nullptr}, // compared as a whole
        {"退款中", nullptr},
    };
    for (const auto& c : states) {
        auto got = OrderWriter::orderState(text::fromUtf8(c.file));
        if (c.row) {
            EXPECT_EQ(got, text::fromUtf8(c.row)) << c.file;
        } else {
            // An empty result tells the caller to leave the stored state alone.
            EXPECT_FALSE(got) << c.file;
        }
    }
    EXPECT_EQ(OrderWriter::stockState("销售"_gbk, 0), "已出库"_gbk);
    EXPECT_EQ(OrderWriter::stockState("销售"_gbk, 1), "待出库"_gbk);
    EXPECT_EQ(OrderWriter::stockState("退货"_gbk, 0), "已入库"_gbk);
    // Any non-zero setting, negative ones included, selects the waiting state; zero books the
    // goods as already moved.
    EXPECT_EQ(OrderWriter::stockState("退货"_gbk, -3), "待入库"_gbk);
    // Kinds other than sale and return get no stock state here.
    EXPECT_FALSE(OrderWriter::stockState("换货"_gbk, 0));

    // Titles lose katakana and outer blanks, and quotes and square brackets become full-width. An
    // opening and a closing double quote both turn into the same character.
    EXPECT_EQ(text::toUtf8(OrderWriter::cleanTitle(text::fromUtf8(" 'ガ新款' \"T恤\" [包邮] "))), "＇新款＇ “T恤“ 【包邮】");
    EXPECT_EQ(text::toUtf8(OrderWriter::cleanQuotes(text::fromUtf8("O'Neil \"A\""))), "O＇Neil “A“");
    // An address also loses the question mark and its postcode.
    EXPECT_EQ(text::toUtf8(OrderWriter::cleanAddress(text::fromUtf8("北京 北京市 朝阳区 O'Neil路?1号 (100022)"))),
              "北京 北京市 朝阳区 O＇Neil路1号");
    struct MergeCase {
        const char* stored;
        const char* value;
        // A value already contained in the stored text is not added again, and an empty one adds
        // nothing; otherwise it is appended after a full-width comma.
        const char* merged;
    } merges[] = {{"", "谢谢", "谢谢"}, {"请发顺丰，谢谢", "谢谢", "请发顺丰，谢谢"}, {"请发顺丰", "", "请发顺丰"},
                  {"请发顺丰", "礼品包装", "请发顺丰，礼品包装"}};
    for (const auto& m : merges) {
        const std::string v = text::fromUtf8(m.value);
        EXPECT_EQ(text::toUtf8(OrderWriter::mergeText(text::fromUtf8(m.stored), v, v)), m.merged) << m.stored;
    }
    // All three names occur in the text; the longest wins, so 小王 does not hide 小王五.
    EXPECT_EQ(OrderWriter::longestStaffName("小王小王五"_gbk, "", {"小王"_gbk, "小王五"_gbk, "王五"_gbk}), "小王五"_gbk);
    // The second argument is the name already held, which a shorter match does not replace.
    EXPECT_EQ(OrderWriter::longestStaffName("小王"_gbk, "老客服长名"_gbk, {"小王"_gbk}), "老客服长名"_gbk);
    EXPECT_EQ(OrderWriter::longestStaffName("阿甲阿乙"_gbk, "", {"阿乙"_gbk, "阿甲"_gbk}), "阿乙"_gbk); // first in order
}

// The merge decision against stored rows, with the question answered by the test.
TEST(OrderRules, MergeDecisionAndQuestion) {
    HostFixture h;
    auto m = h.module();
    settings::IniFile ini(orderdb::hostSettingsFile());
    // A printed flag is stored as -1. Row 2 is printed and lists A22, so that A2 can be tested as
    // a mere prefix of an entry.
    h.sql("mydatabase.mdb", "INSERT INTO shou(id,昵称,是否打印,清单是否打印,物流订单号) VALUES"
                            "(1,'n',0,0,'A1'),(2,'n',-1,0,'A1,A22'),(3,'n',0,-1,'A3')");
    // Opened after the insert, so that the rows are in the dataset chooseRow searches.
    m->ADOQuery1.open();
    std::vector<std::string> asked;
    bool answer = false;
    // The callback holds references to asked and answer, so both must outlive the writer; the loop
    // changes them between calls.
    OrderWriter w(*m, ini, [&](const std::string& q) {
        asked.push_back(q);
        return answer;
    });
    using Row = OrderWriter::Row;
    // An unprinted row is joined without a question, as is a printed one already listing the
    // order. For a printed row without it, such as row 2 with A2, the question decides between
    // reopening and appending; with the reminder off, a new row is appended unasked.
    struct Case {
        long long found;
        const char* orderNo;
        bool ask, answer;
        Row row;
        bool asked;
    } cases[] = {
        {0, "A9", true, true, Row::Append, false},  {1, "A9", true, true, Row::Join, false},
        {2, "A22", true, true, Row::Join, false},   {2, "A2", false, true, Row::Append, false},
        {2, "A2", true, false, Row::Append, true},  {2, "A2", true, true, Row::Reopen, true},
        {99, "A9", true, true, Row::Append, false}, // a row the dataset does not hold
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.found) + " " + c.orderNo);
        // The writer is not rebuilt, so the setting has to be read anew at each decision.
        ini.writeBool("system", "zjcftx", c.ask);
        answer = c.answer;
        asked.clear();
        EXPECT_EQ(w.chooseRow(c.found, c.orderNo), c.row);
        EXPECT_EQ(asked.size(), c.asked ? 1u : 0u);
        // For Join and Reopen the caller edits the current record, so the dataset must stand on
        // the found row.
        if (c.row != Row::Append) {
            EXPECT_EQ(m->ADOQuery1.integer("id"), c.found);
        }
    }
    EXPECT_EQ(text::toUtf8(OrderWriter::mergeQuestion("n", 0, true, false)),
              "客户[n]在\"最近已打印快递\"中已存在(清单未打印),\r\n是否附加到原数据后重新打印？");
    EXPECT_EQ(text::toUtf8(OrderWriter::mergeQuestion("n", 0, false, true)),
              "客户[n]在\"未打印快递\"中已存在(清单已打印),\r\n是否附加到原数据后重新打印？");

    // Reopening, the download's state rule and the staff pick on the edited row.
    h.sql("sysdatabase.mdb", "INSERT INTO kf(客服名) VALUES('小王'),('小王五')");
    ASSERT_TRUE(m->ADOQuery1.locate("id", 2));
    m->ADOQuery1.edit();
    // Restamps the row and clears both printed flags, turning the -1 of row 2 into 0.
    w.reopenRow(text::DateTime{2010, 1, 5, 0, 0, 0}, text::DateTime{2010, 1, 5, 9, 1, 2});
    m->ADOQuery1.set("订单状态"_gbk, "等待买家付款"_gbk);
    // With the flag set, a row waiting for payment keeps its state; the call without it
    // overwrites.
    w.setOrderState("买家已付款"_gbk, true);
    EXPECT_EQ(m->ADOQuery1.str("订单状态"_gbk), "等待买家付款"_gbk);
    w.setOrderState("买家已付款"_gbk);
    EXPECT_EQ(m->ADOQuery1.str("订单状态"_gbk), "买家已付款"_gbk);
    m->ADOQuery1.set("订单备注"_gbk, "转小王五处理"_gbk);
    // The name is found in the remark set above, among those in the kf table.
    w.pickStaff();
    // A successful refund makes the row a return with ratio -1.
    w.setKind("退款成功"_gbk);
    m->ADOQuery1.post();
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT 日期, 时间, 是否打印, 清单是否打印, 客服, 类别, 比率 FROM shou WHERE id=2"),
              std::vector<std::string>{"2010-01-05 00:00:00|2010-01-05 09:01:02|0|0|小王五|退货|-1"});
}

} // namespace
