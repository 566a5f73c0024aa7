#include "exportfile/exportfile.h"

#include "platform/text/text.h"
#include "samplegen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string samples = EXPORT_SAMPLES;

std::string sample(const char* name) { return samples + "/" + name; }

// A scratch folder of its own for each test.
class ExportFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("exportfile_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }
    fs::path dir_;
};

std::vector<std::string> rowTexts(const ExportFile& f, std::size_t row) {
    std::vector<std::string> v;
    for (std::size_t c = 0; c < f.headers().size(); ++c) v.emplace_back(f.cell(row, c));
    return v;
}

} // namespace

TEST(ExportFileSamples, OrderFileValuesStayAsWritten) {
    const ExportFile f = ExportFile::openOrderFile(sample("orders.csv"));
    ASSERT_EQ(f.rows(), 7u);
    // Headers are exact: the final blank is part of the name.
    EXPECT_TRUE(f.hasColumn("收货地址 "_gbk));
    EXPECT_FALSE(f.hasColumn("收货地址"_gbk));
    EXPECT_TRUE(f.hasColumn("宝贝标题 "_gbk));

    EXPECT_EQ(f.value(0, "订单编号"_gbk), "2567013345678901");
    EXPECT_EQ(f.value(5, "订单编号"_gbk), "9876543210987655"); // above 2^53: no double in between
    EXPECT_EQ(f.value(0, "宝贝标题 "_gbk), "纯棉T恤 男款 短袖,帆布鞋 低帮"_gbk);
    EXPECT_EQ(f.value(0, "联系电话 "_gbk), "'0571-88001234");
    EXPECT_EQ(f.value(4, "买家留言"_gbk), "周末送货,别打\"前台\"电话\r\n放门卫即可"_gbk);
    EXPECT_EQ(f.value(5, "收货地址 "_gbk), "上海 上海市 浦东新区 世纪大道1号B座? O'Neil大厦 (200120)"_gbk);
    EXPECT_EQ(f.value(5, "物流单号 "_gbk), "No: 1234567890");
    EXPECT_EQ(f.value(2, "订单付款时间 "_gbk), "");
    // The line break inside the quoted message: the row after it starts two lines later.
    EXPECT_EQ(f.lineNumber(4), 6u);
    EXPECT_EQ(f.lineNumber(5), 8u);

    EXPECT_DOUBLE_EQ(f.number(0, "买家实际支付金额"_gbk), 95.0);
    EXPECT_DOUBLE_EQ(f.number(0, "买家应付邮费"_gbk), 10.0);
    EXPECT_EQ(f.dateTime(0, "订单付款时间 "_gbk).text(), "2011-03-05 10:15:02");
    EXPECT_EQ(f.dateTime(4, "订单付款时间 "_gbk), text::DateTime{}); // empty: the zero date-time
    EXPECT_EQ(f.dateTime(4, "订单创建时间"_gbk).text(), "2011-03-06 08:30:00");
}

TEST(ExportFileSamples, ItemLinesByOrderNumber) {
    const ExportFile items = ExportFile::openItemFile(sample("items.csv"));
    const ExportFile bare = ExportFile::openItemFile(sample("items_nopackage.csv"));
    EXPECT_TRUE(items.hasColumn("套餐信息"_gbk));
    EXPECT_FALSE(bare.hasColumn("套餐信息"_gbk));
    EXPECT_THROW(bare.value(0, "套餐信息"_gbk), ExportValueError);

    EXPECT_EQ(items.orderLines("2567013345678901"), (std::vector<std::size_t>{0, 1}));
    EXPECT_EQ(items.orderLines("2567013345678904"), (std::vector<std::size_t>{4, 5}));
    EXPECT_EQ(items.orderLines(" 2567013345678902 "), (std::vector<std::size_t>{2}));
    EXPECT_EQ(items.orderLines("9876543210987655"), (std::vector<std::size_t>{7}));
    EXPECT_EQ(items.orderLines("9876543210987656"), (std::vector<std::size_t>{})); // its double neighbour
    EXPECT_TRUE(items.orderLines("256701334567890").empty());                    // no prefix match
    EXPECT_EQ(items.value(1, "套餐信息"_gbk), "夏季套餐"_gbk);
    EXPECT_DOUBLE_EQ(items.number(1, "价格"_gbk) * items.number(1, "购买数量"_gbk), 40.0);
    for (std::size_t r = 0; r < items.rows(); ++r) {
        EXPECT_EQ(items.value(r, "标题"_gbk), bare.value(r, "标题"_gbk));
        EXPECT_EQ(items.value(r, "商家编码"_gbk), bare.value(r, "商家编码"_gbk));
    }
    EXPECT_EQ(items.value(7, "商家编码"_gbk), "SJK'1");
}

TEST(ExportFileParse, CommaSeparatedRules) {
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> headers;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"line ends CR LF, LF and CR", "a,b\r\n1,2\n3,4\r5,6", {"a", "b"}, {{"1", "2"}, {"3", "4"}, {"5", "6"}}},
        {"quoted headers keep their blanks", "\"a \", b \r\n1,2\r\n", {"a ", " b "}, {{"1", "2"}}},
        {"doubled quotes and breaks inside quotes", "a,b\r\n\"x\"\"y\",\"1\r\n2,3\"\r\n",
         {"a", "b"}, {{"x\"y", "1\r\n2,3"}}},
        {"empty and quoted empty values", "a,b,c\r\n,\"\",\r\n", {"a", "b", "c"}, {{"", "", ""}}},
        {"a quote inside an unquoted value is a character", "a,b\r\n5\" screen,x\"y\r\n",
         {"a", "b"}, {{"5\" screen", "x\"y"}}},
        {"text after a closing quote is kept", "a\r\n\"ab\"cd\r\n", {"a"}, {{"abcd"}}},
        {"short rows read empty, extra values are dropped", "a,b,c\r\n1\r\n1,2,3,4,5\r\n",
         {"a", "b", "c"}, {{"1", "", ""}, {"1", "2", "3"}}},
        {"blank lines hold no row", "\r\na,b\r\n\r\n1,2\r\n\r\n\r\n", {"a", "b"}, {{"1", "2"}}},
        {"blanks are kept", "a,b\r\n 1 ,\t2\r\n", {"a", "b"}, {{" 1 ", "\t2"}}},
        {"header only", "a,b\r\n", {"a", "b"}, {}},
        {"GBK text", "名称,价格\r\n"_gbk + "\"毛衣,红色\",12.5\r\n"_gbk, {"名称"_gbk, "价格"_gbk},
         {{"毛衣,红色"_gbk, "12.5"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ExportFile f = ExportFile::parse(c.bytes);
        EXPECT_EQ(f.headers(), c.headers);
        ASSERT_EQ(f.rows(), c.rows.size());
        for (std::size_t r = 0; r < f.rows(); ++r) EXPECT_EQ(rowTexts(f, r), c.rows[r]);
    }
}

TEST(ExportFileParse, NoTableIsRefusedWithItsLine) {
    struct Case {
        const char* name;
        std::string bytes;
        const char* detail;
    } cases[] = {
        {"empty file", "", "empty"},
        {"only blank lines", "\r\n\r\n", "no line names the columns"},
        {"binary data", std::string("PK\x03\x04\x14\x00\x06\x00", 8), "line 1: binary data"},
        {"a NUL byte further down", std::string("a,b\r\n1,2\r\n3\0,4\r\n", 15), "line 3: binary data"},
        {"not GBK", "a,b\r\n1,2\r\n\x81 ,4\r\n", "line 3: not GBK text"},
        {"a lone lead byte at the end", "a,b\r\n1,\xB0", "line 2: not GBK text"},
        {"a quote never closed", "a,b\r\n1,2\r\n\"3,4\r\n5,6\r\n", "line 3: a quoted value that is never closed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            (void)ExportFile::parse(c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const ExportFileError& e) {
            const bool encoding = std::string(c.detail).find("not GBK") != std::string::npos;
            EXPECT_EQ(e.stage(), encoding ? ExportFileError::Encoding : ExportFileError::Query);
            EXPECT_NE(std::string(e.what()).find(c.detail), std::string::npos) << e.what();
        }
    }
}

TEST_F(ExportFileTest, OpeningFailuresGiveTheirMessages) {
    const std::string orderHeader = "订单编号,买家会员名,收货地址 \r\n"_gbk;
    const std::string itemHeader = "订单编号,标题,价格\r\n"_gbk;
    struct Case {
        const char* name;
        std::string path;
        ExportFileError::Stage stage;
        const std::string& orderMessage;
        const std::string& itemMessage;
    } cases[] = {
        {"no such folder", (dir_ / "gone" / "orders.csv").string(), ExportFileError::Connect,
         "不是有效的订单文件!"_gbk, "不是有效的订单文件!"_gbk},
        {"no such file", (dir_ / "orders.csv").string(), ExportFileError::Query, "连接订单文件出错！"_gbk,
         "不是有效的淘宝订单文件！"_gbk},
        {"a folder", dir_.string(), ExportFileError::Query, "连接订单文件出错！"_gbk, "不是有效的淘宝订单文件！"_gbk},
        {"empty file", write("empty.csv", ""), ExportFileError::Query, "连接订单文件出错！"_gbk,
         "不是有效的淘宝订单文件！"_gbk},
        {"unterminated quote", write("quote.csv", orderHeader + itemHeader + "\"1,2\r\n"), ExportFileError::Query,
         "连接订单文件出错！"_gbk, "不是有效的淘宝订单文件！"_gbk},
        // Not the generic open failure: the user is told to save the file as GBK.
        {"a UTF-8 file", write("utf8.csv", "订单编号,收货地址 \r\n1,浙江省\r\n"), ExportFileError::Encoding,
         ExportFile::notGbkMessage(), ExportFile::notGbkMessage()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool items : {false, true}) {
            try {
                (void)(items ? ExportFile::openItemFile(c.path) : ExportFile::openOrderFile(c.path));
                ADD_FAILURE() << "opened";
            } catch (const ExportFileError& e) {
                EXPECT_EQ(e.stage(), c.stage) << e.what();
                EXPECT_EQ(text::toUtf8(e.message()), text::toUtf8(items ? c.itemMessage : c.orderMessage));
            }
        }
    }
}

TEST_F(ExportFileTest, ProvingColumns) {
    auto stageAndMessage = [](auto open, const std::string& path) {
        try {
            (void)open(path);
        } catch (const ExportFileError& e) {
            return std::pair{e.stage(), text::toUtf8(e.message())};
        }
        return std::pair{ExportFileError::Stage(-1), std::string("opened")};
    };
    const std::string items = write("items.csv", "订单编号,标题\r\n1,毛衣\r\n"_gbk);
    const std::string orders = write("orders.csv", "订单编号,收货地址 \r\n1,浙江省\r\n"_gbk);
    const std::string noBlank = write("noblank.csv", "订单编号,收货地址,标题 \r\n1,浙江省,x\r\n"_gbk);
    const std::string noNumber = write("nonumber.csv", "订单号,标题\r\n1,毛衣\r\n"_gbk);

    EXPECT_NO_THROW((void)ExportFile::openOrderFile(orders));
    EXPECT_NO_THROW((void)ExportFile::openItemFile(items));
    // An item file is no order file and the other way round.
    EXPECT_EQ(stageAndMessage(ExportFile::openOrderFile, items),
              std::pair(ExportFileError::Column, std::string("不是有效的淘宝订单文件！")));
    EXPECT_EQ(stageAndMessage(ExportFile::openItemFile, orders),
              std::pair(ExportFileError::Column, std::string("不是有效的淘宝订单宝贝文件！")));
    // "收货地址" without its final blank, "标题 " with one: not the columns.
    EXPECT_EQ(stageAndMessage(ExportFile::openOrderFile, noBlank).first, ExportFileError::Column);
    EXPECT_EQ(stageAndMessage(ExportFile::openItemFile, noBlank).first, ExportFileError::Column);
    // The lines of an item file are selected by 订单编号: without it the file cannot be read.
    EXPECT_EQ(stageAndMessage(ExportFile::openItemFile, noNumber),
              std::pair(ExportFileError::Query, std::string("不是有效的淘宝订单文件！")));
}

TEST(ExportFileValues, TypedReadsSayHowABadValueReads) {
    const ExportFile f = ExportFile::parse(
        "价格,时间,名称\r\n12.50,2011-03-05 10:15:02,a\r\n,,b\r\n  ,2011/3/5 9:05,c\r\n"
        "abc,yesterday,d\r\n1,234,2011-13-01,e\r\n-3,2011-02-30,f\r\n"_gbk);
    const std::string price = "价格"_gbk, time = "时间"_gbk;
    EXPECT_DOUBLE_EQ(f.number(0, price), 12.5);
    EXPECT_DOUBLE_EQ(f.number(1, price), 0.0); // empty reads as 0
    EXPECT_DOUBLE_EQ(f.number(2, price), 0.0); // so do blanks
    EXPECT_DOUBLE_EQ(f.number(5, price), -3.0);
    EXPECT_EQ(f.dateTime(0, time).text(), "2011-03-05 10:15:02");
    EXPECT_EQ(f.dateTime(1, time), text::DateTime{});
    EXPECT_EQ(f.dateTime(2, time).text(), "2011-03-05 09:05:00");
    try {
        (void)f.number(3, price);
        ADD_FAILURE();
    } catch (const ExportValueError& e) {
        EXPECT_NE(std::string(e.what()).find("line 5"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("abc"), std::string::npos) << e.what();
    }
    EXPECT_THROW((void)f.dateTime(3, time), ExportValueError);
    EXPECT_THROW((void)f.dateTime(4, time), ExportValueError); // "1,234" split: 234 is no date
    EXPECT_THROW((void)f.dateTime(5, time), ExportValueError); // no such day
    EXPECT_THROW((void)f.value(0, "数量"_gbk), ExportValueError);
    EXPECT_THROW((void)f.number(0, "数量"_gbk), ExportValueError);
    EXPECT_EQ(f.cell(99, 0), "");
}

// How fast this is goes to bench/import; here only that the index finds every line.
TEST(ExportFileScale, TenThousandOrdersLoadAndIndexEveryLine) {
    const auto files = exportsamples::makeExportFiles(10000);
    ASSERT_EQ(files.itemLines, 15000u);
    const auto start = std::chrono::steady_clock::now();
    const ExportFile orders = ExportFile::parse(files.orders);
    const ExportFile items = ExportFile::parse(files.items);
    std::size_t found = 0;
    for (std::size_t r = 0; r < orders.rows(); ++r) found += items.orderLines(orders.value(r, "订单编号"_gbk)).size();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_EQ(orders.rows(), 10000u);
    EXPECT_EQ(items.rows(), 15000u);
    EXPECT_EQ(found, 15000u);
    EXPECT_EQ(orders.value(9, "订单编号"_gbk), exportsamples::orderNumber(9));
    std::printf("10000 orders, 15000 item lines: %lld ms\n", (long long)ms.count());
}
