#include "hostfixture.h"

#include "platform/settings/inifile.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace {

class Duplicates : public ::testing::Test {
protected:
    void SetUp() override { text::setClock(&clock); }
    void TearDown() override { text::setClock(nullptr); }
    text::FixedClock clock{{2010, 1, 10, 12, 0, 0}};
};

TEST_F(Duplicates, MergeLookups) {
    HostFixture h({true});
    // id 1 unprinted, id 2 printed two days ago, id 3 printed seven days ago, id 4 other nick.
    h.sql("mydatabase.mdb",
          "INSERT INTO shou(原始地址,昵称,日期,是否打印,清单是否打印,物流订单号) VALUES"
          "('A','n','2010-01-01 00:00:00',0,0,'1'),('A','n','2010-01-08 00:00:00',-1,0,'123,456'),"
          "('A','n','2010-01-03 00:00:00',-1,-1,'9'),('A','m','2010-01-09 00:00:00',0,0,''),"
          "('B','','2010-01-09 00:00:00',0,0,'');"
          "INSERT INTO item(conno,物流订单号) VALUES(2,'456');");
    auto m = h.module();
    EXPECT_EQ(m->sfcz("A"_gbk, "n", ""), 1);
    EXPECT_EQ(m->sfcz("", "n", ""), 0);
    EXPECT_EQ(m->sfcz("B", "zz", ""), 5); // a row without nick is found for any nick
    EXPECT_EQ(m->sfcz("A", "", ""), 4);   // no nick: any nick of the address
    h.sql("mydatabase.mdb", "UPDATE shou SET 是否打印=-1 WHERE id IN (1,4)");
    EXPECT_EQ(m->sfcz("A", "n", ""), 2); // the newest printed row of the last days
    settings::IniFile(orderdb::hostSettingsFile()).writeInteger("system", "wdydy", 1);
    EXPECT_EQ(m->sfcz("A", "n", ""), 2); // packing list not printed counts as not printed
    settings::IniFile(orderdb::hostSettingsFile()).writeInteger("system", "wdydy", 0);

    EXPECT_TRUE(m->sfcz_dd("A", "n", "456"));
    EXPECT_FALSE(m->sfcz_dd("A", "n", "12")); // a whole entry only: 12 is not listed in 123
    EXPECT_FALSE(m->sfcz_dd("A", "n", "9")); // printed too long ago
    EXPECT_EQ(m->cfhp(2, "456"), 1);
    EXPECT_EQ(m->cfhp(0, "456"), 0);
    EXPECT_EQ(m->cfhp(2, "45"), 0);
    // Both flags (wdydy 2): ranked as the engine orders them, an empty flag last and a
    // true flag written as 1 above one written as -1.
    h.sql("mydatabase.mdb",
          "INSERT INTO shou(id,原始地址,昵称,日期,是否打印,清单是否打印) VALUES"
          "(6,'C','p','2010-01-09 00:00:00',0,NULL),(7,'C','','2010-01-09 00:00:00',0,0),"
          "(8,'C','p','2010-01-09 00:00:00',-1,0);");
    settings::IniFile(orderdb::hostSettingsFile()).writeInteger("system", "wdydy", 2);
    EXPECT_EQ(m->sfcz("C", "p", ""), 7);
    h.sql("mydatabase.mdb", "INSERT INTO shou(id,原始地址,昵称,日期,是否打印,清单是否打印) VALUES"
                            "(9,'C','p','2010-01-09 00:00:00',1,-1);");
    EXPECT_EQ(m->sfcz("C", "p", ""), 9);
    settings::IniFile(orderdb::hostSettingsFile()).writeInteger("system", "wdydy", 0);
    // A quote in the address is a value, not SQL.
    EXPECT_EQ(m->sfcz("A' or '1'='1", "n", ""), 0);
}

TEST(PrintedState, FragmentsAndTest) {
    EXPECT_EQ(orderdb::printedFilter(2, false), "(是否打印=false or 清单是否打印=false)"_gbk);
    EXPECT_EQ(orderdb::printedOrder(1), "清单是否打印 desc"_gbk);
    EXPECT_TRUE(orderdb::isPrinted(0, true, false));
    EXPECT_FALSE(orderdb::isPrinted(1, true, false));
    EXPECT_FALSE(orderdb::isPrinted(2, true, false));
    EXPECT_TRUE(orderdb::isPrinted(2, true, true));
}

} // namespace
