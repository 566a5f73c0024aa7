// The download window in this process, offscreen: what is the window's own (captions,
// modes, the close question, reuse between calls) and the web-login window.
#include "cmain.h"
#include "dovrel.h"

#include "crawlfixture.h"

#include "orderdb/datamd3.h"
#include "platform/db/db.h"
#include "platform/win/linklabel.h"
#include "webpages/aqdl.h"
#include "webpages/flash.h"
#include "webpages/login.h"

#include <QCheckBox>
#include <QTimer>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTreeWidget>

#include <sqlite3.h>

namespace {

struct WindowTest : CrawlFixture {
    void SetUp() override {
        CrawlFixture::SetUp();
        crawler.reset(); // the window brings its own
        // As the export does: the module first (it presets the texts), then the texts.
        dovrel::ensureDataModule();
        orderdb::hostFolder = host->folderText();
        orderdb::hostName = "Ardessa";
        orderdb::identity = "seller";
        w = dovrel::ensureWindow();
        market.setData(market::shopWithOrders(4, text::today().dateText()));
    }
    void TearDown() override {
        dovrel::freeAll();
        CrawlFixture::TearDown();
    }
    dovrel::TcmainForm* w = nullptr;
};

TEST_F(WindowTest, ModesCaptionsAndReuseBetweenCalls) {
    settings::IniFile(orderdb::hostSettingsFile()).writeString("system", "shopname", "甲店,,乙店"_gbk);
    w->prepareForDownload();
    w->show();
    EXPECT_EQ(w->wwh->count(), 3); // an empty item between two commas
    EXPECT_EQ(w->wwh->itemText(1), "");
    EXPECT_EQ(w->BitBtn2->text(), QStringLiteral("详细模式>>>")); // xsms absent: compact
    EXPECT_EQ(w->height(), 313);
    EXPECT_FALSE(w->CheckBox1->isVisible()); // launchMode 0
    w->BitBtn2->click();
    EXPECT_EQ(w->BitBtn2->text(), QStringLiteral("简洁模式>>>"));
    EXPECT_EQ(w->height(), 530);
    EXPECT_TRUE(settings::IniFile(orderdb::hostSettingsFile()).readBool("system", "xsms", false));

    w->wwh->setEditText("seller");
    w->wwmm->setText("secret");
    w->BitBtn1->click();
    ASSERT_TRUE(runUntil([&] { return w->model().buttonCaption == dovrel::caption::finished(); }));
    EXPECT_EQ(w->Label13->text(), "4");
    EXPECT_EQ(w->Label14->text(), "4");
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 4);
    EXPECT_EQ(w->ListView1->topLevelItem(0)->text(1), QStringLiteral("下载成功"));
    w->BitBtn1->click(); // "下载完成" closes without a question
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(win::shownMessages().empty());

    // The next call reuses the window, still logged in.
    w->prepareForDownload();
    EXPECT_EQ(w->BitBtn1->text(), QStringLiteral("开始下载"));
    EXPECT_EQ(w->Label13->text(), "0");
    EXPECT_EQ(w->ListView1->topLevelItemCount(), 0);
    EXPECT_EQ(w->Notebook1->currentIndex(), 0);
}

TEST_F(WindowTest, CloseQuestionDuringARun) {
    int orders = 0;
    w->crawler()->downloaddd = [&](const std::string&, const std::string&, const std::string&) {
        ++orders;
        if (orders == 2) {
            win::scriptAnswers({win::IDNO});
            w->close(); // No: the run goes on
        }
        if (orders == 3) {
            win::scriptAnswers({win::IDYES});
            w->close(); // Yes: the loop stops after this order
        }
        return dovrel::DownloadOutcome{"id=" + std::to_string(orders), {}};
    };
    w->prepareForDownload();
    w->show();
    w->wwh->setEditText("seller");
    w->wwmm->setText("secret");
    w->BitBtn1->click();
    ASSERT_TRUE(runUntil([&] { return !w->isVisible(); }));
    runUntil([] { return false; }, 300);
    EXPECT_EQ(orders, 3);
    ASSERT_EQ(win::shownMessages().size(), 2u);
    EXPECT_EQ(win::shownMessages()[0].text, "下载没有完成，确定要退出吗?"_gbk);
    EXPECT_EQ(win::shownMessages()[0].caption, "Ardessa软件提示"_gbk);
    EXPECT_TRUE(w->model().stopRequested);
}

TEST_F(WindowTest, WebLoginFillsTheAccountAndStartsTheSearch) {
    w->prepareForDownload();
    w->show();
    w->Label19->click();
    webpages::TaqdlForm* a = w->webLoginWindow();
    ASSERT_TRUE(a && a->isVisible());
    EXPECT_EQ(a->windowTitle(), QStringLiteral("下载订单-帐号网页登录模式"));
    ASSERT_TRUE(runUntil([&] {
        auto* d = a->WebBrowser1->document();
        return d && !d->getElementsByName("TPL_username").empty();
    }));
    EXPECT_TRUE(text::contains(a->WebBrowser1->LocationURL(), "redirectURL="));
    // The person types into the marketplace's own page.
    webpages::fillLoginForm(a->WebBrowser1->document(), "seller", std::string("secret"));
    ASSERT_TRUE(runUntil([&] { return w->model().buttonCaption == dovrel::caption::finished(); }));
    EXPECT_FALSE(a->isVisible());
    EXPECT_EQ(w->wwh->currentText(), QStringLiteral("seller"));
    EXPECT_EQ(w->webLoginFlag, 1);
    EXPECT_EQ(w->Label14->text(), "4");
    // An account from a web login is never stored.
    EXPECT_EQ(settings::IniFile(webpages::accountsFile).readString("system", "defaultname", ""), "");
    EXPECT_EQ(webpages::flashRegistered, 1); // no Flash controls on this machine
}

TEST_F(WindowTest, RememberedAccountInTheBoxes) {
    webpages::RememberedAccounts().save("seller", "secret", true);
    w->prepareForDownload(); // empty box: the last account and its placeholder
    EXPECT_EQ(w->wwh->currentText(), QStringLiteral("seller"));
    EXPECT_EQ(w->wwmm->text(), QStringLiteral("pass"));
    EXPECT_TRUE(w->CheckBox3->isChecked());
    w->CheckBox3->click(); // unticked: the placeholder goes
    EXPECT_EQ(w->wwmm->text(), "");
    w->CheckBox3->click();
    EXPECT_EQ(w->wwmm->text(), ""); // and does not come back
    w->wwh->setEditText("someone");
    EXPECT_EQ(w->wwmm->text(), "");
    EXPECT_FALSE(w->CheckBox3->isChecked());
    // An account that would break its section is refused before anything starts.
    w->wwh->setEditText("a]b");
    w->wwmm->setText("pw");
    w->BitBtn1->click();
    ASSERT_EQ(win::shownMessages().size(), 1u);
    EXPECT_EQ(w->BitBtn1->text(), QStringLiteral("登录下载"));
    EXPECT_TRUE(w->BitBtn1->isEnabled());
    EXPECT_FALSE(w->WebBrowser1->Busy());
}

} // namespace

namespace {

// While another program holds the order database, a statement's wait keeps the window
// answering: its events (here a timer) run during the wait.
TEST_F(WindowTest, BusyWaitKeepsTheWindowAnswering) {
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(host->file("mydatabase.mdb").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    db::BusyWait wait = db::setBusyWait({});
    wait.limit = std::chrono::milliseconds(300);
    db::setBusyWait(wait); // the window's pump, a short limit
    bool answered = false;
    QTimer::singleShot(0, [&] { answered = true; });
    EXPECT_THROW(orderdb::DataModule3->ADOConnection1.execute("update shou set 快件号=''"_gbk), db::DbBusy);
    EXPECT_TRUE(answered);
    wait.limit = std::chrono::milliseconds(10000);
    db::setBusyWait(wait);
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
}

} // namespace
