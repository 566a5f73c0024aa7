// The wizard through the real export, loaded by the host stand-in and driven offscreen.
#include "wizardrun.h"

#include "platform/settings/inifile.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

const std::string fixtures = std::string(SUITE_FIXTURES) + "/exports/";

// Copies the host program into the fixture's folder once; each run then starts it as a new
// process. It keeps only a reference, so the fixture must outlive it.
struct Wizard {
    HostFixture& h;
    explicit Wizard(HostFixture& host) : h(host) { installHost(h); }
    RunResult run(const std::string& script) { return runWizard(h, script); }
};

// Looks for the text anywhere in the whole output, so an expected line may be just a beginning,
// and a match doesn't tell which dump printed it.
bool has(const RunResult& r, const std::string& line) { return r.out.find(line) != std::string::npos; }

// Walks through all three pages in one process. Settings go into the ini file before the start and
// are read back after the end.
TEST(Wizard, PagesButtonsOptionsAndFinish) {
    HostFixture h;
    settings::IniFile ini(h.folderText() + "Ardessa.ini");
    ini.writeString("system", "report", "圆通快递,申通快递,顺丰速运"_gbk); // no comma after the last name
    ini.writeString("system", "kdlx", "申通快递"_gbk);
    ini.writeString("system", "shopid", "别的店"_gbk);
    Wizard w(h);
    // The spaces around 完成(&F) in the waittext line, the one at its end included, belong to the
    // script; an editor that strips trailing spaces would change what is waited for.
    RunResult r = w.run(R"(wait edit1
dump BitBtn1 BitBtn2 BitBtn3 Notebook1 Label15
set edit1 )" + fixtures + R"(orders.csv
dump BitBtn1 Edit3 CheckBox8 CheckBox1 GroupBox2
set edit2 )" + fixtures + R"(items.csv
dump CheckBox8
click BitBtn1
wait ComboBox2
dump Notebook1 BitBtn2 BitBtn1 ComboBox2 ComboBox3 CheckBox1 CheckBox2 CheckBox3
check CheckBox3 1
set Edit4 张三
click BitBtn1
waittext BitBtn1  完成(&F) 
dump Notebook1 BitBtn3 Label8 Label9
click BitBtn1
)");
    // Stops at a bad exit code, as the checks below would then only repeat the same failure.
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_TRUE(has(r, "widget BitBtn1 QPushButton shown=1 enabled=0 text=\" 下一步(&N) > \"")) << r.out;
    EXPECT_TRUE(has(r, "widget BitBtn2 QPushButton shown=0")) << r.out;
    EXPECT_TRUE(has(r, "widget Notebook1 QStackedWidget shown=1 enabled=1 page=p1")) << r.out;
    EXPECT_TRUE(has(r, "widget Label15 QLabel shown=1 enabled=1 text=\"P11.8\"")) << r.out;
    // Edit3 takes the file name without folder and extension: orders.csv gives orders.
    EXPECT_TRUE(has(r, "widget Edit3 QLineEdit shown=1 enabled=1 text=\"orders\"")) << r.out;
    // CheckBox8 is dumped twice: disabled while only the order file is set, enabled once the item
    // file is there too.
    EXPECT_TRUE(has(r, "widget CheckBox8 QCheckBox shown=1 enabled=0")) << r.out;
    EXPECT_TRUE(has(r, "widget CheckBox8 QCheckBox shown=1 enabled=1")) << r.out;
    EXPECT_TRUE(has(r, "page=p2")) << r.out;
    EXPECT_TRUE(has(r, "widget BitBtn2 QPushButton shown=1 enabled=1")) << r.out;
    // Only names followed by a comma are listed, so 顺丰速运 at the end of the report setting is
    // missing. Index 1 is the 申通快递 stored in kdlx.
    EXPECT_TRUE(has(r, "widget ComboBox2 QComboBox shown=1 enabled=1 index=1 text=\"申通快递\" items=\"圆通快递|申通快递\""))
        << r.out;
    // A stored shop that isn't among the listed ones still shows as the text of the box.
    EXPECT_TRUE(has(r, "text=\"别的店\" items=\"主店|分店\"")) << r.out;
    EXPECT_TRUE(has(r, "widget CheckBox3 QCheckBox shown=1 enabled=1 text=\"货品描述\" checked=0")) << r.out;
    EXPECT_TRUE(has(r, "page=p3")) << r.out;
    EXPECT_TRUE(has(r, "widget BitBtn3 QPushButton shown=1 enabled=0")) << r.out;
    EXPECT_TRUE(has(r, "result 1")) << r.out;
    // The default is an empty string, so a key missing from the file fails the comparison.
    EXPECT_EQ(ini.readString("system", "nj_hpbz", ""), "1");
    EXPECT_EQ(ini.readString("system", "fhl", ""), "张三"_gbk);
    EXPECT_EQ(ini.readString("system", "kdlx", ""), "申通快递"_gbk);
    EXPECT_EQ(ini.readString("system", "kddhpjc", ""), "0");
}

// The result tells how the wizard ended: 0 when it is left unfinished, 2 when an upgrade is
// accepted before a run, and 1 after a finished run, even if an upgrade is accepted then. After
// the answer no, the script waits for edit1 again, so the window has to survive the first
// question.
TEST(Wizard, QuestionsAndResults) {
    struct Case {
        const char* name;
        std::string script;
        std::vector<std::string> expected;
    } cases[] = {
        {"cancel answered no, then yes",
         "wait edit1\nclick BitBtn3\nanswer no\nwait edit1\nclick BitBtn3\nanswer yes\n",
         {"message caption=\"Dorrit软件提示\" text=\"此次操作没有完成，确定要退出吗?\"", "result 0"}},
        {"close box on the second page",
         "wait edit1\nset edit1 " + fixtures + "orders.csv\nclick BitBtn1\nwait ComboBox2\nclose\nanswer yes\n",
         {"result 0"}},
        {"order file chosen in the file dialog",
         "wait edit1Button\nclick edit1Button\nchoose " + fixtures + "orders.csv\nwaitenabled BitBtn1\ndump edit1 Edit3\n"
         "click BitBtn3\nanswer yes\n",
         {"widget edit1 QLineEdit shown=1 enabled=1 text=\"" + fixtures + "orders.csv\"", "text=\"orders\"", "result 0"}},
        {"upgrade asked before a run", "wait Label18\nclick Label18\nanswer yes\n",
         {"message caption=\"Dorrit软件提示\" text=\"升级将自动退出该模块，确定要退出吗?\"", "result 2"}},
        {"upgrade after a finished run",
         "wait edit1\nset edit1 " + fixtures + "orders.csv\nclick BitBtn1\nwait ComboBox2\nclick BitBtn1\n"
         "waittext BitBtn1  完成(&F) \nclick Label10\nanswer yes\n",
         {"result 1"}},
    };
    // A new fixture for each case keeps settings and imported rows of one run away from the next.
    for (const auto& c : cases) {
        HostFixture h;
        Wizard w(h);
        RunResult r = w.run(c.script);
        EXPECT_EQ(r.code, 0) << c.name << "\n" << r.out;
        for (const auto& e : c.expected) EXPECT_TRUE(has(r, e)) << c.name << ": " << e << "\n" << r.out;
    }
}

// The script only cancels the wizard, so the formats have to be set without any import. Starting
// from yyyy/M/d shows that an existing value is replaced.
TEST(Wizard, RegionalDateFormatIsSetWhenTheKeyExists) {
    HostFixture h;
    settings::Registry reg;
    ASSERT_TRUE(reg.openKey("Control Panel\\International", true));
    reg.writeString("sShortDate", "yyyy/M/d");
    Wizard w(h);
    RunResult r = w.run("wait edit1\nclick BitBtn3\nanswer yes\n");
    ASSERT_EQ(r.code, 0) << r.out;
    // A second object opens the key after the run, so the values are looked up anew and not
    // through the one that wrote them.
    settings::Registry after;
    ASSERT_TRUE(after.openKey("Control Panel\\International", false));
    EXPECT_EQ(after.readString("sShortDate"), "yyyy-MM-dd");
    EXPECT_EQ(after.readString("sDate"), "-");
    EXPECT_EQ(after.readString("sTimeFormat"), "H:mm:ss");
    EXPECT_EQ(after.readString("sTime"), ":");
}

// In each block the script answers a message before it waits for edit1: the fault is reported
// first, and the wizard still opens and can be cancelled.
TEST(Wizard, BadHostFoldersGiveAClearMessageAndChangeNoFile) {
    {
        // SQLite by default creates a missing database when it opens one, so the last check makes
        // sure that no empty file has appeared.
        HostFixture h;
        std::filesystem::remove(h.file("mydatabase.mdb"));
        Wizard w(h);
        RunResult r = w.run("answer ok\nwait edit1\nclick BitBtn3\nanswer yes\n");
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_TRUE(has(r, "mydatabase.mdb")) << r.out;
        EXPECT_TRUE(has(r, "result 0")) << r.out;
        EXPECT_FALSE(std::filesystem::exists(h.file("mydatabase.mdb")));
    }
    {
        HostFixture h;
        // 3000 letters z have no SQLite header, so the file exists but can't be read as a
        // database. Its size must be the same afterwards.
        std::ofstream(h.file("mydatabase.mdb"), std::ios::trunc) << std::string(3000, 'z');
        auto before = std::filesystem::file_size(h.file("mydatabase.mdb"));
        Wizard w(h);
        RunResult r = w.run("answer ok\nwait edit1\nclick BitBtn3\nanswer yes\n");
        EXPECT_TRUE(has(r, "mydatabase.mdb")) << r.out;
        EXPECT_EQ(std::filesystem::file_size(h.file("mydatabase.mdb")), before);
    }
    {
        // A settings "file" that cannot be read.
        HostFixture h;
        std::filesystem::remove(h.file("Ardessa.ini"));
        // The file has to be removed first, since a directory can't be created over it. The last
        // check shows that the wizard didn't put a file in its place.
        std::filesystem::create_directory(h.file("Ardessa.ini"));
        Wizard w(h);
        RunResult r = w.run("answer ok\nwait edit1\nclick BitBtn3\nanswer yes\n");
        EXPECT_TRUE(has(r, "Ardessa.ini")) << r.out;
        EXPECT_TRUE(has(r, "result 0")) << r.out;
        EXPECT_TRUE(std::filesystem::is_directory(h.file("Ardessa.ini")));
    }
}

} // namespace
