// The import road end to end: export files chosen in the wizard of the real plug-in,
// loaded by the host stand-in and driven offscreen; rows checked in the SQLite files.
#include "wizardrun.h"

#include "orderimportrun.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace tovani;

namespace {


const std::string samples = std::string(SUITE_FIXTURES) + "/exports/";

const char* const orderHeader =
    "订单编号,买家会员名,收货人姓名,收货地址 ,联系电话 ,联系手机,物流单号 ,运送方式,订单状态,买家应付邮费,"
    "买家实际支付金额,买家留言,订单备注,订单付款时间 ,订单创建时间,宝贝标题 \r\n";
const char* const itemHeader = "订单编号,标题,价格,购买数量,商家编码,套餐信息,商品属性,备注,订单状态\r\n";

// One order line: number, nick, address, state, postage, paid, title.
std::string orderLine(const std::string& no, const std::string& nick, const std::string& address,
                      const std::string& state, const std::string& postage, const std::string& paid,
                      const std::string& title = "帽子") {
    return no + "," + nick + ",收件人," + address + ",0571-1,138,No:YT100,快递," + state + "," + postage + "," + paid +
           ",留言" + no + ",,2010-01-05 10:00:00,2010-01-05 09:00:00," + title + "\r\n";
}

class Import : public ::testing::Test {
protected:
    HostFixture h{hostsim::FolderOptions{true}};
    std::filesystem::path files = h.dir().parent_path() / "files";

    void SetUp() override {
        std::filesystem::create_directories(files);
        installHost(h);
        h.env().set("DORRIT_LAUNCH_LOG", (h.dir().parent_path() / "launches.txt").string());
    }

    // Writes a file of the test in GBK and returns its path.
    std::string write(const std::string& name, const std::string& utf8) {
        std::ofstream(files / name, std::ios::binary | std::ios::trunc) << text::fromUtf8(utf8);
        return (files / name).string();
    }
    // Runs the wizard over the files; between the two Next clicks and the finish, the
    // answers to give to the run's questions.
    RunResult import(const std::string& orders, const std::string& items = {}, const std::string& answers = {},
                     bool expectFinish = true) {
        std::string script = "wait edit1\nset edit1 " + orders + "\n";
        if (!items.empty()) script += "set edit2 " + items + "\n";
        script += "click BitBtn1\nwait ComboBox2\nclick BitBtn1\n" + answers;
        if (expectFinish) script += "waittext BitBtn1  完成(&F) \ndump Label8 Label9\nclick BitBtn1\n";
        else script += "sleep 200\ndump BitBtn1 Notebook1 Label3 Label7\nclick BitBtn3\nanswer yes\n";
        return runWizard(h, script);
    }
    std::vector<std::string> q(const std::string& sql) const { return h.rows("mydatabase.mdb", sql); }
    std::string launches() const {
        std::ifstream in(h.dir().parent_path() / "launches.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

bool has(const RunResult& r, const std::string& s) { return r.out.find(s) != std::string::npos; }

TEST_F(Import, SamplesImportOnceAndAgainWithoutDoubling) {
    RunResult r = import(samples + "orders.csv", samples + "items.csv");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "result 1")) << r.out;
    EXPECT_TRUE(has(r, "widget Label8 QLabel shown=1 enabled=1 text=\"6/7\"")) << r.out;
    // The two orders of one buyer to one address share a row; postage and amounts add up.
    EXPECT_EQ(q("SELECT 物流订单号, 总金额, 客户支付邮费, 备注, 款数, 邮编 FROM shou WHERE 昵称='王小丫'"),
              std::vector<std::string>{"2567013345678901,2567013345678902|154|10|请发顺丰，谢谢，礼品包装\r\n|3|310012"});
    // The long order number is kept digit for digit.
    EXPECT_EQ(q("SELECT count(*) FROM shou WHERE 物流订单号='9876543210987655'"), std::vector<std::string>{"1"});
    // Closed and refunded orders get their row but no goods lines.
    EXPECT_EQ(q("SELECT 订单状态, 类别, 比率, (SELECT count(*) FROM item WHERE conno=shou.id) FROM shou "
                "WHERE 昵称 IN ('chen_mei88','刘大海') ORDER BY id"),
              (std::vector<std::string>{"交易关闭|销售|1|0", "NULL|退货|-1|0"}));
    // The shares of one order's goods lines add up to what the buyer paid.
    EXPECT_EQ(q("SELECT round(sum(总金额),2) FROM item WHERE conno=(SELECT id FROM shou WHERE 昵称='王小丫')"),
              std::vector<std::string>{"154.0"});
    auto before = q("SELECT id, 物流订单号, 总金额, 客户支付邮费, 货品名称, 备注 FROM shou ORDER BY id");
    auto itemsBefore = q("SELECT id, conno, 总金额 FROM item ORDER BY id");

    r = import(samples + "orders.csv", samples + "items.csv");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "text=\"0/7\"")) << r.out; // no new customers, every line posted again
    EXPECT_EQ(q("SELECT id, 物流订单号, 总金额, 客户支付邮费, 货品名称, 备注 FROM shou ORDER BY id"), before);
    EXPECT_EQ(q("SELECT id, conno, 总金额 FROM item ORDER BY id"), itemsBefore);
    EXPECT_TRUE(launches().empty()); // an empty log opens nothing
}

TEST_F(Import, ItemFileWithoutPackageColumn) {
    RunResult r = import(samples + "orders.csv", samples + "items_nopackage.csv");
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(q("SELECT 货品描述 FROM item WHERE 货品名称='帆布鞋 低帮'"), std::vector<std::string>{"颜色分类:黑色;尺码:41"});
}

TEST_F(Import, MergeCasesWithTheirQuestion) {
    const std::string address = "浙江省 杭州市 西湖区 文三路1号";
    auto printedRow = [&](const std::string& listed) {
        h.sql("mydatabase.mdb", "DELETE FROM shou; INSERT INTO shou(原始地址,地址,昵称,日期,是否打印,清单是否打印,物流订单号,总金额) "
                                "VALUES('" + address + "','" + address + "','n',datetime('now','localtime'),-1,0,'" +
                                    listed + "',10)");
    };
    const std::string file =
        write("o.csv", std::string(orderHeader) + orderLine("A2", "n", address + " (310012)", "买家已付款", "0", "20"));
    settings::IniFile ini(h.folderText() + "Ardessa.ini");
    struct Case {
        const char* name;
        bool ask;
        const char* listed;
        const char* answer;
        std::vector<std::string> expected; // rows: 物流订单号|是否打印|总金额
        bool question;
    } cases[] = {
        {"printed, asked, yes", true, "A1", "answer yes\n", {"A1,A2|0|30"}, true},
        {"printed, asked, no", true, "A1", "answer no\n", {"A1|-1|10", "A2|0|20"}, true},
        {"printed, not asked", false, "A1", "", {"A1|-1|10", "A2|0|20"}, false},
        {"printed and listing the order", true, "A2", "", {"A2|-1|10"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        printedRow(c.listed);
        ini.writeBool("system", "zjcftx", c.ask);
        RunResult r = import(file, {}, c.answer);
        ASSERT_EQ(r.code, 0) << r.out;
        EXPECT_EQ(q("SELECT 物流订单号, 是否打印, 总金额 FROM shou ORDER BY id"), c.expected);
        EXPECT_EQ(has(r, "message caption=\"Dorrit软件提示\" text=\"客户[n]在\\\"最近已打印快递\\\"中已存在(清单未打印),\\r\\n"
                         "是否附加到原数据后重新打印？\""),
                  c.question)
            << r.out;
    }
    // The answer Yes is logged and the log opens in the text viewer.
    EXPECT_NE(launches().find("notepad.exe"), std::string::npos);
}

TEST_F(Import, BadFilesGiveTheirMessageAndWriteNoRow) {
    const std::string good = std::string(orderHeader) + orderLine("B1", "m", "上海 上海市 浦东新区 世纪大道1号", "买家已付款", "5", "15");
    struct Case {
        const char* name;
        std::string bytes; // GBK
        const char* message;
    } cases[] = {
        {"missing address header", text::fromUtf8("订单编号,买家会员名\r\n1,a\r\n"), "不是有效的淘宝订单文件！"},
        {"binary data", std::string("\x00\x01\x02\x03garbage\xff\xfe", 13), "连接订单文件出错！"},
        {"invalid GBK", std::string("\x81\x20\xff,\xfe\r\n", 7), "文件不是 GBK 编码的文本（可能是 UTF-8 等其他编码），不能读取。"},
        {"a UTF-8 export", good, "文件不是 GBK 编码的文本（可能是 UTF-8 等其他编码），不能读取。"},
        {"unterminated quote", text::fromUtf8(good + "\"B2,x\r\n"), "连接订单文件出错！"},
        {"empty file", "", "连接订单文件出错！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(files / "bad.csv", std::ios::binary | std::ios::trunc) << c.bytes;
        RunResult r = import((files / "bad.csv").string(), {}, "answer ok\n", false);
        EXPECT_TRUE(has(r, std::string("text=\"") + c.message)) << r.out;
        EXPECT_TRUE(has(r, "page=p3")) << r.out;
        // The status line says what happened, not that the file is still being opened.
        EXPECT_TRUE(has(r, std::string("widget Label3 QLabel shown=1 enabled=1 text=\"导入失败：") + c.message)) << r.out;
        EXPECT_TRUE(has(r, "result 0")) << r.out;
        EXPECT_EQ(q("SELECT count(*) FROM shou"), std::vector<std::string>{"0"});
    }
    // A bad item file stops the run before any order line.
    const std::string orders = write("o.csv", good);
    const std::string items = write("i.csv", "订单编号,名称\r\nB1,x\r\n");
    RunResult r = import(orders, items, "answer ok\n", false);
    EXPECT_TRUE(has(r, "text=\"不是有效的淘宝订单宝贝文件！\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label3 QLabel shown=1 enabled=1 text=\"导入失败！\"")) << r.out;
    EXPECT_TRUE(has(r, "widget Label7 QLabel shown=1 enabled=1 text=\"导入失败：不是有效的淘宝订单宝贝文件！\"")) << r.out;
    EXPECT_EQ(q("SELECT count(*) FROM shou"), std::vector<std::string>{"0"});
}

// A valid file whose name holds characters outside GBK: the name is what is wrong.
TEST_F(Import, FileNameOutsideGbkIsNamedAsTheFault) {
    const std::string good = std::string(orderHeader) + orderLine("E1", "e", "北京 北京市 朝阳区 建国路1号", "买家已付款", "0", "9");
    std::ofstream(files / "订单한글.csv", std::ios::binary | std::ios::trunc) << text::fromUtf8(good);
    RunResult r = import((files / "订单한글.csv").string(), {}, "answer ok\n", false);
    EXPECT_TRUE(has(r, "text=\"订单文件的路径中有无法使用的字符（不在中文 GBK 字符集内），不能导入。\\r\\n"
                       "请把该文件或它所在的文件夹改用中文、字母或数字命名后，再重新选择文件。\"")) << r.out;
    EXPECT_TRUE(has(r, "page=p3")) << r.out;
    EXPECT_EQ(q("SELECT count(*) FROM shou"), std::vector<std::string>{"0"});
}

TEST_F(Import, FileRemovedWhileTheWizardIsOpen) {
    const std::string orders = write("gone.csv", std::string(orderHeader) +
                                                     orderLine("C1", "k", "北京 北京市 朝阳区 建国路1号", "买家已付款", "0", "9"));
    std::string script = "wait edit1\nset edit1 " + orders + "\nclick BitBtn1\nwait ComboBox2\n";
    std::filesystem::remove(orders); // gone before the run starts
    script += "click BitBtn1\nanswer ok\nsleep 100\nclick BitBtn3\nanswer yes\n";
    RunResult r = runWizard(h, script);
    EXPECT_TRUE(has(r, "text=\"连接订单文件出错！\"")) << r.out;
    EXPECT_EQ(q("SELECT count(*) FROM shou"), std::vector<std::string>{"0"});
}

TEST_F(Import, AFailingLineIsLoggedAndTheNextOnesStillImport) {
    const std::string orders = write(
        "o.csv", std::string(orderHeader) + orderLine("D1", "p", "北京 北京市 朝阳区 建国路1号", "买家已付款", "0", "9") +
                     orderLine("D2", "bad", "北京 北京市 朝阳区 建国路2号", "买家已付款", "0", "九元") +
                     orderLine("D3", "r", "北京 北京市 朝阳区 建国路3号", "买家已付款", "0", "7"));
    RunResult r = import(orders);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "text=\"2/2\"")) << r.out;
    EXPECT_EQ(q("SELECT 物流订单号 FROM shou ORDER BY id"), (std::vector<std::string>{"D1", "D3"}));
    std::ifstream log(h.file("操作记录.txt"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(log)), {});
    EXPECT_EQ(text::toUtf8(bytes), "客户[bad]数据异常,没有导入成功!\r\n    第3行：“买家实际支付金额”的值不是数字：九元\r\n");
    EXPECT_NE(launches().find("操作记录.txt"), std::string::npos);
}

// The shares of discount and postage: n and S count every line of the order, kept or
// not; only an order whose every line is kept gives its last line the remainders.
TEST(Shares, OverEveryLineOfTheOrder) {
    struct Line {
        double price, quantity;
        bool kept = true;
    };
    struct Case {
        const char* name;
        std::vector<Line> lines;
        double paid, postage;
        std::vector<double> discounts, postages, totals; // of the kept lines
    } cases[] = {
        {"worked example", {{50, 1}, {20, 2}}, 95, 10, {-2.78, -2.22}, {5, 5}, {52.22, 42.78}},
        {"two lines, no refund", {{30, 1}, {10, 2}}, 50, 0, {0, 0}, {0, 0}, {30, 20}},
        {"one line takes all", {{30, 1}}, 28, 6, {-8}, {6}, {28}},
        {"lines worth nothing split evenly", {{0, 1}, {0, 3}}, 10, 4, {3, 3}, {2, 2}, {5, 5}},
        {"three lines", {{10, 1}, {10, 1}, {10, 1}}, 40, 10, {0, 0, 0}, {3.33, 3.33, 3.34}, {13.33, 13.33, 13.34}},
        // The buyer paid for two lines and the postage; the refunded line's price stays
        // in S, so the kept lines get no discount back and no remainder.
        {"three lines, one refunded", {{10, 1}, {20, 1}, {30, 1, false}}, 36, 6, {-5, -10}, {2, 2}, {7, 12}},
        {"refunded first line", {{30, 1, false}, {20, 1}}, 25, 5, {-12}, {2.5}, {10.5}},
    };
    for (const auto& c : cases) {
        std::vector<ShareLine> lines;
        for (const Line& l : c.lines) lines.push_back({l.price, l.quantity, l.kept});
        computeShares(lines, c.paid, c.postage);
        std::size_t k = 0;
        double sum = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (!lines[i].kept) continue;
            ASSERT_LT(k, c.discounts.size()) << c.name;
            EXPECT_NEAR(lines[i].discount, c.discounts[k], 1e-9) << c.name << " line " << i;
            EXPECT_NEAR(lines[i].postage, c.postages[k], 1e-9) << c.name << " line " << i;
            EXPECT_NEAR(lines[i].total, c.totals[k], 1e-9) << c.name << " line " << i;
            sum += lines[i].total;
            ++k;
        }
        EXPECT_EQ(k, c.discounts.size()) << c.name;
        if (k == lines.size()) {
            EXPECT_NEAR(sum, c.paid, 1e-9) << c.name;
        } else {
            EXPECT_LE(sum, c.paid) << c.name; // a refund never comes back as a discount
        }
    }
}

} // namespace

namespace {
TEST_F(Import, GoodsLibraryMatchesWholeTitlesOnly) {
    // A "_" or "%" in a title is no wildcard: "T_1" must not find the goods "TX1".
    h.sql("sysdatabase.mdb", "INSERT INTO houwu(货品名称,货品简称,货号,成本价) VALUES('TX1','WRONG','W',1),"
                             "('老款,T_1','RIGHT','R',2)");
    settings::IniFile(h.folderText() + "Ardessa.ini").writeBool("system", "kddhpjc", true);
    const std::string orders = write("o.csv", std::string(orderHeader) +
                                                  orderLine("G1", "g", "北京 北京市 朝阳区 建国路9号", "买家已付款", "0", "10", "T_1"));
    const std::string items = write("i.csv", std::string(itemHeader) + "G1,T_1,10,1,C9,,,,买家已付款\r\n");
    RunResult r = import(orders, items);
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(q("SELECT 货品简称, 货号, 成本价 FROM item"), std::vector<std::string>{"RIGHT|R|2"});
}
} // namespace
