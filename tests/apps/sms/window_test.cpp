// The SMS client's windows offscreen: the start-up, the intake of handed-over packets,
// the commands' refusals, the dialogs, and the whole way from a handed-over packet
// through the real gateway libraries to the fake gateway service and the history.
#include "apps/sms/dialogs.h"
#include "apps/sms/embedded.h"
#include "apps/sms/msg.h"

#include "drivec.h"
#include "gateways/gatewayhttp.h"
#include "gateways/service.h"
#include "hostfixture.h"

#include "orderdb/rules/scramble.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/copydata.h"
#include "platform/win/launcher.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDeadlineTimer>
#include <QLabel>
#include <QSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdlib.h>
#include <sys/stat.h>

using namespace sms;
namespace fs = std::filesystem;

namespace {

// Converts the program's GBK texts to UTF-8, so they compare with plain literals and print
// readably when a check fails.
std::string u(const std::string& gbk) { return text::toUtf8(gbk); }

class Scripted : public GatewayPort {
public:
    // The answer stays in force until a test changes it, unlike a script that is used up, so
    // start-up, dialog and timer can all ask without being counted.
    std::string balanceText = "120条"_gbk;
    bool isBalance = true;
    std::vector<std::string> sent;
    GatewayResult balance(const std::string&, const std::string&, const std::string&) override {
        // With isBalance false both flags drop, which stands for a reply that arrived but could
        // not be read as a balance.
        return {balanceText, isBalance, isBalance};
    }
    std::string send(const Login&, const std::string& numbers, const std::string&) override {
        sent.push_back(numbers);
        return sentText();
    }
    std::string changePassword(const Login&, const std::string&, const std::string&) override { return sentText(); }
};

class Window : public ::testing::Test {
protected:
    // Declared first because dir below is computed from env.root() while the fixture is being
    // built.
    DriveC env;
    fs::path dir = env.root() / "parlen";
    std::string folder;
    Scripted gateway;
    // Time stands still until a test calls advance, so with a scripted gateway the sending happens
    // exactly where the test asks for it.
    win::ManualClock clock;

    void SetUp() override {
        // Has to come before any window is built, as Qt widgets need an existing application
        // object.
        win::ensureApplication();
        win::setDefaultCaption("软件提示"_gbk);
        fs::create_directories(dir);
        fs::create_directories(env.drive() / "windows");
        folder = paths::fromNative(dir) + "/";
        // Socket paths are short: the windows' folder cannot lie in the test's folder.
        char run[] = "/tmp/smsrunXXXXXX";
        // mkdtemp replaces the X characters in the array itself, so run holds the finished path
        // afterwards and must be a writable array rather than a pointer to a literal.
        ASSERT_NE(::mkdtemp(run), nullptr);
        runtime = run;
        env.set("DORRIT_RUNTIME_DIR", runtime.string());
        // Keeps whatever is looked up through the user's configuration folder inside the test's
        // own tree.
        env.set("XDG_CONFIG_HOME", (env.root() / "config").string());
        // The key has to be in place before remember() runs, since that scrambles the password
        // with it.
        settings::IniFile(paths::fromNative(env.suiteSettings())).writeString("suite", "scramblingKey", "k3y");
        win::recordLaunches(true);
        win::scriptAnswers({});
        // Drops boxes left by an earlier test, so shown() begins empty and whole lists can be
        // compared.
        win::clearShownMessages();
    }
    // Undoes what outlives the fixture object: the message script, the recording of launches and
    // the library folder. The runtime folder lies outside the test's root and is removed here; the
    // error_code overload keeps a failed removal from throwing.
    void TearDown() override {
        win::endScript();
        win::recordLaunches(false);
        setLibraryFolder(paths::programFolder());
        std::error_code ec;
        fs::remove_all(runtime, ec);
    }
    fs::path runtime;

    // A remembered account that logs in by itself at start.
    void remember(const std::string& gateway, const std::string& account, const std::string& password) {
        // Start-up follows a chain: the shared file names the default gateway, the file named by
        // getwgywm(gateway) lists its accounts and the default one, and the account's own section
        // holds the password.
        settings::IniFile("c:\\windows\\tessaly.ini").writeString("system", "defaultzhlx", gateway);
        settings::IniFile f("c:\\windows\\" + getwgywm(gateway) + ".ini");
        // The account list ends each name with a comma, so a single account is stored as "acc,".
        f.writeString("system", "sjzh", account + ",");
        f.writeString("system", "defaultsjname", account);
        // The password is stored scrambled, with the key that SetUp wrote. The two flags after it
        // say that it is remembered and that the login runs without the dialog.
        f.writeString(account, "sjmm", orderdb::EncrypKey(password, settings::scramblingKey()));
        f.writeBool(account, "bcsjmm", true);
        f.writeBool(account, "autosjlogin", true);
    }
    // Builds the window but does not start it; a test calls FormCreate itself and checks its
    // result. Without a gateway the options carry no clock either, so the form then works with the
    // real libraries and real time.
    std::unique_ptr<TmsgForm> form(GatewayPort* g, std::vector<EmbeddedFile> libs = {}) {
        TmsgForm::Options o;
        o.folder = folder;
        o.gateway = g;
        o.clock = g ? &clock : nullptr;
        o.libraries = std::move(libs);
        return std::make_unique<TmsgForm>(std::move(o));
    }
    // Returns the boxes since the last clearing, oldest first. Tests compare the whole list, so an
    // unexpected extra box fails them too.
    std::vector<std::string> shown() const {
        std::vector<std::string> out;
        for (const auto& m : win::shownMessages()) out.push_back(u(m.text));
        return out;
    }
};

using V = std::vector<std::string>;

std::string fromQtStatus(TmsgForm* w, int panel) { return win::fromQt(w->statusText(panel)); }

// Runs act on the login dialog once it is the modal window.
void onLoginDialog(std::function<void(TloginForm*)> act) {
    // The dialog is modal and blocks the code that opens it, so the action must be planted
    // beforehand: call this before FormCreate or switchAccountClick. The timer then fires inside
    // the dialog's own event loop.
    auto* poll = new QTimer;
    // Both captures are by value, because this function has returned by the time the timer fires.
    QObject::connect(poll, &QTimer::timeout, [poll, act] {
        auto* dlg = qobject_cast<TloginForm*>(QApplication::activeModalWidget());
        // Nothing modal yet, or another kind of window: the timer simply tries again 10 ms later.
        if (!dlg) return;
        // Stopped before act runs, since a click in it can start another event loop, in which the
        // timer would fire again and act a second time. The timer is in the middle of its own
        // signal, so it is deleted later rather than here.
        poll->stop();
        poll->deleteLater();
        act(dlg);
    });
    poll->start(10);
}

// Runs the event loop until done() or about 20 seconds of loop time have passed.
bool spinUntil(const std::function<bool()>& done) {
    QDeadlineTimer deadline(20000);
    // The condition is asked before any event is handled, so one that already holds returns true
    // at once. A false result means the time ran out, which callers turn into a test failure
    // through ASSERT_TRUE.
    while (!done()) {
        if (deadline.hasExpired()) return false;
        // Each round handles events for at most 20 ms and then asks done() again, which keeps the
        // window, its timers and its sockets working while the test waits.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

} // namespace

TEST_F(Window, StartUpLogsTheRememberedAccountInAndTakesTheCaptionLast) {
    remember(gatewayOne(), "acc", "secret");
    // The value becomes the interval of the sending timer in milliseconds, which is why advancing
    // the clock by 50 further down is enough for one tick.
    settings::IniFile(folder + "parlen.ini").writeString("system", "fspl", "50");
    // The contents are dummies of one or two bytes. The scripted gateway does the sending, so the
    // files only have to be written into the program's folder.
    const std::vector<EmbeddedFile> libs = {{"winsms", "W"}, {"ldwgsdk", "L1"}, {"ldsdk", "L2"}};
    auto w = form(&gateway, libs);
    ASSERT_TRUE(w->FormCreate()) << ::testing::PrintToString(shown());
    EXPECT_TRUE(fs::exists(dir / "parlen.mdb"));
    EXPECT_TRUE(fs::exists(dir / gatewayLibraryFile("winsms")));
    EXPECT_EQ(win::recordedLaunches().size(), 2u); // the two automation clients
    EXPECT_EQ(u(fromQtStatus(w.get(), 0)), "acc");
    EXPECT_EQ(u(fromQtStatus(w.get(), 1)), "帐户余额：120条");
    EXPECT_EQ(u(fromQtStatus(w.get(), 2)), "服务器一");
    EXPECT_EQ(w->client().timer().interval(), 50);
    EXPECT_EQ(u(win::fromQt(w->switchCaption())), "自动伺服中");
    // The caption is what other programs address their packets to. Taking it last means that
    // nothing can be handed over before the window is ready to queue it.
    EXPECT_EQ(w->copyDataCaption(), smsClientCaption());
    EXPECT_TRUE(w->tray().visible());
    EXPECT_EQ(u(w->tray().hint()), "Vexlo手机短信通");

    // A packet handed over by copy-data joins the queue and the tray says so.
    const auto r = win::sendText(smsClientCaption(), "13800138000\x1e" + "发货"_gbk + "\x1e" + "您的包裹已发出"_gbk);
    ASSERT_EQ(r.status, win::SendStatus::answered);
    EXPECT_EQ(r.answer, 0);
    // The message is queued but stays there, as the manual clock has not moved since the start.
    ASSERT_EQ(w->client().lists.size(ListKind::Queue), 1u);
    // The balloon follows from the event loop, once the intake has answered.
    EXPECT_TRUE(w->tray().balloons().empty());
    ASSERT_TRUE(spinUntil([&] { return !w->tray().balloons().empty(); }));
    EXPECT_EQ(u(w->tray().balloons().back().title), "Vexlo信息提示！");
    EXPECT_EQ(u(w->tray().balloons().back().text), "发送至\"13800138000\"的短信\r已加入发送队列");
    // Brings the views up to date with the lists at once, so the caption can be checked without
    // waiting for a redraw.
    w->refreshLists();
    EXPECT_EQ(w->pages()->tabText(0), QString::fromUtf8("短信发送队列(1)"));

    // The timer sends it; the sent page and the history show it.
    clock.advance(50);
    // One tick went through the scripted gateway, moved the item to the sent list and wrote the
    // history row that is searched for below.
    EXPECT_EQ(gateway.sent, V{"13800138000"});
    w->refreshLists();
    EXPECT_EQ(w->pages()->tabText(2), QString::fromUtf8("发送成功的短信(1)"));
    EXPECT_EQ(w->listView(ListKind::Sent)->topLevelItem(0)->text(3), QString::fromUtf8("发送成功!"));
    // The range runs from today to today and is limited to the account that was logged in, so the
    // single row must be the message just sent.
    const auto& rows = w->history().search({text::today(), text::today(), "", "acc"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(u(rows[0].content), "您的包裹已发出");
}

TEST_F(Window, ASecondCopyEndsWithABox) {
    remember(gatewayOne(), "acc", "secret");
    auto first = form(&gateway);
    // The first window stays alive during the second start, as it is the running copy that the
    // second has to notice.
    ASSERT_TRUE(first->FormCreate());
    auto second = form(&gateway);
    EXPECT_FALSE(second->FormCreate());
    EXPECT_EQ(shown(), V{"Vexlo已经打开,不能重复打开程序！"});
}

TEST_F(Window, AWindowFolderThatCannotBeUsedIsSaidAndTheProgramGoesOn) {
    remember(gatewayOne(), "acc", "secret");
    // A plain file stands where a folder is expected, so nothing can be created beneath it and the
    // window folder is refused whatever rights the test runs with.
    std::ofstream(runtime / "file") << "x";
    env.set("DORRIT_RUNTIME_DIR", (runtime / "file").string()); // no folder: refused
    auto w = form(&gateway);
    ASSERT_TRUE(w->FormCreate());
    EXPECT_EQ(shown(), V{"无法建立与其他程序的通信,其他程序将不能把短信交给本程序！"});
    // Being unreachable for other programs is reported once but doesn't stop the login, so
    // messages can still be written by hand.
    EXPECT_TRUE(w->client().loggedIn());
}

TEST_F(Window, ACorruptHistoryDatabaseIsShownAndKept) {
    remember(gatewayOne(), "acc", "secret");
    // 2048 letters Z are no database, yet the file exists, so start-up has to open it rather than
    // create a new one.
    std::ofstream(dir / "parlen.mdb") << std::string(2048, 'Z');
    auto w = form(&gateway);
    // FormCreate still returns true: the window opens, but start-up ends before the login and the
    // caption.
    ASSERT_TRUE(w->FormCreate());
    ASSERT_EQ(win::shownMessages().size(), 1u);
    EXPECT_NE(u(win::shownMessages()[0].text).find("parlen.mdb"), std::string::npos);
    // The unchanged size shows that the damaged file was not replaced by an empty database, so its
    // contents are still there to be rescued.
    EXPECT_EQ(fs::file_size(dir / "parlen.mdb"), 2048u);
    EXPECT_TRUE(w->copyDataCaption().empty()); // no caption: nothing can be handed over
    EXPECT_FALSE(w->client().loggedIn());
}

TEST_F(Window, TheFirstLoginGivenUpEndsTheProgram) {
    // No remembered account: the dialog opens; it is cancelled.
    onLoginDialog([](TloginForm* dlg) {
        EXPECT_EQ(dlg->ComboBox1->count(), 0); // no gateway library in the folder
        // The refusal leaves the dialog open, so it can still be cancelled on the following line.
        // Cancelling shows no box of its own, which is why one message is expected.
        dlg->loginClick();
        dlg->BitBtn2->click();
    });
    auto w = form(&gateway);
    EXPECT_FALSE(w->FormCreate());
    EXPECT_EQ(shown(), V{"必需选择网关类型！"});
}

TEST_F(Window, AnUnrecognisedBalanceFailsTheAutomaticLoginAndTheDialogLogsIn) {
    remember(gatewayOne(), "acc", "secret");
    // The dialog offers gateways by the library files it finds. Without this one its list would be
    // empty, as in the test above, and the login could not succeed.
    std::ofstream(dir / gatewayLibraryFile("ldwgsdk")) << "lib";
    // The automatic login fails with this reply, and the box shows it word for word, so the user
    // sees what the gateway really said.
    gateway.balanceText = "<html>error</html>";
    gateway.isBalance = false;
    onLoginDialog([this](TloginForm* dlg) {
        // The field shows a fixed filler and not the remembered password. Left untouched it stands
        // for the real one, as the login ends up with "secret".
        EXPECT_EQ(dlg->Edit1->text(), "pass");
        EXPECT_TRUE(dlg->CheckBox1->isChecked());
        // The gateway has to answer properly before the button is pressed, or the dialog's own
        // login would fail in the same way.
        gateway.balanceText = "7条"_gbk;
        gateway.isBalance = true;
        dlg->BitBtn1->click();
    });
    auto w = form(&gateway);
    ASSERT_TRUE(w->FormCreate());
    EXPECT_EQ(shown(), V{"<html>error</html>"});
    EXPECT_EQ(w->client().login.password, "secret");
    EXPECT_EQ(u(fromQtStatus(w.get(), 1)), "帐户余额：7条");
}

TEST_F(Window, CommandsRefuseWhatTheyCannotDo) {
    remember(gatewayOne(), "acc", "secret");
    auto w = form(&gateway);
    ASSERT_TRUE(w->FormCreate());
    w->client().setSending(false);
    w->client().lists.enqueue("1", "", "a");
    w->client().lists.enqueue("2", "", "b");
    w->client().setSending(true);
    w->refreshLists();
    // Three refusals in a row: details and export because sending is on, delete because no row is
    // selected. Delete is allowed while sending, as the next step shows.
    w->detailsClick();
    w->deleteClick();
    w->S1Click();
    EXPECT_EQ(shown(), (V{"正在发送短信,请先停止再查看修改！", "请先选中一条短信记录！", "正在发送短信,请先停止再导出！"}));

    // With both selected, delete takes the first.
    for (int i = 0; i < 2; ++i) w->listView(ListKind::Queue)->topLevelItem(i)->setSelected(true);
    w->deleteClick();
    // One command removes one message even with several rows selected, so 2 is still queued.
    ASSERT_EQ(w->client().lists.size(ListKind::Queue), 1u);
    EXPECT_EQ(w->client().lists.items(ListKind::Queue)[0].numbers, "2");
    // The view follows: the row went, a changed state and a new item show.
    w->client().lists.setState(ListKind::Queue, w->client().lists.items(ListKind::Queue)[0].id, stateNoCredit());
    w->client().lists.enqueue("3", "", "c");
    // The view now has to take over three changes in one go: the deleted row, the new state of 2
    // and the new row 3, with the order of the list kept.
    w->refreshLists();
    QTreeWidget* view = w->listView(ListKind::Queue);
    ASSERT_EQ(view->topLevelItemCount(), 2);
    EXPECT_EQ(view->topLevelItem(0)->text(0), "2");
    EXPECT_EQ(view->topLevelItem(0)->text(3), QString::fromUtf8("余额不足,已停止发送!"));
    EXPECT_EQ(view->topLevelItem(1)->text(0), "3");
    // Takes 3 away again, so the queue holds a single message for the clearing below.
    w->client().lists.remove(ListKind::Queue, w->client().lists.items(ListKind::Queue)[1].id);

    // Clearing asks first; no keeps the list.
    win::clearShownMessages();
    // The answers are used in order: no for the first question, yes for the second.
    win::scriptAnswers({win::IDNO, win::IDYES});
    w->clearClick();
    EXPECT_EQ(w->client().lists.size(ListKind::Queue), 1u);
    w->clearClick();
    EXPECT_TRUE(w->client().lists.empty(ListKind::Queue));
    EXPECT_EQ(shown(), (V{"确定要删除所有短信发送队列?", "确定要删除所有短信发送队列?"}));
    EXPECT_EQ(w->pages()->tabText(0), QString::fromUtf8("短信发送队列"));

    // A binary list file: a clear message, the queue as it was.
    win::clearShownMessages();
    // The name says .xls but the file is eight bytes and 600 zeros, so the import finds it and
    // must fail while reading it. The explicit length keeps the bytes independent of string
    // termination.
    std::ofstream(dir / "list.xls") << std::string("\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1", 8) << std::string(600, '\0');
    w->importFrom(paths::fromNative(dir / "list.xls"));
    EXPECT_EQ(shown(), V{"excel文件表连接失败！"});
    EXPECT_TRUE(w->client().lists.empty(ListKind::Queue));
}

// The queue and the failed messages outlive the program: a handed-over packet is in
// the lists file before its sender hears back, a list of thousands is written once,
// the quit question counts what waits, and the next start sends it.
TEST_F(Window, TheListsOutliveTheProgramAndTheQuitQuestionCountsWhatWaits) {
    remember(gatewayOne(), "acc", "secret");
    auto w = form(&gateway);
    ASSERT_TRUE(w->FormCreate());
    // Switched off so the imported messages stay in the queue and can be counted.
    w->client().setSending(false);
    const fs::path file = dir / "parlen.lists";

    std::string rows = "手机号,主题,短信内容\r\n"_gbk;
    // The numbers run from 13900001000 to 13900003999, so any message can later be recognised by
    // its place. The first line of the file is a heading and is not queued: 3001 lines give 3000
    // messages.
    for (int i = 0; i < 3000; ++i) rows += "1390000" + std::to_string(1000 + i) + ",s," + "第"_gbk + std::to_string(i) + "条\r\n"_gbk;
    { std::ofstream(dir / "big.csv", std::ios::binary) << rows; }
    w->importFrom(paths::fromNative(dir / "big.csv"));
    ASSERT_EQ(w->client().lists.size(ListKind::Queue), 3000u);
    // Saving is delayed and runs from the event loop. It gathers the changes of a whole import, so
    // 3000 new messages cost at most two writes instead of one each.
    spinUntil([&] { return !w->listsFile().dirty(); });
    EXPECT_LE(w->listsFile().writes(), 2u);
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    // The file holds phone numbers and message texts in the clear, so it must be readable and
    // writable by its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const auto r = win::sendText(smsClientCaption(), "13800138000\x1e" "s\x1e" "handed");
    ASSERT_EQ(r.status, win::SendStatus::answered);
    SmsLists onDisk;
    // Read straight after the answer, with no waiting in between: a sender that got its answer may
    // forget the packet, so it must be on disk by then and not merely due for saving.
    ASSERT_TRUE(loadLists(onDisk, paths::readFile(paths::fromNative(file))));
    ASSERT_EQ(onDisk.size(ListKind::Queue), 3001u);
    EXPECT_EQ(onDisk.items(ListKind::Queue).back().content, "handed");

    // One message fails; the head is left in the middle of its sending.
    w->client().lists.moveFromQueue(w->client().lists.items(ListKind::Queue)[0], ListKind::Failed, "发送号码错误!"_gbk);
    // Stands for a program that ends during a send. The next start has to turn this state back
    // into waiting, or the message would be stuck.
    w->client().lists.setState(ListKind::Queue, w->client().lists.items(ListKind::Queue)[0].id, stateSending());
    win::scriptAnswers({win::IDNO});
    w->close();
    // 3001 messages less the failed one make 3000; the one marked as sending is counted, the
    // failed one is not. Answering no keeps the window open, so close can be called again.
    EXPECT_EQ(shown().back(), "发送队列中还有3000条短信等待发送,下次启动后将继续发送。确定要退出Vexlo手机短信通吗?");
    win::scriptAnswers({win::IDYES});
    w->close();
    // The old window must be gone before the next one starts, or the start would be refused as a
    // second copy.
    w.reset();

    w = form(&gateway);
    ASSERT_TRUE(w->FormCreate());
    const SmsLists& back = w->client().lists;
    ASSERT_EQ(back.size(ListKind::Queue), 3000u);
    EXPECT_EQ(back.items(ListKind::Queue)[0].state, stateWaiting());
    // The packet handed over last is still at the end, so the order survives the restart as well
    // as the number of messages.
    EXPECT_EQ(back.items(ListKind::Queue).back().numbers, "13800138000");
    ASSERT_EQ(back.size(ListKind::Failed), 1u);
    EXPECT_EQ(back.items(ListKind::Failed)[0].numbers, "13900001000");
    EXPECT_EQ(back.items(ListKind::Failed)[0].state, "发送号码错误!"_gbk);
    // No interval is set in this test, so the default of 1 ms applies and this advance gives a
    // single tick. It sends 13900001001, the head after the failed message left. Sending is on
    // again, although it was switched off before the restart.
    clock.advance(1);
    EXPECT_EQ(gateway.sent, V{"13900001001"});
}

TEST_F(Window, TheComposeDialogCountsAndRefuses) {
    SmsLists lists;
    TsendForm dlg(lists);
    // Without an id the dialog writes a new message; the editing part below passes one and changes
    // the item it belongs to.
    dlg.fill({}, {}, stateWaiting(), {}, "发送短信"_gbk);
    struct Case {
        QString content;
        const char *total, *parts;
    } cases[] = {{"", "0", "0"},
                 {QString(70, QChar(0x77ed)), "70", "1"},
                 {QString(71, QChar(0x77ed)), "71", "2"},
                 {QString(35, 'a') + "\n" + QString(35, 'b'), "70", "1"}};
    for (const Case& c : cases) {
        // Setting the text is enough to update both counters. The line break in the last case is
        // not counted: 35 + 35 gives 70 and one part, as the send loop counts it.
        dlg.Memo1->setPlainText(c.content);
        EXPECT_EQ(dlg.Edit5->text().toStdString(), c.total);
        EXPECT_EQ(dlg.Edit4->text().toStdString(), c.parts);
    }
    // Blanks alone count as empty. The number is checked before the content, so the first click
    // complains about the number although the content has not been filled in for sending either.
    dlg.Edit1->setText("   ");
    dlg.actionClick();
    dlg.Edit1->setText(" 138 ");
    dlg.Memo1->setPlainText("  ");
    dlg.actionClick();
    EXPECT_TRUE(lists.empty(ListKind::Queue));
    dlg.Memo1->setPlainText(" hi ");
    dlg.actionClick();
    EXPECT_EQ(shown(), (V{"手机号不能为空!", "短信内容不能为空!", "已加入短信发送队列,等待发送!"}));
    ASSERT_EQ(lists.size(ListKind::Queue), 1u);
    // Number and content are stored without the surrounding blanks.
    EXPECT_EQ(lists.items(ListKind::Queue)[0].numbers, "138");
    EXPECT_EQ(lists.items(ListKind::Queue)[0].content, "hi");

    // Editing keeps the item's place and state.
    const auto id = lists.items(ListKind::Queue)[0].id;
    lists.setState(ListKind::Queue, id, stateNoCredit());
    // A second item behind the first makes a wrong place visible: an edit that removed and added
    // the message again would put it after 999.
    lists.enqueue("999", "", "later");
    TsendForm edit(lists);
    edit.fill("138", "", stateNoCredit(), "hi", "修改"_gbk, id);
    edit.Memo1->setPlainText("changed");
    edit.actionClick();
    EXPECT_EQ(lists.items(ListKind::Queue)[0].content, "changed");
    // Editing doesn't set the state back to waiting, and the size of 2 shows that no extra message
    // was added.
    EXPECT_EQ(lists.items(ListKind::Queue)[0].state, stateNoCredit());
    EXPECT_EQ(lists.size(ListKind::Queue), 2u);
}

TEST_F(Window, ThePasswordDialogOpensOnlyForTheCurrentPassword) {
    remember(gatewayOne(), "acc", "secret");
    auto w = form(&gateway);
    ASSERT_TRUE(w->FormCreate());
    TxgmmForm dlg(w->client());
    // The button and the fields for the new password open when the first field matches the
    // password of the current login, so nothing can be entered before that.
    EXPECT_FALSE(dlg.BitBtn1->isEnabled());
    dlg.Edit1->setText("wrong");
    EXPECT_FALSE(dlg.Edit2->isEnabled());
    dlg.Edit1->setText("secret");
    EXPECT_TRUE(dlg.BitBtn1->isEnabled());
    dlg.Edit2->setText("a");
    dlg.Edit3->setText("b");
    dlg.BitBtn1->click();
    // Two different entries clear the new password, so it has to be typed again. The next click
    // therefore meets empty fields and gets the other refusal.
    EXPECT_TRUE(dlg.Edit2->text().isEmpty());
    dlg.BitBtn1->click(); // both empty: refused
    dlg.Edit2->setText("new");
    dlg.Edit3->setText("new");
    dlg.BitBtn1->click();
    EXPECT_EQ(shown(), (V{"两次输入的密码不同！", "新密码不能为空！", "密码修改成功！"}));
    EXPECT_EQ(w->client().login.password, "new");
    // The change must reach the account's file as well as the running login, or the next automatic
    // start would use the old password.
    EXPECT_EQ(AccountFile(getwgywm(gatewayOne())).rememberedPassword("acc"), "new");
}

TEST_F(Window, TheSettingsDialogWritesAndSetsTheTimer) {
    remember(gatewayOne(), "acc", "secret");
    auto w = form(&gateway);
    ASSERT_TRUE(w->FormCreate());
    TszForm dlg(w->client(), folder);
    // No settings file was written in this test, so these are the defaults, among them the
    // interval of 1.
    EXPECT_TRUE(dlg.CheckBox3->isChecked());
    EXPECT_EQ(dlg.SpinEdit1->value(), 1);
    dlg.CheckBox1->setChecked(true);
    dlg.CheckBox4->setChecked(false);
    dlg.SpinEdit1->setValue(300);
    dlg.okClick();
    // The running timer takes the new interval at once, without a restart; the length check
    // setting is read back from the file.
    EXPECT_EQ(w->client().timer().interval(), 300);
    EXPECT_FALSE(ParlenSettings::load(folder).autosize);
    EXPECT_TRUE(autostartExists());
    TszForm again(w->client(), folder);
    // The entry follows the box in both directions: set and confirmed it is created, cleared and
    // confirmed it is removed.
    again.CheckBox1->setChecked(false);
    again.okClick();
    EXPECT_FALSE(autostartExists());
}

// ---- end to end: the host stand-in hands packets over; the real gateway libraries send ----

TEST_F(Window, PacketsGoThroughGatewaysThreeAndOneToTheServiceAndIntoTheHistory) {
    // A proxy set in the environment would take the requests away from the service running in this
    // process.
    env.unset("http_proxy");
    env.unset("HTTP_PROXY");
    gateways::Service service;
    ASSERT_GT(service.start(), 0);
    settings::IniFile suite(paths::fromNative(env.suiteSettings()));
    suite.writeString(gateways::settingsSection, gateways::addressKey, service.address());
    // A short time-out, so the hanging call further down fails well within the 20 seconds that
    // spinUntil allows.
    suite.writeInteger(gateways::settingsSection, gateways::timeoutKey, 2000);
    // The two gateways report credit in different units: 25.5 is shown as an amount of money,
    // while 120 is a number of messages.
    service.addAccount(gateways::Gateway::winsms, {"zh3", "mm3", 25.5});
    service.addAccount(gateways::Gateway::ldwg, {"zh1", "mm1", 120});
    remember(gatewayThree(), "zh3", "mm3");

    // No scripted gateway and the real library files: from here on messages are sent by the real
    // timer, so the test waits instead of advancing a clock.
    auto w = form(nullptr, embeddedLibraries());
    ASSERT_TRUE(w->FormCreate()) << ::testing::PrintToString(shown());
    ASSERT_EQ(u(fromQtStatus(w.get(), 1)), "帐户余额：25.5元");
    for (const char* stem : {"winsms", "ldwgsdk", "ldsdk"}) EXPECT_TRUE(fs::exists(dir / gatewayLibraryFile(stem)));

    auto hand = [&](const std::string& packetUtf8) {
        QProcess host;
        host.start(QString::fromStdString(buildPath("tools/host/host")),
                   {"send", QString::fromUtf8("Vexlo手机短信通\x1e"), QString::fromUtf8(packetUtf8.c_str())});
        // The host is a separate process that waits for this window to answer. The event loop must
        // therefore keep running here; a blocking wait for the process would leave its packet
        // unanswered.
        return spinUntil([&] { return host.state() == QProcess::NotRunning; }) && host.exitCode() == 0;
    };
    ASSERT_TRUE(hand("13800138000\x1e发货\x1e您的包裹已发出"));
    ASSERT_TRUE(spinUntil([&] { return service.sent().size() == 1; }));
    EXPECT_EQ(service.sent()[0].gateway, gateways::Gateway::winsms);
    EXPECT_EQ(u(service.sent()[0].content), "您的包裹已发出");

    // Switch to gateway one in the login dialog and send again.
    onLoginDialog([](TloginForm* dlg) {
        // The new login goes in by hand, as nothing is remembered for this account: the gateway is
        // chosen from the list, the account is typed into the editable box.
        dlg->ComboBox1->setCurrentIndex(dlg->ComboBox1->findText(win::toQt(gatewayOne())));
        dlg->ComboBox2->setEditText("zh1");
        dlg->Edit1->setText("mm1");
        dlg->BitBtn1->click();
    });
    // Returns once the dialog has closed, so the new login can be checked right away.
    w->switchAccountClick();
    ASSERT_EQ(w->client().login.gateway, gatewayOne());
    ASSERT_TRUE(hand("13900139000,13700137000\x1e\x1e第二条"));
    ASSERT_TRUE(spinUntil([&] { return service.sent().size() == 2; }));
    EXPECT_EQ(service.sent()[1].gateway, gateways::Gateway::ldwg);
    // This gateway takes several numbers joined by "|", while the packet, the lists and the
    // history keep the comma.
    EXPECT_EQ(service.sent()[1].numbers, "13900139000|13700137000");
    // The service sees a request before the client has its answer, so the sent list needs a wait
    // of its own before the history is searched.
    ASSERT_TRUE(spinUntil([&] { return w->client().lists.size(ListKind::Sent) == 2; }));

    // The history window shows what each account sent.
    TjrForm jr(w->client(), w->history(), w.get());
    jr.search();
    // Two messages were sent, but the first belongs to zh3. The window shows the account now
    // logged in, so one row is left.
    ASSERT_EQ(jr.grid->rowCount(), 1);
    EXPECT_EQ(jr.grid->item(0, 0)->text(), "13900139000,13700137000");
    EXPECT_EQ(jr.StatusBar1->text(), QString::fromUtf8("总条数：1"));

    // A hanging service: the message fails with the time-out, the window keeps answering.
    service.hang();
    int answered = 0;
    QTimer ping;
    // The ping shares the event loop with the window. A gateway call that blocked this thread
    // would hold it back, and few ticks would be counted; a 2000 ms hang leaves room for about 40.
    QObject::connect(&ping, &QTimer::timeout, [&] { ++answered; });
    ping.start(50);
    ASSERT_TRUE(hand("13600136000\x1e\x1e挂起"));
    ASSERT_TRUE(spinUntil([&] { return w->client().lists.size(ListKind::Failed) == 1; }));
    EXPECT_GT(answered, 5); // the window's own timers ran while the gateway hung
    EXPECT_EQ(w->client().lists.items(ListKind::Failed)[0].numbers, "13600136000");
    ping.stop();

    // Garbage from the service: the message fails with the reply as it came.
    service.sendGarbage();
    ASSERT_TRUE(hand("13500135000\x1e\x1e乱码"));
    ASSERT_TRUE(spinUntil([&] { return w->client().lists.size(ListKind::Failed) == 2; }));
    // The reply is kept byte for byte as the reason, so the failed page shows what the service
    // really answered.
    EXPECT_EQ(w->client().lists.items(ListKind::Failed)[1].state, gateways::Service::garbage());
    // Neither of the two failures was filed as sent as well.
    EXPECT_EQ(w->client().lists.size(ListKind::Sent), 2u);
    service.answerNormally();
    service.stop();
}
