// The import run driven through ImportView: a recording view in place of the wizard,
// rows checked in the SQLite files of a host folder.
#include "hostfixture.h"
#include "orderimportrun.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <fstream>

using namespace tovani;

namespace {

const char* const orderHeader =
    "订单编号,买家会员名,收货人姓名,收货地址 ,联系电话 ,联系手机,物流单号 ,运送方式,订单状态,买家应付邮费,"
    "买家实际支付金额,买家留言,订单备注,订单付款时间 ,订单创建时间,宝贝标题 \r\n";
const char* const itemHeader = "订单编号,标题,价格,购买数量,商家编码,套餐信息,商品属性,备注,订单状态\r\n";

struct OrderLine {
    std::string no, nick, address, state = "买家已付款", postage = "0", paid = "10", paidAt = "2010-01-05 10:00:00";
};
std::string line(const OrderLine& o) {
    return o.no + "," + o.nick + ",收件人," + o.address + ",0571-1,138,No:YT100,快递," + o.state + "," + o.postage +
           "," + o.paid + ",留言" + o.no + ",," + o.paidAt + ",2010-01-05 09:00:00,帽子\r\n";
}

class RecordingView : public SilentImportView {
public:
    std::vector<std::string> messages; // UTF-8
    int pumps = 0;
    bool finishedShown = false, failedShown = false;
    void finished() override { finishedShown = true; }
    void failed() override { failedShown = true; }
    void message(const std::string& t) override { messages.push_back(text::toUtf8(t)); }
    void processMessages() override { ++pumps; }
};

class Run : public ::testing::Test {
protected:
    HostFixture h;
    std::unique_ptr<orderdb::TDataModule3> m = h.module();
    RecordingView view;

    void SetUp() override { h.env().set("DORRIT_LAUNCH_LOG", (h.dir().parent_path() / "launches.txt").string()); }
    std::string write(const std::string& name, const std::string& utf8) {
        const auto p = h.dir().parent_path() / name;
        std::ofstream(p, std::ios::binary | std::ios::trunc) << text::fromUtf8(utf8);
        return text::fromUtf8(p.string());
    }
    ImportCounts run(const std::string& orders, const std::string& items = {}) {
        OrderImportRun r(*m, view, {orders, items, "tag", ""});
        return r.execute();
    }
    std::vector<std::string> q(const std::string& sql) const { return h.rows("mydatabase.mdb", sql); }
    std::string log() const {
        std::ifstream in(h.file("操作记录.txt"), std::ios::binary);
        return text::toUtf8(std::string(std::istreambuf_iterator<char>(in), {}));
    }
};

// A closed order (no goods lines), a paid one and one whose every goods line has
// quantity 0 (its number leaves the row's list) share a row; importing both files again
// changes no column of any row.
TEST_F(Run, SecondImportChangesNothing) {
    const std::string address = "浙江省 杭州市 西湖区 文三路1号 (310012)";
    const std::string orders =
        write("o.csv", std::string(orderHeader) + line({"C1", "n", address, "交易关闭", "0", "30"}) +
                           line({"P1", "n", address, "买家已付款", "5", "25"}) +
                           line({"Z1", "n", address, "买家已付款", "0", "10"}) +
                           line({"P2", "k", "上海 上海市 浦东新区 世纪大道1号", "买家已付款", "0", "12"}));
    const std::string items = write("i.csv", std::string(itemHeader) + "C1,旧帽子,30,1,C,,,,交易关闭\r\n"
                                                                       "P1,帽子,10,2,H,,红,,买家已付款\r\n"
                                                                       "Z1,手套,10,0,G,,,,买家已付款\r\n"
                                                                       "P2,围巾,12,1,W,,,,买家已付款\r\n");
    ASSERT_TRUE(run(orders, items).opened);
    EXPECT_EQ(q("SELECT 物流订单号, 总金额 FROM shou WHERE 昵称='n'"), std::vector<std::string>{"C1,P1|25"});
    const std::string all = "SELECT * FROM shou ORDER BY id", allItems = "SELECT * FROM item ORDER BY id";
    const auto rows = q(all), itemRows = q(allItems);
    ImportCounts again = run(orders, items);
    EXPECT_EQ(again.customers, 0);
    EXPECT_EQ(q(all), rows);
    EXPECT_EQ(q(allItems), itemRows);
}

// Bad values fail their line with the reason in the log; the run goes on.
TEST_F(Run, OutsideNumbersAndDatesAreChecked) {
    const std::string orders = write(
        "o.csv", std::string(orderHeader) + line({"A1", "huge", "北京 北京市 朝阳区 建国路1号", "买家已付款", "0", "1e300"}) +
                     line({"A2", "year", "北京 北京市 朝阳区 建国路2号", "买家已付款", "0", "5", "67547-03-05 10:00:00"}) +
                     line({"A3", "qty", "北京 北京市 朝阳区 建国路3号"}) + line({"A4", "ok", "北京 北京市 朝阳区 建国路4号"}));
    const std::string items =
        write("i.csv", std::string(itemHeader) + "A3,帽子,10,1e300,H,,,,买家已付款\r\nA4,帽子,10,1,H,,,,买家已付款\r\n");
    ImportCounts c = run(orders, items);
    EXPECT_EQ(c.orders, 1); // the row of A3 stays posted, but its line is not counted
    EXPECT_TRUE(view.finishedShown);
    EXPECT_EQ(q("SELECT 物流订单号, (SELECT count(*) FROM item WHERE conno=shou.id) FROM shou ORDER BY id"),
              (std::vector<std::string>{"A3|0", "A4|1"}));
    EXPECT_EQ(log(), "客户[huge]数据异常,没有导入成功!\r\n    第2行：“买家实际支付金额”的值超出范围：1e300\r\n"
                     "客户[year]数据异常,没有导入成功!\r\n    第3行：“订单付款时间 ”的值不是有效的日期：67547-03-05 10:00:00\r\n"
                     "客户[qty]数据异常,没有导入成功!\r\n    第2行：“购买数量”的值超出范围：1e300\r\n");
}

// What a new row gets from the state and the address.
TEST_F(Run, NewRowStateAndAddressParts) {
    const std::string orders = write(
        "o.csv", std::string(orderHeader) + line({"U1", "u", "浙江省 杭州市 西湖区 文三路1号 (310012)", "等待买家付款"}) +
                     line({"U2", "m", "上海 浦东新区 世纪大道1号 (200120)", "买家已确认，等待卖家发货"}));
    run(orders);
    EXPECT_EQ(q("SELECT 订单状态, 省, 城市, 区, 邮编, 地址 FROM shou ORDER BY id"),
              (std::vector<std::string>{"等待买家付款|浙江省|杭州市|西湖区|310012|浙江省 杭州市 西湖区 文三路1号",
                                        "货到付款的订单|上海|浦东新区||200120|上海 浦东新区 世纪大道1号"}));
}

// A database held by another program: the run stops at the first failure with one
// message, keeps the window answering while it waits, and shows as failed.
TEST_F(Run, LockedDatabaseStopsTheRun) {
    std::string file;
    for (int i = 0; i < 5; ++i)
        file += line({"L" + std::to_string(i), "n" + std::to_string(i), "北京 北京市 朝阳区 建国路" + std::to_string(i) + "号"});
    const std::string orders = write("o.csv", std::string(orderHeader) + file);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((h.dir() / "mydatabase.mdb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
    db::BusyWait old = db::setBusyWait({nullptr, std::chrono::milliseconds(300)});
    ImportCounts c = run(orders);
    db::setBusyWait(std::move(old));
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);

    EXPECT_TRUE(c.failed);
    EXPECT_EQ(c.orders, 0);
    EXPECT_TRUE(view.failedShown);
    EXPECT_FALSE(view.finishedShown);
    EXPECT_GE(view.pumps, 5); // the wait pumped the window's messages
    ASSERT_EQ(view.messages.size(), 1u);
    EXPECT_EQ(view.messages[0], "订单数据库正被其他程序使用，导入已停止。没有导入任何订单。\r\n"
                                "请关闭正在使用数据库的程序后再导入。");
    EXPECT_FALSE(std::filesystem::exists(h.file("操作记录.txt"))); // nothing logged line by line
    EXPECT_EQ(q("SELECT count(*) FROM shou"), std::vector<std::string>{"0"});
}

} // namespace
