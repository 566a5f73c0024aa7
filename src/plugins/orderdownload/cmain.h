// The order-download window: filters and login on page "p1", the run's progress and
// its list on page "p2", the main button that logs in, searches, pauses, continues and
// closes. Its handlers pass on to the crawler, whose model it shows.
#pragma once

#include "crawler.h"
#include "detail/downloadorder.h"

#include "platform/db/db.h"
#include "platform/win/app.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QVBoxLayout;
class TLinkLabel;

namespace web {
class WebBrowser;
}
namespace webpages {
class TaqdlForm;
}

namespace dovrel {

// The crawler's boxes through the message-box helper, with the host's caption, owned by
// owner (null: no owner, for runs without a window).
class CrawlBoxes : public CrawlView {
public:
    explicit CrawlBoxes(QWidget* owner = nullptr) : owner_(owner) {}
    int warn(const std::string& text) override;
    void showError(const std::string& text) override;
    void processMessages() override;

private:
    QWidget* owner_;
};

class TcmainForm : public QDialog, private CrawlBoxes {
    Q_OBJECT
public:
    explicit TcmainForm(QWidget* parent = nullptr);
    ~TcmainForm() override;

    // Header
    QLabel* Image1;
    QLabel* Label15; // "E" + version
    QLabel* Label5;
    QLabel* Image4;
    QLabel* fcLabel1;
    QPlainTextEdit* Memo1; // hidden: the page a context-menu run hands over
    QStackedWidget* Notebook1;
    // Page p1
    QGroupBox* GroupBox1;
    QDateEdit* Date1;
    QDateEdit* Date2;
    QComboBox* time1;
    QComboBox* time2;
    QLineEdit* min1;
    QLineEdit* min2;
    QLineEdit* mjnc;
    QLineEdit* ddbh;
    QComboBox* ddzt;
    QFrame* Panel7;
    QComboBox* wwh;
    QLineEdit* wwmm;
    QCheckBox* CheckBox3;
    TLinkLabel* Label19;
    QLabel* Label4;
    TLinkLabel* Label18;
    QProgressBar* ProgressBar1;
    // Page p2
    QLabel* Label8;
    QProgressBar* ProgressBar2;
    QProgressBar* Gauge1;
    QLabel* Label13;
    QLabel* Label14;
    QLabel* Label16;
    TLinkLabel* Label12;
    QCheckBox* CheckBox4;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    // List and buttons
    QFrame* Panel1;
    QTreeWidget* ListView1;
    QFrame* Panel3;
    QPushButton* BitBtn2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn3;

    web::WebBrowser* WebBrowser1;
    OrderCrawler* crawler() const { return crawler_; }
    CrawlModel& model() const { return crawler_->model(); }
    // The one downloader of the run under way (by its stamp), made on first use: what it
    // reads once (the rows that list several orders) serves every order of the run.
    OrderDownload& runDownload();

    // The web-login flag carried by the account box.
    int webLoginFlag = 0;

    void FormCreate();
    void FormShow();
    void BitBtn2Click();         // "详细模式>>>" button: the detailed or the compact window, kept (xsms)
    void BitBtn3Click();         // "取消" button: pauses a run under way and closes the window
    void CheckBox1Click();       // "下载完成关闭" box: kept in the host settings (xzclose)
    void CheckBox2Click();       // "下载完成打开软件" box: kept (xzopen)
    void CheckBox4Click();       // "不下载重复的订单" box: kept (bxzcf)
    void wwhChange();            // account box: its remembered password and remember box
    void wwmmChange();           // password box: a typed password, no longer a web login's
    void CheckBox3Click();       // "记住登录密码" box: the password box as remembering asks
    void Label18Click();         // "点击此处可切换其它帐号进行登录" link: the login panel again
    void Label19Click();         // "从淘宝网页登录" link: the web-login window
    void Notebook1PageChanged(); // pages: the run's page stamps the run's date and time
    bool FormCloseQuery();
    void FormClose();

    // The steps of a downloaddata call before the window is shown: a new run on page
    // "p1", the account box filled from the shop list and the last account.
    void prepareForDownload();
    // Puts an account into the box from code (no change event), as a web login does.
    void setAccountFromWebLogin(const std::string& nick);

    webpages::TaqdlForm* webLoginWindow() const { return aqdl_; }

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    // The constructor's parts, page by page.
    void buildHeader(QVBoxLayout* root);
    QStackedWidget* buildFilterPage();
    void buildRunPage();
    void buildListAndButtons(QVBoxLayout* root);
    void connectHandlers(QStackedWidget* loginArea);

    // CrawlView's model reports.
    void listReset() override;
    void entryAdded(int index) override;
    void entryChanged(int index) override;
    void modelChanged() override;
    void pageChanged(int page) override;

    void refresh();
    void rebuildList();
    void addListRow(int index);
    void updateListRow(int index);
    void applyDisplayMode(bool detailed);
    LoginInputs loginInputs() const;
    SearchFilters searchFilters() const;
    std::string caption(const char* suffix) const;

    // While the window lives, a statement waiting for another program's lock keeps it answering.
    db::BusyPump busyPump_{[] { win::processMessages(); }};
    OrderCrawler* crawler_;
    QStackedWidget* loginArea_ = nullptr;
    bool reportsOn_ = false; // the widgets the reports touch are built
    std::unique_ptr<OrderDownload> download_;
    text::DateTime downloadRun_; // the run stamp download_ serves
    webpages::TaqdlForm* aqdl_ = nullptr;
    bool accountFromCode_ = false;
    bool closeConfirmed_ = false;
};

} // namespace dovrel
