// The main window and its dialogs offscreen, against the fake marketplace; the
// end-to-end run has the host stand-in hand orders over from its own process.
#include "cmain.h"
#include "fhshow.h"
#include "aqdl.h"
#include "login.h"
#include "wlxq.h"

#include "copydatareceiver.h"
#include "marketfixture.h"
#include "tickgaps.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/web/view.h"
#include "platform/win/launcher.h"
#include "platform/win/msgbox.h"
#include "platform/win/processend.h"
#include "platform/win/qtext.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocalServer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QElapsedTimer>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

namespace {

using namespace shipping;

// Separates the three parts of a request and of an SMS packet. In a request the order fields come
// first, phone numbers last among them, and the text of the SMS is the third part; the middle part
// may be empty.
const std::string RS = "\x1e";

// Gives each test its own runtime directory, program folder and marketplace data. A test edits
// data and the ini file first, then calls makeWindow, and registers its dialog handlers before
// w->start(), because the dialogs appear while start() is still running. Afterwards pump drives
// the event loop until the lists, ends or programEnds show the result.
class WindowTest : public MarketFixture {
protected:
    void SetUp() override {
        MarketFixture::SetUp();
        static int n = 0;
        // The process id keeps parallel test processes apart and the counter keeps the tests of
        // one process apart, as in pv4242_3 for the third test of process 4242.
        runtime = std::filesystem::temp_directory_path() / ("pv" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        // Process ids are reused, so a directory left behind by an earlier run may carry the same
        // name.
        std::filesystem::remove_all(runtime);
        env->set("DORRIT_RUNTIME_DIR", runtime.string());
        prog = dir / "prog";
        std::filesystem::create_directories(prog);
        // The trailing slash matters: file names are appended directly, as in folder +
        // "pelvaro.ini".
        folder = paths::fromNative(prog) + "/";
        // The launch record, the scripted answers and the end hook live in the win namespace,
        // outside the fixture, so they would carry over from one test to the next unless they were
        // reset here.
        win::recordLaunches(true);
        win::clearRecordedLaunches();
        win::scriptAnswers({});
        win::clearShownMessages();
        // Collects program ends instead of letting them end the test process. A second instance
        // leaves {1, false} here and a restart leaves {1, true}.
        win::setEndHook([this](int code, bool restart) { ends.push_back({code, restart}); });
        data = market::DataSet::sample();
        // Only orders that a test adds itself exist on the marketplace, so counts of shipments and
        // list entries can be exact.
        data.orders.clear();
        data.courierCodes = {"EMS", "STO", "POST"};
    }
    void TearDown() override {
        // The window goes first, while the hook, the message script and the marketplace it may
        // still use are in place.
        w.reset();
        // The hook captures this fixture and would point to a destroyed object in the next test if
        // it stayed installed.
        win::setEndHook(nullptr);
        win::endScript();
        win::recordLaunches(false);
        std::filesystem::remove_all(runtime);
        MarketFixture::TearDown();
    }

    // The single item keeps its default values. The consign error is empty too, and a test that
    // wants a refusal sets it on the order in data.
    market::Order order(const std::string& id) {
        market::Order o;
        o.id = id;
        o.items.push_back({});
        return o;
    }
    void makeWindow() {
        // The marketplace gets data at this moment. A test that changes data later has to call
        // market.setData again, or the change stays local to the fixture.
        market.setData(data);
        // The new window is constructed before the assignment destroys the old one, so a test that
        // simulates a restart resets w first; otherwise two windows would exist side by side.
        w = std::make_unique<Tcmainform>(folder);
        // Ordinary exits are kept apart from ends, which lets a test tell a confirmed exit from a
        // restart.
        w->onProgramEnd = [this](int code) { programEnds.push_back(code); };
    }
    settings::IniFile ini() { return settings::IniFile(folder + "pelvaro.ini"); }

    // Acts on a top-level widget of that object name once it is visible.
    void whenShown(const char* name, std::function<void(QWidget*)> act) {
        // The timer has no parent and outlives this call; it removes itself once the widget has
        // been found.
        auto* t = new QTimer;
        t->setInterval(20);
        QObject::connect(t, &QTimer::timeout, [t, name, act] {
            for (QWidget* wdg : QApplication::topLevelWidgets())
                if (wdg->objectName() == name && wdg->isVisible()) {
                    // Stopped before act runs, because act may run the event loop itself through
                    // pump. A live timer would then find the same visible widget and call act a
                    // second time.
                    t->stop();
                    // Deleted later because this code runs inside the timer's own signal.
                    t->deleteLater();
                    act(wdg);
                    return;
                }
        });
        t->start();
    }
    void typeLogin(const std::string& account, const std::string& password, bool remember = false) {
        // Captures copies, since the handler runs long after the caller's strings may be gone.
        whenShown("TloginForm", [=](QWidget* d) {
            auto* f = static_cast<TloginForm*>(d);
            f->wwh->setEditText(win::toQt(account));
            f->wwmm->setText(win::toQt(password));
            f->CheckBox2->setChecked(remember);
            f->suiButton1->click();
        });
    }
    // Runs the event loop until done() holds or the deadline passes: a bound in time, not
    // in rounds, so a loaded machine gets the whole budget.
    bool pump(const std::function<bool()>& done, int ms = 60000) {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            // Handles events for at most about 10 ms a round, so the deadline is looked at
            // regularly. The short sleep below keeps the wait from occupying a whole processor.
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (done()) return true;
            QThread::msleep(5);
        }
        // One last look, in case the condition came true after the final check inside the loop. A
        // condition that stays false turns pump into a plain wait, as in pump([] { return false;
        // }, 200).
        return done();
    }
    // Pairs of order number and status in list order, with the status converted to UTF-8 so that
    // it compares with the literals here.
    std::vector<std::pair<std::string, std::string>> results(ListKind k) {
        std::vector<std::pair<std::string, std::string>> out;
        for (const OrderEntry& e : w->lists().list(k)) out.emplace_back(e.orderNumber, text::toUtf8(e.status));
        return out;
    }
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& m : win::shownMessages()) out.push_back(text::toUtf8(m.text));
        return out;
    }

    std::filesystem::path runtime, prog;
    std::string folder;
    market::DataSet data;
    std::unique_ptr<Tcmainform> w;
    std::vector<std::pair<int, bool>> ends;
    std::vector<int> programEnds;
};

TEST_F(WindowTest, EndToEndTheHostHandsOverThreeOrdersAndTheSmsClientGetsItsPackets) {
    data.orders = {order("1001"), order("1002"), order("1003")};
    // The marketplace refuses this order with this text, which must come back as the status in the
    // failed list.
    data.orders[2].consignError = "该交易已关闭"_gbk;
    // Written before the window exists, so the SMS box is already ticked after the login.
    ini().writeBool("system", "fhtz", true);
    // Stands in for a running SMS client under its caption. It has to listen before start(), or
    // the window would find no client and look for the program to launch.
    CopyDataReceiver sms(smsClientCaption());
    sms.begin();
    ASSERT_TRUE(sms.ok());
    makeWindow();
    typeLogin("seller", "secret");
    ASSERT_TRUE(w->start());
    EXPECT_EQ(w->caption(), "Pelmora-seller");
    EXPECT_TRUE(w->CheckBox1->isChecked());
    EXPECT_TRUE(win::recordedLaunches().empty() ||
                win::recordedLaunches().back().program.find("parlen") == std::string::npos);

    // The host stand-in, a program of its own, sends the three orders.
    const QStringList requests = {
        QString::fromUtf8("1001,申通快递,ST100100100,,13800000001\x1e发货通知\x1e您的包裹已发出,"),
        QString::fromUtf8("1002,某某物流,MM100200200,,13800000002,13900000002\x1e\x1e第二单,"),
        QString::fromUtf8("1003,EMS,EA100300300CN,,13800000003\x1e\x1e第三单,"),
    };
    for (const QString& r : requests) {
        QProcess host;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        // The host process must use the same runtime directory as this one, or it would look for
        // the window in the wrong place.
        e.insert("DORRIT_RUNTIME_DIR", QString::fromStdString(runtime.string()));
        host.setProcessEnvironment(e);
        host.start(QString(SUITE_BINARY_DIR) + "/tools/host/host", {"send", "Pelmora-seller", r});
        ASSERT_TRUE(host.waitForStarted(10000));
        // The window lives in this thread, so a blocking wait for the process would keep it from
        // taking the message. Pumping lets both sides proceed.
        ASSERT_TRUE(pump([&] { return host.state() == QProcess::NotRunning; }));
        EXPECT_EQ(host.exitCode(), 0) << host.readAllStandardOutput().toStdString();
    }
    ASSERT_TRUE(pump([&] { return w->lists().queue().empty() && w->lists().list(ListKind::shipped).size() == 2; }));
    EXPECT_EQ(results(ListKind::shipped),
              (std::vector<std::pair<std::string, std::string>>{{"1001", "发货成功"}, {"1002", "发货成功"}}));
    EXPECT_EQ(results(ListKind::failed), (std::vector<std::pair<std::string, std::string>>{{"1003", "该交易已关闭"}}));
    EXPECT_EQ(w->ListView3->topLevelItemCount(), 2);
    // The request said 申通快递 and the list shows the mapped name, whereas the unknown 某某物流 reaches
    // the marketplace unchanged, as checked further down.
    EXPECT_EQ(w->ListView3->topLevelItem(0)->text(1), QString::fromUtf8("申通E物流"));
    EXPECT_EQ(w->PageControl1->tabText(0), QString::fromUtf8("发货中的订单(0)"));
    EXPECT_EQ(w->PageControl1->tabText(2), QString::fromUtf8("发货成功的订单(2)"));

    auto got = sms.received();
    // Two packets for three orders: the refused one must not tell its buyer that the parcel is on
    // its way.
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].tag, 0u);
    // Compares raw bytes to pin the NUL that ends a packet; text() in the next check is compared
    // without it.
    EXPECT_EQ(got[0].bytes, "13800000001"_gbk + RS + "发货通知"_gbk + RS + "您的包裹已发出"_gbk + std::string(1, '\0'));
    EXPECT_EQ(got[1].text(), "13800000002,13900000002"_gbk + RS + RS + "第二单"_gbk);
    auto shipments = market.shipments();
    ASSERT_EQ(shipments.size(), 2u);
    EXPECT_EQ(shipments[1].company, "某某物流"_gbk);
    EXPECT_EQ(w->tray().hint(), "seller");
    sms.stop();
}

TEST_F(WindowTest, IntakeBeforeALoginQueuesWithoutArmingAndShowsTheBalloonWhileHidden) {
    makeWindow();
    EXPECT_FALSE(w->isVisible());
    auto send = [&](const std::string& t) { return w->WMCopyData({7, t}); };
    // Reading stops at the first NUL, so "junk" must not become part of the request. The tag 7 is
    // accepted just as 0 is elsewhere.
    EXPECT_EQ(send("1,申通,ST1,,"_gbk + std::string(1, '\0') + "junk"), 0);
    ASSERT_EQ(w->lists().queue().size(), 1u);
    EXPECT_EQ(w->lists().head()->courierName, "申通E物流"_gbk);
    EXPECT_FALSE(w->engine().Timer2().enabled()); // no login yet
    ASSERT_EQ(w->tray().balloons().size(), 1u);
    EXPECT_EQ(w->tray().balloons()[0].title, "Pelmora提示！"_gbk);
    EXPECT_EQ(w->tray().balloons()[0].text, "订单\"1\"\r已加入发货队列"_gbk);

    // A text without NUL within its size; a big one; binary bytes: all queued, nothing lost.
    send("2,EMS,E2,,");
    // The text is 1048576 characters plus the closing comma. The size checked below is exactly 1
    // << 20, so nothing was cut and the comma was dropped.
    send("3,EMS,E3,,138" + RS + "s" + RS + std::string(1 << 20, 'x') + ",");
    // The length 7 is passed explicitly because the literal contains a NUL, where the constructor
    // without a length would stop.
    send(std::string("\xff\x01,\x80\x80,\x00", 7));
    ASSERT_EQ(w->lists().queue().size(), 4u);
    EXPECT_EQ(w->lists().queue()[2].rec.smsText.size(), std::size_t(1) << 20);
    EXPECT_EQ(w->lists().queue()[3].orderNumber, "\xff\x01");

    // An activation only shows the window; a request while shown shows no balloon.
    send("激活"_gbk);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->lists().queue().size(), 4u);
    send("5,EMS,E5,,");
    // Still four, one for each order that arrived while the window was hidden; order 5 came after
    // the activation and added none.
    EXPECT_EQ(w->tray().balloons().size(), 4u);
    // An empty message is an activation too.
    send("");
    EXPECT_EQ(w->lists().queue().size(), 5u);
}

TEST_F(WindowTest, ExitQuestionsAndCloseToTray) {
    makeWindow();
    w->show();
    // Goes straight into the list, so neither the intake nor its balloon takes part.
    w->lists().enqueue(*parseShipRequest("1,EMS,E1,,"));
    OrderEntry f;
    f.orderNumber = "2";
    w->lists().append(ListKind::failed, f);
    w->close(); // the close box hides to the tray
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(win::shownMessages().empty());
    w->show();
    // Both reasons to ask are present now, an unfinished task and a failed order. The unfinished
    // task comes first, and a refusal ends the matter after one question.
    win::scriptAnswers({win::IDNO});
    w->BitBtn2Click();
    EXPECT_EQ(messages(), (std::vector<std::string>{"你有发货任务没有完成，确定要退出吗？"}));
    EXPECT_TRUE(programEnds.empty());
    // With the queue empty the failed order becomes the reason to ask, and a yes ends the program
    // with code 0.
    w->lists().clear(ListKind::queue);
    win::clearShownMessages();
    win::scriptAnswers({win::IDYES});
    w->BitBtn2Click();
    EXPECT_EQ(messages(), (std::vector<std::string>{"你有发货失败的订单，确定要退出吗？"}));
    EXPECT_EQ(programEnds, (std::vector<int>{0}));
}

// The first show puts the window at the bottom right of the screen's free area, by the
// size it takes once its controls are laid out, with no part of it off the screen.
TEST_F(WindowTest, FirstShowPlacesTheWholeWindowInsideTheScreen) {
    makeWindow();
    w->FormShow();
    QCoreApplication::processEvents();
    const QRect area = w->screen()->availableGeometry();
    const QRect frame = w->frameGeometry();
    EXPECT_TRUE(area.contains(frame)) << frame.x() << "," << frame.y() << " " << frame.width() << "x"
                                      << frame.height() << " in " << area.width() << "x" << area.height();
    EXPECT_EQ(area.right() - frame.right(), 10);
    EXPECT_EQ(area.bottom() - frame.bottom(), 50);
    EXPECT_GE(w->width(), w->minimumSizeHint().width());
}

TEST_F(WindowTest, SmsBoxActsOnTickingOnly) {
    makeWindow();
    // Setting the box from code runs the same handler as a click, and that handler takes the tick
    // back when there is nothing to start.
    w->CheckBox1->setChecked(true); // no SMS client and no program for it
    EXPECT_EQ(messages(), (std::vector<std::string>{"软件目录下没有找到短信相关程序,请联系软件供应商购买此模块后再试!"}));
    EXPECT_FALSE(w->CheckBox1->isChecked());
    // The default is the opposite of the expected value, so this passes only if false was really
    // stored.
    EXPECT_FALSE(ini().readBool("system", "fhtz", true));
    EXPECT_EQ(win::shownMessages().size(), 1u); // the unticking asked nothing
    // With the program in the folder it is started.
    { std::FILE* f = std::fopen((prog / "parlen").c_str(), "w"); std::fclose(f); }
    w->CheckBox1->setChecked(true);
    ASSERT_EQ(win::recordedLaunches().size(), 1u);
    EXPECT_EQ(paths::fileName(win::recordedLaunches()[0].program), "parlen");
    EXPECT_TRUE(ini().readBool("system", "fhtz", false));
    w->CheckBox1->setChecked(false);
    // Still the one launch from the ticking; unticking only stores the choice.
    EXPECT_EQ(win::recordedLaunches().size(), 1u);
    EXPECT_FALSE(ini().readBool("system", "fhtz", true));
}

TEST_F(WindowTest, OrdinaryLoginRefusedThenRememberedAndTheKeepAliveRuns) {
    makeWindow();
    win::scriptAnswers({});
    typeLogin("seller", "wrong");
    // After the refusal the dialog comes back; the second try logs in.
    bool retyped = false;
    auto* t = new QTimer(w.get());
    QObject::connect(t, &QTimer::timeout, [&] {
        if (retyped || win::shownMessages().empty()) return;
        retyped = true;
        typeLogin("seller", "secret", true);
    });
    t->start(20);
    ASSERT_TRUE(w->start());
    EXPECT_EQ(messages(), (std::vector<std::string>{"您输入的密码和账户名不匹配，请重新输入。"}));
    EXPECT_EQ(w->caption(), "Pelmora-seller");
    EXPECT_TRUE(w->relogin().allowed);
    EXPECT_EQ(w->relogin().account, "seller");
    EXPECT_EQ(w->relogin().password, "secret");
    EXPECT_TRUE(w->Timer1.enabled());
    EXPECT_EQ(w->accounts().defaultAccount(), "seller");
    EXPECT_EQ(w->accounts().storedPassword("seller"), "secret");
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(w->ShowWindow1->isEnabled());
}

TEST_F(WindowTest, EmptyFieldsAndTheSwitchToTheWebLogin) {
    makeWindow();
    whenShown("TloginForm", [&](QWidget* d) {
        auto* f = static_cast<TloginForm*>(d);
        f->suiButton1->click(); // nothing typed
        EXPECT_EQ(messages(), (std::vector<std::string>{"旺旺帐号或密码不能为空！"}));
        f->Label3Click();
    });
    // The web login: the seller logs in on the page itself.
    int webLogins = 0;
    auto onPage = [&](QWidget* d) {
        ++webLogins;
        ASSERT_TRUE(static_cast<QDialog*>(d)->findChild<web::WebView*>("view"));
        auto* a = static_cast<TaqdlForm*>(d);
        pump([&] { return a->WebBrowser1->document() && a->WebBrowser1->document()->getElementById("TPL_username"); });
        auto* doc = a->WebBrowser1->document();
        doc->getElementById("TPL_username")->setValue("seller");
        doc->getElementById("TPL_password")->setValue("secret");
        doc->forms().front()->submit();
    };
    whenShown("TaqdlForm", onPage);
    ASSERT_TRUE(w->start());
    EXPECT_FALSE(ini().readBool("system", "dlms", true));
    EXPECT_EQ(w->caption(), "Pelmora-seller");
    EXPECT_FALSE(w->relogin().allowed);
    EXPECT_EQ(w->relogin().password, "");
    EXPECT_FALSE(w->Timer1.enabled());
    EXPECT_EQ(w->StatusBar1->text(), QString::fromUtf8(" 登陆帐号：seller"));
    // The keep-alive never logs in again after a web login.
    market.clearRequests();
    w->Timer1Timer();
    pump([] { return false; }, 200);
    EXPECT_TRUE(market.requestsTo("login.jhtml").empty());

    // The session ends while an order ships: with no password to type, the login
    // windows come back instead, and the order ships after that login.
    data.orders = {order("7001")};
    market.setData(data);
    http::clearCookies();
    whenShown("TaqdlForm", onPage);
    w->WMCopyData({0, "7001,EMS,EA7001,,"});
    ASSERT_TRUE(pump([&] { return w->lists().list(ListKind::shipped).size() == 1; }));
    EXPECT_EQ(webLogins, 2);
    for (const auto& r : market.requestsTo("login.jhtml")) EXPECT_FALSE(r.method == "POST" && text::contains(r.body, "TPL_password=&"));
}

TEST_F(WindowTest, SecondInstanceWakesTheFirstAndEnds) {
    // Takes the caption that a logged-in first instance has. The second one can recognise it only
    // once the account is known, hence the login before start() gives up.
    CopyDataReceiver first("Pelmora-seller");
    first.begin();
    makeWindow();
    typeLogin("seller", "secret", true);
    EXPECT_FALSE(w->start());
    EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{1, false}}));
    auto got = first.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].text(), "激活"_gbk);
    // Its settings are not written.
    EXPECT_EQ(w->accounts().defaultAccount(), "");
    first.stop();
}

TEST_F(WindowTest, RefusedAutomaticLoginRestartsOnceWithTheListsKept) {
    data.orders = {order("8001")};
    makeWindow();
    typeLogin("seller", "secret");
    ASSERT_TRUE(w->start());
    w->engine().setStarted(false);
    w->WMCopyData({0, "8001,EMS,E8001,,"});
    // The password changed on the marketplace: the automatic login is refused.
    data.accounts[0].password = "changed";
    market.setData(data);
    w->relogin().password = "secret";
    w->Timer1Timer();
    ASSERT_TRUE(pump([&] { return !ends.empty(); }));
    EXPECT_EQ(ends, (std::vector<std::pair<int, bool>>{{1, true}}));
    EXPECT_EQ(messages(), (std::vector<std::string>{"帐号登录失败！软件将自动重启！"}));
    ASSERT_EQ(win::recordedLaunches().size() > 0, true);
    // The new instance finds the queue and knows it came from a restart.
    w.reset();
    ends.clear();
    win::clearShownMessages();
    makeWindow();
    EXPECT_TRUE(w->relogin().startedByRestart);
    ASSERT_EQ(w->lists().queue().size(), 1u);
    EXPECT_EQ(w->lists().head()->orderNumber, "8001");
    // A refusal again does not restart once more: the login dialogs come back.
    w->engine().setStarted(false); // the queued order stays out of the way
    typeLogin("seller", "changed");
    ASSERT_TRUE(w->start());
    w->relogin().password = "secret";
    bool dialogAgain = false;
    whenShown("TloginForm", [&](QWidget* d) {
        dialogAgain = true;
        static_cast<TloginForm*>(d)->suiButton2->click();
    });
    w->Timer1Timer();
    ASSERT_TRUE(pump([&] { return !programEnds.empty(); }));
    EXPECT_TRUE(dialogAgain);
    EXPECT_TRUE(ends.empty());
    // Cancelling those login windows ends the program; its queue is kept for the next start.
    OrderLists kept;
    ASSERT_TRUE(readListsFile(kept, folder + "pelvaro.lists"));
    ASSERT_EQ(kept.queue().size(), 1u);
    EXPECT_EQ(kept.head()->orderNumber, "8001");
}

// The lists outlive the program: an order handed over is in the lists file before the
// host hears back, the next start takes the lists up again and ships the queue, and an
// order shipped whose SMS the last run did not hand over gets it handed over, once the
// SMS client is there. Another instance from the same folder leaves the file alone.
TEST_F(WindowTest, TheListsOutliveTheProgramAndADueSmsIsHandedOverAtTheNextStart) {
    data.orders = {order("1201")};
    OrderLists last;
    last.enqueue(*parseShipRequest("1201,EMS,EA1201,,"));
    OrderEntry shipped;
    shipped.orderNumber = "1200";
    shipped.status = "发货成功"_gbk;
    shipped.rec.phoneNumbers = "138";
    shipped.rec.smsText = "t";
    shipped.rec.SmsPacket = "138" + RS + RS + "t";
    shipped.smsPending = true;
    last.append(ListKind::shipped, shipped);
    ASSERT_TRUE(saveListsFile(last, folder + "pelvaro.lists"));

    makeWindow();
    EXPECT_FALSE(w->relogin().startedByRestart);
    w->engine().setStarted(false);
    typeLogin("seller", "secret");
    ASSERT_TRUE(w->start()); // no SMS client yet: the SMS waits
    ASSERT_EQ(w->lists().queue().size(), 1u);
    ASSERT_EQ(w->lists().list(ListKind::shipped).size(), 1u);
    EXPECT_TRUE(w->lists().list(ListKind::shipped)[0].smsPending);

    w->WMCopyData({0, "1202,EMS,EA1202,,"});
    OrderLists onDisk;
    ASSERT_TRUE(readListsFile(onDisk, folder + "pelvaro.lists"));
    ASSERT_EQ(onDisk.queue().size(), 2u);
    EXPECT_EQ(onDisk.queue()[1].orderNumber, "1202");
    {
        Tcmainform other(folder); // waits for the file a while, then does without it
        EXPECT_FALSE(other.keepsLists());
        EXPECT_TRUE(other.lists().queue().empty());
    }

    CopyDataReceiver sms(smsClientCaption());
    sms.begin();
    ASSERT_TRUE(pump([&] { return !sms.received().empty(); }, 20000));
    EXPECT_EQ(sms.received()[0].text(), shipped.rec.SmsPacket);
    EXPECT_FALSE(w->lists().list(ListKind::shipped)[0].smsPending);
    w->lists().remove(ListKind::queue, 1);
    w->engine().setStarted(false);
    w->BitBtn1Click();
    ASSERT_TRUE(pump([&] { return w->lists().queue().empty(); }));
    EXPECT_EQ(results(ListKind::shipped),
              (std::vector<std::pair<std::string, std::string>>{{"1200", "发货成功"}, {"1201", "发货成功"}}));
    ASSERT_TRUE(readListsFile(onDisk = OrderLists(), folder + "pelvaro.lists"));
    EXPECT_EQ(onDisk.save(), w->lists().save());
    EXPECT_EQ(sms.received().size(), 1u);
    sms.stop();
}

TEST_F(WindowTest, DetailsFillTheFormAndTheProgressViewTakesTheBrowser) {
    data.orders = {order("9001")};
    makeWindow();
    typeLogin("seller", "secret");
    ASSERT_TRUE(w->start());
    w->TBItem3Click(); // nothing selected
    EXPECT_EQ(messages(), (std::vector<std::string>{"请选中一个任务！"}));
    w->engine().setStarted(false);
    w->WMCopyData({0, "9001,申通,ST9001001,,"_gbk});
    w->ListView1->setCurrentItem(w->ListView1->topLevelItem(0));
    std::string filled;
    whenShown("TwlxqForm", [&](QWidget* d) {
        auto* f = static_cast<TwlxqForm*>(d);
        EXPECT_EQ(f->windowTitle(), QString::fromUtf8("[9001]物流详情"));
        pump([&] {
            auto* doc = f->WebBrowser1->document();
            auto* e = doc ? doc->getElementById("onlineMailNoSTO") : nullptr;
            return e && !e->value().empty();
        });
        filled = f->WebBrowser1->document()->getElementById("onlineMailNoSTO")->value();
        f->close();
    });
    w->TBItem3Click();
    EXPECT_EQ(filled, "ST9001001");
    EXPECT_TRUE(market.shipments().empty()); // nothing confirmed

    // The progress view: the browser panel moves in and back; stopped, nothing reopens.
    w->TBItem1Click();
    EXPECT_EQ(w->TBItem1->text(), QString::fromUtf8("隐藏进程"));
    ASSERT_TRUE(w->fhshow);
    EXPECT_EQ(w->Panel3->parentWidget(), w->fhshow);
    w->fhshow->close(); // its own close box
    EXPECT_EQ(w->TBItem1->text(), QString::fromUtf8("显示进程"));
    EXPECT_EQ(w->Panel3->parentWidget(), w->Panel2);
    EXPECT_EQ(w->engine().inFlight(), 0u);
}

TEST_F(WindowTest, MissingOrHungSmsClientNeitherFreezesNorLosesAnOrder) {
    data.orders = {order("1101"), order("1102")};
    { std::FILE* f = std::fopen((prog / "parlen").c_str(), "w"); std::fclose(f); }
    ini().writeBool("system", "fhtz", true);
    makeWindow();
    typeLogin("seller", "secret");
    ASSERT_TRUE(w->start());
    ASSERT_TRUE(w->CheckBox1->isChecked());
    // No SMS client window: the hand-over is skipped.
    w->WMCopyData({0, "1101,EMS,EA1101,,138" + RS + "s" + RS + "t,"});
    ASSERT_TRUE(pump([&] { return w->lists().list(ListKind::shipped).size() == 1; }));
    // A client that takes the connection and never reads (a stopped program): the send
    // gives up in time, and the window goes on meanwhile.
    QLocalServer hung;
    ASSERT_TRUE(hung.listen(QString::fromStdString(win::windowSocketPath(smsClientCaption()))));
    TickGaps window(20);
    w->WMCopyData({0, "1102,EMS,EA1102,,138" + RS + "s" + RS + "t2,"});
    ASSERT_TRUE(pump([&] { return w->lists().list(ListKind::shipped).size() == 2; }, 60000));
    EXPECT_GE(window.elapsed(), 4500); // the hand-over waited its time out
    EXPECT_LT(window.longest(), 1000); // and the window's timers ran all along
    EXPECT_EQ(results(ListKind::shipped),
              (std::vector<std::pair<std::string, std::string>>{{"1101", "发货成功"}, {"1102", "发货成功"}}));
}

TEST_F(WindowTest, TheIntakePauseLetsTheWindowRun) {
    makeWindow();
    TickGaps window(10);
    w->WMCopyData({0, "1,EMS,E1,,"});
    EXPECT_GE(window.elapsed(), 100);
    EXPECT_LT(window.longest(), 90); // a blocked window waits the whole pause at once
    EXPECT_EQ(w->lists().queue().size(), 1u);
}

} // namespace
