/*
 * Checks how the order data module fills and numbers the rows it posts, and the text helpers those
 * rows use. A fixed clock supplies the day and the time. The tests that need data build a
 * HostFixture, take a module from it and write the host settings through ini(). They then drive
 * the module's datasets through append, set and post or cancel, and compare the row with the
 * stored settings. The serial counter (system/plsh) is the state that module, settings file and
 * tables share, so several tests look at it before and after a step.
 */
#include "hostfixture.h"

#include "platform/settings/inifile.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>

namespace {

using orderdb::TDataModule3;

class DataModule : public ::testing::Test {
protected:
    void SetUp() override { text::setClock(&clock); }
    // The clock is installed by pointer and dies with the fixture, so it has to be taken out here.
    void TearDown() override { text::setClock(nullptr); }
    // Built anew on each call, so a check does not rest on a reading made before the module
    // changed the file.
    settings::IniFile ini() const { return settings::IniFile(orderdb::hostSettingsFile()); }
    // Appends and posts one order row, returning its id.
    long long post(TDataModule3& m, const std::string& address = "a b c d", const std::string& kind = "销售"_gbk) {
        // The default address has four parts, so province, city, district and street each get a
        // value. The row stays current after the post, which is why its id can be read from the
        // dataset.
        m.ADOQuery1.open();
        m.ADOQuery1.append();
        m.ADOQuery1.set("地址"_gbk, address);
        m.ADOQuery1.set("类别"_gbk, kind);
        m.ADOQuery1.post();
        return m.ADOQuery1.integer("id");
    }
    // This date is why the serials issued below begin with L20100105.
    text::FixedClock clock{{2010, 1, 5, 9, 30, 15}};
};

TEST_F(DataModule, SerialNumbers) {
    HostFixture h;
    auto m = h.module();
    struct Case {
        const char* plsh;
        const char* next;
    } cases[] = {
        {"L2010010499999", "L2010010500001"},  // a serial of another day
        {"L2010010500099", "L2010010500100"},
        {"L2010010599999", "L20100105100000"}, // grows to six digits
        {"L20100105x1", "L2010010500002"},     // damaged counter restarts the day
    };
    for (const auto& c : cases) {
        ini().writeString("system", "plsh", c.plsh);
        // The counter is padded to at least five digits, not cut to them: 00099 gives 00100, while
        // 99999 gives 100000.
        EXPECT_EQ(m->lsh(), c.next) << c.plsh;
    }
    // Nothing recorded: the day's highest serial of the table, six digits beating five.
    ini().writeString("system", "plsh", "");
    EXPECT_EQ(m->lsh(), "L2010010500001");
    // Only the serial of 5 January counts, though 99999 is the larger counter: 7 + 1 gives 00008.
    // The call above recorded nothing, or the setting would now lead to 00002.
    h.sql("mydatabase.mdb", "ALTER TABLE shou ADD COLUMN x int; INSERT INTO shou(流水号) VALUES('L2010010500007'),"
                            "('L2010010499999');");
    EXPECT_EQ(m->lsh(), "L2010010500008");
    // Compared as text, 99999 would rank above 100000 and lead to 100000 again, a serial the table
    // already holds.
    h.sql("mydatabase.mdb", "INSERT INTO shou(流水号) VALUES('L2010010599999'),('L20100105100000');");
    EXPECT_EQ(m->lsh(), "L20100105100001");
}

TEST_F(DataModule, NewRowsTakeTheirSerialWhenPostedAndCancelledOnesGiveItBack) {
    HostFixture h;
    auto m = h.module();
    ini().writeString("system", "plsh", "L2010010400005");
    m->ADOQuery1.open();
    m->ADOQuery1.append();
    EXPECT_EQ(m->ADOQuery1.str("流水号"_gbk), "L2010010500001");
    m->ADOQuery1.cancel();
    // Append only shows a serial. The setting still holds the previous day's, so the next row gets
    // 00001 again and no number is lost.
    EXPECT_EQ(ini().readString("system", "plsh", ""), "L2010010400005");
    post(*m);
    EXPECT_EQ(ini().readString("system", "plsh", ""), "L2010010500001");
    EXPECT_EQ(m->ADOQuery1.str("流水号"_gbk), "L2010010500001");
    EXPECT_EQ(m->ADOQuery1.str("卖家昵称"_gbk), "seller");
    // Both stamps come from the fixed clock; 日期 keeps the day with its time at zero.
    EXPECT_EQ(m->ADOQuery1.str("时间"_gbk), "2010-01-05 09:30:15");
    EXPECT_EQ(m->ADOQuery1.str("日期"_gbk), "2010-01-05 00:00:00");
    // Editing an existing row changes neither its serial nor the counter.
    m->ADOQuery1.edit();
    m->ADOQuery1.set("备注"_gbk, "x");
    m->ADOQuery1.post();
    EXPECT_EQ(ini().readString("system", "plsh", ""), "L2010010500001");
}

TEST_F(DataModule, TwoProcessesAppendingAtOnceGetDistinctSerials) {
    HostFixture h;
    // The parent issues a serial first: the settings lock it took and let go of stays
    // its own, never the children's.
    { post(*h.module()); }
    const int perChild = 100;
    std::vector<pid_t> children;
    for (int c = 0; c < 2; ++c) {
        pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // A child reports through its exit code alone. It leaves by _exit, so it never returns
            // into the test runner or destroys its copy of the host fixture, which belongs to the
            // parent.
            int rc = 0;
            try {
                // Opened after the fork, so the two children share no module.
                auto m = h.module();
                for (int i = 0; i < perChild; ++i) {
                    m->ADOQuery1.close();
                    m->ADOQuery1.open();
                    m->ADOQuery1.append();
                    m->ADOQuery1.set("地址"_gbk, "a b c d");
                    m->ADOQuery1.post();
                }
            } catch (...) {
                rc = 1;
            }
            ::_exit(rc);
        }
        children.push_back(pid);
    }
    // Both children must have ended before the rows are counted.
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    auto serials = h.rows("mydatabase.mdb", "SELECT 流水号 FROM shou");
    EXPECT_EQ(serials.size(), std::size_t(2 * perChild + 1));
    // The set drops repeated serials, so the sizes agree only if all 201 differ.
    EXPECT_EQ(std::set<std::string>(serials.begin(), serials.end()).size(), serials.size());
}

TEST_F(DataModule, ASettingsScopeIsOneReadingYetSerialsAreIssuedFromTheFile) {
    HostFixture h;
    auto m = h.module();
    ini().writeString("system", "mryjl", "0.05");
    ini().writeString("system", "plsh", "L2010010500040");
    // Reads the rate a new line is given on append, then cancels so that no line is stored.
    auto commission = [&] {
        m->ADOQuery3.open();
        m->ADOQuery3.append();
        const double rate = m->ADOQuery3.number("佣金率"_gbk);
        m->ADOQuery3.cancel();
        return rate;
    };
    {
        // Declared before the scope, so it is destroyed after it.
        settings::IniFile reading(orderdb::hostSettingsFile(), settings::IniFile::Mode::Snapshot);
        const TDataModule3::SettingsScope scope(*m, reading);
        ini().writeString("system", "mryjl", "0.07");
        EXPECT_DOUBLE_EQ(commission(), 0.05); // the scope's reading
        // Another program issued a serial meanwhile: the row still gets the next one.
        ini().writeString("system", "plsh", "L2010010500041");
        post(*m);
        // The scope's reading still says 00040, which would lead to 00041, a number already taken.
        // Only the file leads to 00042.
        EXPECT_EQ(m->ADOQuery1.str("流水号"_gbk), "L2010010500042");
    }
    EXPECT_DOUBLE_EQ(commission(), 0.07);
    EXPECT_EQ(ini().readString("system", "plsh", ""), "L2010010500042");

    // The last shop is recorded unless the step began with it recorded.
    ini().writeString("system", "shopid", "main");
    auto postShop = [&](const char* shop) {
        settings::IniFile reading(orderdb::hostSettingsFile(), settings::IniFile::Mode::Snapshot);
        const TDataModule3::SettingsScope scope(*m, reading);
        ini().writeString("system", "shopid", "changed meanwhile");
        m->ADOQuery1.append();
        m->ADOQuery1.set("店铺ID"_gbk, std::string(shop));
        m->ADOQuery1.post();
        return ini().readString("system", "shopid", "");
    };
    // The reading already held "main", so the post writes no shop and the value put in meanwhile
    // survives. In the next call the reading holds "changed meanwhile", which differs from
    // "other", so the shop is written.
    EXPECT_EQ(postShop("main"), "changed meanwhile");
    EXPECT_EQ(postShop("other"), "other");
}

TEST_F(DataModule, AddressParts) {
    struct Case {
        const char* address;
        const char* sf;
        const char* cs;
        const char* qy;
        const char* dc;
    } cases[] = {
        {"浙江省 杭州市 西湖区 文三路 100号", "浙江省", "杭州市", "西湖区", "文三路 100号"},
        {"北京 朝阳区 建国路88号", "北京", "朝阳区", "", "建国路88号"},
        {"浙江省  杭州市 西湖区 文三路", "浙江省", "", "杭州市", "西湖区 文三路"},
        {"无空格地址", "", "", "", ""},
    };
    // The first three blanks end sf, cs and qy, and dc takes the rest with its own blanks. Two
    // blanks in a row leave an empty part, so 杭州市 moves on to qy. With only two blanks qy is empty
    // and the rest is still dc; with none, all four are empty.
    for (const auto& c : cases) {
        std::string a = text::fromUtf8(c.address);
        EXPECT_EQ(orderdb::splitAddressByBlanks(a, "sf"), text::fromUtf8(c.sf)) << c.address;
        EXPECT_EQ(orderdb::splitAddressByBlanks(a, "cs"), text::fromUtf8(c.cs)) << c.address;
        EXPECT_EQ(orderdb::splitAddressByBlanks(a, "qy"), text::fromUtf8(c.qy)) << c.address;
        EXPECT_EQ(orderdb::splitAddressByBlanks(a, "dc"), text::fromUtf8(c.dc)) << c.address;
    }
    EXPECT_EQ(orderdb::splitAddressByBlanks("a b", "xx"), "");
}

TEST_F(DataModule, PostedRowRules) {
    HostFixture h;
    auto m = h.module();
    db::Query& q = m->ADOQuery1;
    q.open();
    q.append();
    q.set("地址"_gbk, "浙江省 杭州市 西湖区 文三路 100号"_gbk);
    q.set("总金额"_gbk, 100);
    q.set("成本价"_gbk, 30);
    q.set("数量"_gbk, 2);
    q.set("邮费"_gbk, 10);
    q.set("类别"_gbk, "销售"_gbk);
    q.set("货品名称"_gbk, "ガ衣ン服ダム"_gbk);
    q.set("店铺ID"_gbk, "主店"_gbk);
    q.post();
    EXPECT_EQ(q.str("收货地址"_gbk), "文三路 100号"_gbk);
    // 100 - 30 x 2 - 10 = 30: cost counts per piece, postage once.
    EXPECT_DOUBLE_EQ(q.number("净利润"_gbk), 30);
    EXPECT_EQ(q.str("状态"_gbk), "已出库"_gbk);
    EXPECT_EQ(q.str("货品名称"_gbk), "衣ン服ム"_gbk);
    EXPECT_EQ(ini().readString("system", "shopid", ""), "主店"_gbk);
    q.edit();
    // An unknown cost makes the profit unknown. Taken as 0 it would give 90.
    q.set("成本价"_gbk, db::Value());
    q.post();
    EXPECT_TRUE(q.isNull("净利润"_gbk));

    // Stock states of new rows by kind and pending switch; cancelled rows are left alone.
    struct Case {
        const char* kind;
        const char* state;
        int autoCrk;
        const char* expected;
    } cases[] = {
        {"销售", "", 0, "已出库"}, {"退货", "", 0, "已入库"}, {"销售", "", 1, "待出库"},
        {"退货", "", 1, "待入库"}, {"换货", "x", 0, "x"},      {"销售", "已注销", 0, "已注销"},
    };
    for (const auto& c : cases) {
        ini().writeInteger("system", "auto_crk", c.autoCrk);
        q.append();
        q.set("类别"_gbk, text::fromUtf8(c.kind));
        q.set("状态"_gbk, text::fromUtf8(c.state));
        // A year the clock cannot give, so the check below shows whether posting replaced the
        // date.
        q.set("出入库日期"_gbk, text::DateTime{2001, 1, 1});
        q.post();
        EXPECT_EQ(q.str("状态"_gbk), text::fromUtf8(c.expected)) << c.kind << c.autoCrk;
        EXPECT_EQ(q.str("出入库日期"_gbk).substr(0, 4), std::string(c.state) == "已注销" ? "2001" : "2010");
    }
    // An existing row keeps its state.
    q.edit();
    // On a new sale an empty state would become 已出库; on an edit it stays empty.
    q.set("状态"_gbk, "");
    q.post();
    EXPECT_EQ(q.str("状态"_gbk), "");
}

TEST_F(DataModule, KatakanaRemovalKeepsEverythingElse) {
    EXPECT_EQ(orderdb::stripVoicedKatakana("ゴガギグゲザジズヅデドポベプビパヴボペブピバヂダゾゼ"_gbk), "");
    // ン and ム are katakana too but must stay, as must brackets and a backslash, which have a
    // meaning of their own in search patterns.
    EXPECT_EQ(orderdb::stripVoicedKatakana("衣服ンムabc[\\]"_gbk), "衣服ンムabc[\\]"_gbk);
}

} // namespace
