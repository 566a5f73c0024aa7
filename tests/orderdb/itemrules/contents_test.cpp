// The texts the order row is rebuilt from, driven without a database.
#include "orderdb/itemrules.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <unistd.h>

namespace {

using orderdb::ContentsSettings;
using orderdb::ItemLine;

// Checks the text functions behind an order row by feeding them hand-made item lines and comparing
// whole results. The helper builds a line whose full name equals its short name, and the tests
// pass such lines with a settings object to summariseLines or goodsLabel, varying a few settings
// or fields per case. Chinese literals are converted to GBK, so comparisons are byte for byte in
// that encoding. Only the settings test creates files, in a folder of its own; the tests share no
// state and can run in any order.
ItemLine line(const std::string& shortName, double qty, const std::string& unit, const std::string& description) {
    ItemLine l;
    l.shortName = shortName;
    l.name = shortName;
    l.quantity = qty;
    l.unit = unit;
    l.description = description;
    return l;
}

TEST(ContentsText, SwitchesSeparatorsAndRemovedTexts) {
    // Both descriptions start with a label, 颜色: or 尺码:, that the default removal list takes out,
    // so 颜色:红 shows as 红. Cases that replace or clear the list bring the labels back.
    const std::vector<ItemLine> two = {line("A", 2, "件"_gbk, "颜色:红"_gbk), line("B", 1, "双"_gbk, "尺码:L"_gbk)};
    struct Case {
        const char* what;
        std::function<void(ContentsSettings&)> change;
        // The quantity is bracketed only beside a label or description: 2件 alone, but A(2件) with
        // the label. Removal reaches the unit as well as the description: with 件 in the list,
        // A(2件) becomes A(2).
        std::string contents;
    } cases[] = {
        {"defaults", [](ContentsSettings&) {}, "A(2件) 红，B(1双) L\r\n"_gbk},
        {"no description", [](ContentsSettings& s) { s.showDescription = false; }, "A(2件)，B(1双)\r\n"_gbk},
        {"line break", [](ContentsSettings& s) { s.separator = "\r"; }, "A(2件) 红\r\nB(1双) L\r\n"_gbk},
        {"blank", [](ContentsSettings& s) { s.separator = " "; }, "A(2件) 红 B(1双) L\r\n"_gbk},
        {"label only", [](ContentsSettings& s) { s.showQuantity = s.showDescription = false; }, "A，B\r\n"_gbk},
        {"label and description", [](ContentsSettings& s) { s.showQuantity = false; }, "A 红，B L\r\n"_gbk},
        {"quantity only", [](ContentsSettings& s) { s.showLabel = s.showDescription = false; },
         "2件，1双\r\n"_gbk},
        {"quantity and description", [](ContentsSettings& s) { s.showLabel = false; },
         "(2件) 红，(1双) L\r\n"_gbk},
        {"description only", [](ContentsSettings& s) { s.showLabel = s.showQuantity = false; }, "红，L\r\n"_gbk},
        {"nothing shown", [](ContentsSettings& s) { s.showLabel = s.showQuantity = s.showDescription = false; }, ""},
        {"one entry with a comma", [](ContentsSettings& s) { s.removed = "颜色:,"_gbk; },
         "A(2件) 红，B(1双) 尺码:L\r\n"_gbk},
        {"empty entry deletes nothing", [](ContentsSettings& s) { s.removed = "颜色:,,件"_gbk; },
         "A(2) 红，B(1双) 尺码:L\r\n"_gbk},
        {"a single text without a comma", [](ContentsSettings& s) { s.removed = "红"_gbk; },
         "A(2件) 颜色:，B(1双) 尺码:L\r\n"_gbk},
        {"nothing removed", [](ContentsSettings& s) { s.removed.clear(); }, "A(2件) 颜色:红，B(1双) 尺码:L\r\n"_gbk},
    };
    for (const auto& c : cases) {
        // Fresh defaults for each case, so a change cannot carry over into the next one.
        ContentsSettings s;
        c.change(s);
        EXPECT_EQ(orderdb::summariseLines(two, s).contents, c.contents) << c.what;
    }
    // A fractional quantity in its shortest form; a line break inside a description.
    EXPECT_EQ(orderdb::summariseLines({line("C", 1.5, "kg", "x\ny")}, ContentsSettings{}).contents, "C(1.5kg) x\r\ny\r\n");
}

TEST(ContentsText, Labels) {
    // The blanks around A must be trimmed from a built label, while those in the full name must
    // survive, because that name is returned as stored when all three switches are off.
    ItemLine l = line(" A ", 1, "", "");
    l.name = " Full name ";
    struct Case {
        const char* what;
        std::string articleNo, model;
        bool jc, hh, gg;
        // With its switch off, the short name still steps in if the line has neither article
        // number nor model. A stored H01 prevents this even when its own switch is off, and the
        // label is then empty.
        std::string label;
    } cases[] = {
        {"short name alone", "", "", true, true, true, "A"},
        {"all three", " H01 ", "S1", true, true, true, "A H01 S1"},
        {"article number without short name", "H01", "", false, true, true, "H01"},
        {"neither: the short name", "", "", false, true, true, "A"},
        {"model switched off", "H01", "S1", true, true, false, "A H01"},
        {"article number present but off", "H01", "", false, false, true, ""},
        {"all off: the full name untrimmed", "H01", "S1", false, false, false, " Full name "},
    };
    for (const auto& c : cases) {
        ContentsSettings s;
        s.shortName = c.jc;
        s.articleNumber = c.hh;
        s.model = c.gg;
        // The same line serves all cases, so both fields are assigned each time, blanks included.
        l.articleNo = c.articleNo;
        l.model = c.model;
        EXPECT_EQ(orderdb::goodsLabel(l, s), c.label) << c.what;
    }
    ContentsSettings s;
    // These texts go directly around the article number and replace the default blank before it,
    // which is why no space is left between A and the bracket.
    s.articleBefore = "[";
    s.articleAfter = "]";
    l.articleNo = "H01";
    l.model = "";
    EXPECT_EQ(orderdb::goodsLabel(l, s), "A[H01]");
}

TEST(ContentsText, SettingsAsTheHostWritesThem) {
    // The process id in the folder name keeps test runs in parallel from sharing an ini file.
    auto dir = std::filesystem::temp_directory_path() / ("itemrules_ini_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::string file = (dir / "h.ini").string();
    settings::IniFile ini(file);
    // Nothing has been written yet, so these two checks pin the defaults for absent keys.
    EXPECT_EQ(ContentsSettings::read(ini).separator, "，"_gbk);
    EXPECT_EQ(ContentsSettings::read(ini).articleBefore, " ");
    // The separator is stored as a word: 换行 is read as a carriage return and 空格 as a blank.
    ini.writeString("system", "nj_hpfgf", "换行"_gbk);
    // The word is replaced wherever it occurs, so 空格[空格 gives a bracket with a blank on each side.
    ini.writeString("system", "hh_qfh", "空格[空格"_gbk);
    ini.writeString("system", "jc", "2"); // read as an integer: non-zero is on
    ini.writeString("system", "nj_hpbz", "0");
    ContentsSettings s = ContentsSettings::read(ini);
    EXPECT_EQ(s.separator, "\r");
    EXPECT_EQ(s.articleBefore, " [ ");
    EXPECT_TRUE(s.shortName);
    EXPECT_FALSE(s.showDescription);
    ini.writeString("system", "nj_hpfgf", "空格"_gbk);
    EXPECT_EQ(ContentsSettings::read(ini).separator, " ");
    std::filesystem::remove_all(dir);
}

TEST(ContentsText, LinesText) {
    EXPECT_EQ(orderdb::linesText(""), "");
    EXPECT_EQ(orderdb::linesText("a"), "a\r\n");
    EXPECT_EQ(orderdb::linesText("a\r\n"), "a\r\n");
    EXPECT_EQ(orderdb::linesText("a\rb\nc\r\nd"), "a\r\nb\r\nc\r\nd\r\n");
    // LF followed by CR is not a CRLF pair: it counts as two breaks and leaves an empty line
    // between a and b.
    EXPECT_EQ(orderdb::linesText("a\n\rb"), "a\r\n\r\nb\r\n");
}

TEST(OrderSummary, RemarksSumsAndOrderNumbers) {
    ItemLine a = line("A", 2, "", ""), b = line("B", 1, "", "");
    a.remark = "x";
    b.remark = "y";
    // Weight is per piece and is multiplied by the quantity: 2 × 0.5 + 1 × 2 = 3. Totals are
    // summed as they stand: 20 + 10.5 = 30.5.
    a.weight = 0.5;
    b.weight = 2;
    a.total = 20;
    b.total = 10.5;
    a.postage = 5;
    a.buyerPostage = 6;
    b.discount = 1.5;
    auto r = orderdb::summariseLines({a, b}, ContentsSettings{});
    EXPECT_EQ(r.remarks, "x，y\r\n"_gbk);
    EXPECT_DOUBLE_EQ(r.quantity, 3);
    EXPECT_DOUBLE_EQ(r.weight, 3);
    EXPECT_DOUBLE_EQ(r.total, 30.5);
    EXPECT_DOUBLE_EQ(r.postage, 5);
    EXPECT_DOUBLE_EQ(r.buyerPostage, 6);
    EXPECT_DOUBLE_EQ(r.discount, 1.5);
    // Without any remark the result is empty, not a lone line break.
    EXPECT_EQ(orderdb::summariseLines({line("A", 1, "", "")}, ContentsSettings{}).remarks, "");

    struct Case {
        std::vector<std::string> numbers;
        // The suffix from the dash on is cut, repeats are dropped and each entry ends in a comma.
        // Numbers are compared as whole entries, since a substring search would lose 12 after 123.
        std::string list;
    } cases[] = {
        {{"123-1", "123-2", "456"}, "123,456,"},
        {{"123", "12"}, "123,12,"},   // "12" is not listed in "123"
        {{"12-1", "123-1"}, "12,123,"},
        {{"123", "123-1", "123"}, "123,"},
        {{"5-1", "45"}, "5,45,"},
        {{"", ""}, ""},
    };
    for (const auto& c : cases) {
        std::vector<ItemLine> lines;
        for (const auto& n : c.numbers) {
            lines.push_back(line("A", 1, "", ""));
            lines.back().orderNo = n;
        }
        EXPECT_EQ(orderdb::summariseLines(lines, ContentsSettings{}).orderNumbers, c.list) << c.list;
    }
}

TEST(GoodsDescription, ColourSizeAndPackage) {
    struct Case {
        std::string description;
        // An empty optional means the part was not found. Full-width and ordinary colons both
        // introduce a value, blanks after the colon are skipped, and the value ends at a semicolon
        // or the next blank: "颜色: 红 蓝" gives 红.
        std::optional<std::string> colour, size, package;
    } cases[] = {
        {"颜色分类：黑色;尺码：XL"_gbk, "黑色"_gbk, "XL", std::nullopt},
        {"颜色分类:白色 尺寸:M"_gbk, "白色"_gbk, "M", std::nullopt},
        {"规格:大号"_gbk, std::nullopt, "大号"_gbk, std::nullopt},
        {"女装尺码：165/88A"_gbk, std::nullopt, "165/88A", std::nullopt},
        {"身高/年龄: 110cm"_gbk, std::nullopt, "110cm", std::nullopt},
        {"套餐：礼盒A"_gbk, std::nullopt, std::nullopt, "礼盒A"_gbk},
        {"颜色: 红 蓝"_gbk, "红"_gbk, std::nullopt, std::nullopt},
        {"纯棉 长袖"_gbk, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        auto p = orderdb::readGoodsDescription(c.description);
        EXPECT_EQ(p.colour, c.colour) << text::toUtf8(c.description);
        EXPECT_EQ(p.size, c.size) << text::toUtf8(c.description);
        EXPECT_EQ(p.package, c.package) << text::toUtf8(c.description);
        // Reading the parts does not take them out of the description.
        EXPECT_EQ(p.description, c.description);
    }
    // This phrase is replaced by a single blank, colon included, hence the leading space in the
    // expected text.
    auto p = orderdb::readGoodsDescription("买的多，便宜多（请填写×n件的总价）:3件装"_gbk);
    EXPECT_EQ(p.description, " 3件装"_gbk);
}

TEST(PictureFileName, LastPartOfTheAddress) {
    EXPECT_EQ(orderdb::pictureFileName("http://img.example/a/b/p1.jpg"), "p1.jpg");
    // Both kinds of slash separate parts, even mixed in one path.
    EXPECT_EQ(orderdb::pictureFileName("pics\\x/p2.gif"), "p2.gif");
    EXPECT_EQ(orderdb::pictureFileName("p3.png"), "p3.png");
    // The second byte of 籠 is the byte of "\": it does not cut the name.
    EXPECT_EQ(orderdb::pictureFileName("http://img.example/籠.jpg"_gbk), "籠.jpg"_gbk);
}

} // namespace
