// List files: import from comma-separated text and workbooks, export to a workbook that
// reads back in this reader and in an independent one.
#include "apps/sms/lists/listfile.h"
#include "apps/sms/lists/workbook.h"

#include "drivec.h"
#include "hostfixture.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace sms;
namespace fs = std::filesystem;

namespace {

// Tests lay list files in a folder of their own and pass them to the import by the path form the
// program uses, which paths::fromNative makes from the native one.
class ListFiles : public ::testing::Test {
protected:
    DriveC env;
    fs::path dir = env.root() / "lists";
    void SetUp() override { fs::create_directories(dir); }

    // The bytes go out unchanged, so the caller picks the encoding, with _gbk or without. The name
    // may contain folders, which are made first. The temporary stream closes at the end of its
    // statement, so the file is complete before its path is returned.
    std::string write(const std::string& name, const std::string& bytes) {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
        return paths::fromNative(p);
    }
    // Cell texts are given in UTF-8, although imported rows come back in GBK. The writer takes the
    // native path, while the returned path is in the program's form.
    std::string workbook(const std::string& name, const std::vector<xls::SheetData>& sheets) {
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        xls::writeWorkbook(p.string(), sheets);
        return paths::fromNative(p);
    }

    // Rows are gathered as the callback delivers them and are kept on failure too, so a test can
    // show that a failed import delivered none.
    struct Imported {
        ListOutcome outcome;
        std::vector<ListRow> rows;
    };
    Imported import(const std::string& path) {
        Imported r;
        r.outcome = importList(path, [&](const ListRow& row) { r.rows.push_back(row); });
        return r;
    }
};

// Messages and row texts are GBK, while plain literals here are UTF-8. Converting before the
// comparison also keeps failure output readable.
std::string u(const std::string& gbk) { return text::toUtf8(gbk); }

} // namespace

// Columns are found by their headings, not their positions: the unknown column 备注 is ignored, and
// the second file has its columns in reverse order. A quoted field keeps its comma.
TEST_F(ListFiles, CommaSeparatedListsWithAndWithoutSubject) {
    const auto withSubject = import(write("a.csv", "手机号,主题,短信内容,备注\r\n13800138000,发货,\"您好,包裹已发出\",x\r\n"
                                                   "013900139000,,第二条,\r\n"_gbk));
    ASSERT_TRUE(withSubject.outcome.ok);
    EXPECT_EQ(u(withSubject.outcome.message), "数据导入成功！");
    ASSERT_EQ(withSubject.rows.size(), 2u);
    EXPECT_EQ(withSubject.rows[0].numbers, "13800138000");
    EXPECT_EQ(u(withSubject.rows[0].subject), "发货");
    EXPECT_EQ(u(withSubject.rows[0].content), "您好,包裹已发出");
    EXPECT_EQ(withSubject.rows[1].numbers, "013900139000"); // text: the leading zero stays

    // The extension counts in capitals too, and bare line feeds end rows as well as CR LF does.
    // Without a subject column the import succeeds and leaves each subject empty.
    const auto noSubject = import(write("b.CSV", "短信内容,手机号\n内容一,111\n内容二,222\n"_gbk));
    ASSERT_TRUE(noSubject.outcome.ok);
    ASSERT_EQ(noSubject.rows.size(), 2u);
    EXPECT_EQ(noSubject.rows[1].numbers, "222");
    EXPECT_EQ(noSubject.rows[1].subject, "");
    EXPECT_EQ(u(noSubject.rows[1].content), "内容二");
}

// A missing heading gives the excel wording even for a csv file. A missing folder and a missing
// file differ by one character: 文件连接失败 for the folder, 文件表连接失败 for the file. The string with zero
// bytes is given its length, since a plain literal would end at the first zero.
TEST_F(ListFiles, FailuresNameWhatIsMissing) {
    struct Case {
        std::string path;
        const char* message;
    } cases[] = {
        {write("nonumbers.csv", "主题,短信内容\na,b\n"_gbk), "excel文件表中找不到手机号字段！"},
        {write("nocontent.csv", "手机号,主题\n1,b\n"_gbk), "excel文件表中找不到短信内容字段！"},
        {write("binary.csv", std::string("\xd0\xcf\x11\xe0\0\0\x01\x02", 8)), "csv文件表连接失败！"},
        {paths::fromNative(dir / "missing.csv"), "csv文件表连接失败！"},
        // A list saved as UTF-8 is named as such, not as a file that cannot be opened.
        {write("utf8.csv", "手机号,短信内容\n13800138000,您好\n"),
         "文件不是 GBK 编码的文本（可能是 UTF-8 等其他编码），不能读取。\r\n请把该文件另存为 GBK（ANSI）编码后再试。"},
        {paths::fromNative(dir / "nofolder" / "x.csv"), "csv文件连接失败！"},
        {write("binary.xls", std::string("PK\x03\x04") + " not a workbook"), "excel文件表连接失败！"},
        {write("text.xls", "手机号,短信内容\n1,2\n"_gbk), "excel文件表连接失败！"},
        {paths::fromNative(dir / "missing.xls"), "excel文件表连接失败！"},
        {workbook("nonumbers.xls", {{"Sheet1", {{"主题", "短信内容"}, {"a", "b"}}}}), "excel文件表中找不到手机号字段！"},
        {workbook("nocontent.xls", {{"Sheet1", {{"手机号"}, {"1"}}}}), "excel文件表中找不到短信内容字段！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto r = import(c.path);
        EXPECT_FALSE(r.outcome.ok);
        EXPECT_EQ(u(r.outcome.message), c.message);
        // A failed import must not have handed over rows before it noticed the failure.
        EXPECT_TRUE(r.rows.empty());
    }
}

TEST_F(ListFiles, AWorkbookThatBreaksTheReaderLeavesTheProgramStanding) {
    // This file makes the workbook library reach outside its buffers (a crafted file that
    // the sanitizer build stops); it is read in a child process, which alone pays for it.
    const auto r = import(paths::fromNative(fs::path(SUITE_FIXTURES) / "sms" / "breaks-reader.xls"));
    // Whether the read fails can depend on the build, so both outcomes are accepted. A failure has
    // to show the ordinary message for an unreadable workbook.
    if (!r.outcome.ok) {
        EXPECT_EQ(u(r.outcome.message), "excel文件表连接失败！");
    }
    // The reader still works afterwards.
    const auto good = import(workbook("good.xls", {{"Sheet1", {{"手机号", "短信内容"}, {"1", "2"}}}}));
    ASSERT_TRUE(good.outcome.ok);
    EXPECT_EQ(good.rows.size(), 1u);
}

// A sheet without any cells has no number heading either, yet it counts as an empty list and
// succeeds. The error for a missing heading is kept for sheets that have other headings.
TEST_F(ListFiles, EmptySheetsImportNothingAndSucceed) {
    for (const std::string& path : {workbook("empty.xls", {{"Sheet1", {}}}),
                                    workbook("header.xls", {{"Sheet1", {{"手机号", "短信内容"}}}}),
                                    write("header.csv", "手机号,短信内容\r\n"_gbk)}) {
        const auto r = import(path);
        EXPECT_TRUE(r.outcome.ok) << path;
        EXPECT_EQ(u(r.outcome.message), "数据导入成功！");
        EXPECT_TRUE(r.rows.empty());
    }
}

// The choice of reader looks for .csv anywhere in the path and in either case, not just at the
// end: old.csv.d/list.xls and x.Csv.d/list.xls both go to the text reader.
TEST_F(ListFiles, AFolderNamedCsvMakesTheFileCommaSeparated) {
    // A workbook in such a folder is read as text and is no table.
    const auto book = import(workbook("old.csv.d/list.xls", {{"Sheet1", {{"手机号", "短信内容"}, {"1", "2"}}}}));
    EXPECT_FALSE(book.outcome.ok);
    EXPECT_EQ(u(book.outcome.message), "csv文件表连接失败！");
    // Text in such a folder is read, whatever its own name says.
    const auto text = import(write("x.Csv.d/list.xls", "手机号,短信内容\n1,2\n"_gbk));
    ASSERT_TRUE(text.outcome.ok);
    ASSERT_EQ(text.rows.size(), 1u);
    EXPECT_EQ(text.rows[0].content, "2");
}

TEST_F(ListFiles, WorkbooksReadTheirFirstSheetByNameAndSkipEmptyRows) {
    // Data stands second in the file but comes first by name, ahead of Sheet2 and Zed. Taking the
    // first sheet by position would import the row "wrong". The empty row between 111 and 222
    // yields no entry, so two rows are expected.
    const std::string path = workbook(
        "multi.xls", {{"Sheet2", {{"手机号", "短信内容"}, {"wrong", "sheet"}}},
                      {"Data", {{"手机号", "主题", "短信内容"}, {"111", "甲", "一"}, {}, {"222", "", "二"}}},
                      {"Zed", {{"手机号", "短信内容"}, {"also", "wrong"}}}});
    const auto r = import(path);
    ASSERT_TRUE(r.outcome.ok);
    ASSERT_EQ(r.rows.size(), 2u);
    EXPECT_EQ(r.rows[0].numbers, "111");
    EXPECT_EQ(u(r.rows[0].subject), "甲");
    EXPECT_EQ(u(r.rows[1].content), "二");
    EXPECT_EQ(r.rows[1].subject, "");
}

namespace {

// The first three rows hold the awkward texts: two numbers in one field, a leading zero, a quote,
// a comma and a line break. The 400 that follow differ in their content, so sharing equal strings
// cannot shrink them. Together that makes 403 rows.
std::vector<ListRow> sample() {
    // Row by row: clang 14 fails on these literals inside a braced list of rows.
    std::vector<ListRow> rows;
    rows.push_back({"13800138000", "发货通知"_gbk, "您的包裹已由申通发出，单号 668812345678"_gbk});
    rows.push_back({"13800138000,13900139000", "", "两个号码"_gbk});
    rows.push_back({"01234567890", "引号\"和,逗号"_gbk, "第一行\r\n第二行"_gbk});
    // Enough text to spill the shared strings over several records.
    for (int i = 0; i < 400; ++i)
        rows.push_back({std::to_string(13000000000LL + i), "批量"_gbk, "内容"_gbk + std::to_string(i) + std::string(60, 'x')});
    return rows;
}

} // namespace

TEST_F(ListFiles, ExportedListsImportAsTheyWere) {
    const std::string path = paths::fromNative(dir / "out.xls");
    // The export has to replace a file that already has this name, even one that is no workbook.
    std::ofstream(dir / "out.xls") << "an older file";
    const auto rows = sample();
    const ListOutcome out = exportList(path, rows);
    ASSERT_TRUE(out.ok);
    EXPECT_EQ(u(out.message), "数据成功导出至Microsoft Excel!");

    const auto back = import(path);
    ASSERT_TRUE(back.outcome.ok) << u(back.outcome.message);
    ASSERT_EQ(back.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Both sides are GBK here, so the bytes are compared without conversion.
        EXPECT_EQ(back.rows[i].numbers, rows[i].numbers) << i;
        EXPECT_EQ(back.rows[i].subject, rows[i].subject) << i;
        EXPECT_EQ(back.rows[i].content, rows[i].content) << i;
    }
    // Only the workbook is left in the folder.
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"out.xls"});
}

TEST_F(ListFiles, ExportedWorkbooksReadInAnIndependentReader) {
    const fs::path file = dir / "check.xls";
    ASSERT_TRUE(exportList(paths::fromNative(file), sample()).ok);
    // The script prints the type and value of each cell. Row 0 holds the headings, rows 1 and 3
    // the first and third sample rows, and row 403 the last one. It needs python3 with the xlrd
    // module on the test machine.
    const fs::path script = dir / "read.py";
    std::ofstream(script) << "import sys, xlrd\n"
                             "b = xlrd.open_workbook(sys.argv[1])\n"
                             "s = b.sheet_by_index(0)\n"
                             "print(b.nsheets, s.nrows, s.ncols)\n"
                             "for r in (0, 1, 3, 403):\n"
                             "    print('|'.join('%d:%s' % (c.ctype, c.value) for c in s.row(r)))\n";
    const RunResult r = runCommand("/usr/bin/python3 " + script.string() + " " + file.string());
    ASSERT_EQ(r.code, 0) << r.out;
    // One sheet has 404 rows, the headings and 403 entries, in 3 columns. Type 1 is text in xlrd:
    // a phone number stored as a number would show type 2 and lose its leading zero. The last row
    // has i = 399, hence 13000000399.
    EXPECT_EQ(r.out, "1 404 3\n"
                     "1:手机号|1:主题|1:短信内容\n"
                     "1:13800138000|1:发货通知|1:您的包裹已由申通发出，单号 668812345678\n"
                     "1:01234567890|1:引号\"和,逗号|1:第一行\r\n第二行\n"
                     "1:13000000399|1:批量|1:内容399" + std::string(60, 'x') + "\n");
}

TEST_F(ListFiles, AFailedExportLeavesTheOldFile) {
    const fs::path file = dir / "keep.xls";
    std::ofstream(file) << "old";
    // An .xls sheet holds at most 65536 rows, so 70000 cannot fit and the export has to fail.
    std::vector<ListRow> tooMany(70000, ListRow{"1", "", "x"});
    const ListOutcome out = exportList(paths::fromNative(file), tooMany);
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(u(out.message), "不能正确操作Excel文件。可能是该文件已被其他程序打开,或系统错误!");
    EXPECT_EQ(paths::readFile(paths::fromNative(file)), "old");
    // One entry in the folder means that the failed export left no partial or temporary file
    // beside the old one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    // An empty list does not make the export succeed early: the missing folder is still reported
    // as a failure.
    EXPECT_FALSE(exportList(paths::fromNative(dir / "nofolder" / "x.xls"), {}).ok);
}
