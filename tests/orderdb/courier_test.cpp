/*
 * Checks which courier an order row gets when it is posted, by writing a settings file, opening a
 * data module over it, posting one row and reading the courier back. Table entries pair a settings
 * text and an order with the courier expected, and they run one after another on the same host.
 * One test fills the area table first, the other runs without the area database.
 */
#include "hostfixture.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <fstream>

namespace {

// The defaults let a table entry give just the leading fields it needs: {"", cod} sets the state
// alone, and {} is a plain order.
struct Order {
    std::string way = {}, state = {}, remark = {}, goods = {};
    // The goods keyword depends on this: xABCx yields K with one kind and no courier with two.
    int kinds = 1;
};

// Posts an order row of 浙江省/杭州市/西湖区 with the courier rules on and returns its courier.
std::string courierFor(HostFixture& h, const std::string& settingsUtf8, const Order& o) {
    // The temporary stream closes at the end of this statement, so the file is complete before the
    // module opens. Truncating drops the keys of the previous case. The given text starts inside
    // [system] and may open [wuliu] itself.
    std::ofstream(h.file("Ardessa.ini"), std::ios::trunc)
        << text::fromUtf8("[system]\nautotokdlx=1\n" + settingsUtf8 + "\n");
    auto m = h.module();
    db::Query& q = m->ADOQuery1;
    q.open();
    q.append();
    q.set("省"_gbk, "浙江省"_gbk);
    q.set("城市"_gbk, "杭州市"_gbk);
    q.set("区"_gbk, "西湖区"_gbk);
    q.set("运送方式"_gbk, text::fromUtf8(o.way));
    q.set("订单状态"_gbk, text::fromUtf8(o.state));
    q.set("备注"_gbk, text::fromUtf8(o.remark));
    q.set("货品名称"_gbk, text::fromUtf8(o.goods));
    q.set("款数"_gbk, o.kinds);
    q.post();
    return text::toUtf8(q.str("快件类型"_gbk));
}

TEST(CourierRules, RulesAndTieBreak) {
    HostFixture h;
    // B is inserted before A, yet report=A,B, yields A: the list decides, not the table. Z is in
    // no case's list, so it must not come back.
    h.sql("code.mdb", "INSERT INTO psqh(省份,城市,地区,快递公司,派送范围) VALUES"
                      "('浙江省','杭州市','西湖区','B','部分'),('浙江省','杭州市','西湖区','A','全区'),"
                      "('浙江省','杭州市','西湖区','Z','全境');");
    const std::string cod = "货到付款的订单";
    // With the remark cc或bb, C is the first listed courier whose short name matches, but it has no
    // row for this area. B is not tried next, and the result falls back to A. Letter case is
    // ignored: bb finds BB.
    struct Case {
        const char* name;
        std::string settings;
        Order order;
        std::string expected;
    } cases[] = {
        {"area couriers in list order", "report=A,B,", {}, "A"},
        {"whole-area couriers preferred", "report=B,A,\ngetwltokdlx_qj=1", {}, "A"},
        {"last name without comma never picked", "report=B,A", {}, "B"},
        {"EMS short-cut", "report=A,", {"EMS"}, "EMS"},
        {"surface mail short-cut", "report=A,", {"平邮"}, "邮政平邮"},
        {"cod without couriers that take it", "report=A,B,", {"", cod}, ""},
        {"cod courier kept by area", "report=A,B,\nautotokdlx_1=1\nautotokdlx_2=2\ngethdfktokdlx_mrkd=B\n[wuliu]\nB_hdfk=1",
         {"", cod}, "B"},
        {"rule 1 first gives nothing to others", "report=A,B,\nautotokdlx_1=1\nautotokdlx_2=2\ngethdfktokdlx_mrkd=B", {}, ""},
        {"rule 1 after an empty area", "report=X,\nautotokdlx_1=2\nautotokdlx_2=1\ngethdfktokdlx_mrkd=Q", {"", cod}, "Q"},
        {"remark short name", "report=C,A,B,\nautotokdlx_3=5\n[wuliu]\nB_wljcname=bb\nC_wljcname=cc", {"", "", "请发BB"}, "B"},
        {"first matching courier only", "report=C,A,B,\nautotokdlx_3=5\n[wuliu]\nB_wljcname=bb\nC_wljcname=cc",
         {"", "", "cc或bb"}, "A"},
        {"goods keyword single kind", "report=A,\nautotokdlx_2=4\ngethptokdlx_str=abc\ngethptokdlx_kdname=K", {"", "", "", "xABCx"}, "K"},
        {"goods keyword two kinds", "report=A,\nautotokdlx_2=4\ngethptokdlx_str=abc\ngethptokdlx_kdname=K",
         {"", "", "", "xABCx", 2}, ""},
        {"provinces served", "report=A,B,\nautotokdlx_2=3\n[wuliu]\nB_wlgosf=江苏省,浙江省", {}, "B"},
        {"flag", "report=A,\nautotokdlx_2=7\ngetqbtokdlx_huiq=F\ngetqbtokdlx_huiq_fj=1", {}, "F"},
        // A slot that is no digit narrows nothing; the other slots still decide.
        {"slot that is no digit", "report=A,B,\nautotokdlx_1=x", {}, "A"},
        {"empty slot", "report=A,B,\nautotokdlx_1=\nautotokdlx_3=", {}, "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(courierFor(h, c.settings, c.order), c.expected) << c.name;
}

TEST(CourierRules, WithoutAreaDatabaseTheRowStillPosts) {
    HostFixture h({false, true, false});
    EXPECT_EQ(courierFor(h, "report=A,B,", {}), "");
    // Slot value 3 goes by the provinces in B_wlgosf, which needs no area table.
    EXPECT_EQ(courierFor(h, "report=A,B,\nautotokdlx_3=3\n[wuliu]\nB_wlgosf=浙江省", {}), "B");
    EXPECT_EQ(h.rows("mydatabase.mdb", "SELECT count(*) FROM shou"), std::vector<std::string>{"2"});
}

} // namespace
