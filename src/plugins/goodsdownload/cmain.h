// The goods-download window: the marketplace account and two filters, a tiny browser
// that logs in (or the web-login window) and lands on the goods-on-sale page, then the
// goods walk with its progress. The login rules and the walk are plain code beside it.
#pragma once

#include "goodswalk.h"
#include "webpages/login.h"

#include "platform/db/db.h"
#include "platform/win/app.h"

#include <QDialog>

#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TLinkLabel;

namespace web {
class Document;
class WebBrowser;
} // namespace web
namespace webpages {
class TaqdlForm;
}

namespace dovkast {

// What the window's browser does with a completed top-level page.
enum class GoodsPageRule {
    fillLogin,   // a: fill the login form and submit it
    loginFailed, // b: the marketplace refused the login
    sellerHome,  // c: go on to the goods page with the filters
    blank,       // d: nothing
    goodsPage,   // e: run the goods walk
    none
};
// The first rule that matches the completed URL. The automaton submits the automatic
// login once per start: a second login page of the same start is a failed login.
GoodsPageRule goodsPageRule(std::string_view url, bool loginPanelVisible, webpages::LoginAutomaton& automaton);

// The run state that the main button shows: log in and download, download (logged in),
// or the walk is done (the button closes the window).
enum class GoodsRunState { login, start, finished };
// "登录下载", "开始下载", "下载完成"
const std::string& runStateCaption(GoodsRunState state);

class TcmainForm : public QDialog, private GoodsWalkView {
    Q_OBJECT
public:
    explicit TcmainForm(QWidget* parent = nullptr);
    ~TcmainForm() override;

    QPushButton* BitBtn1;
    QPushButton* BitBtn3;
    web::WebBrowser* WebBrowser1;
    QLabel* Label15; // version
    QLabel* Label5;  // title
    QLabel* fcLabel1;
    QStackedWidget* Notebook1;
    QProgressBar* ProgressBar1;
    QLabel* Label4;
    QGroupBox* GroupBox1;
    QLineEdit* mjnc;
    QLineEdit* Edit1;
    QCheckBox* CheckBox1;
    QCheckBox* CheckBox2;
    QFrame* Panel7;
    QComboBox* wwh;
    QLineEdit* wwmm;
    QCheckBox* CheckBox3;
    TLinkLabel* Label19;
    QLabel* Label8;
    QProgressBar* ProgressBar2;

    GoodsRunState runState() const { return runState_; }

    int wwhTag = 0;             // 1: the account came from a web login
    bool stopRequested = false; // tested before each page and after each goods

    // The export's preparation of the window before it is shown.
    void prepare();

    void FormCreate();
    void FormShow();
    void CheckBox1Click(); // "同时下载货号(下载速度会减慢)" box: kept in the host settings (xzbbhh)
    void CheckBox2Click(); // "不重复下载" box: kept (bcfxz)
    void BitBtn1Click();   // main button: logs in and downloads, or closes once the walk is done
    void BitBtn3Click();   // "取消" button: closes the window (after its question)
    bool FormCloseQuery();
    void FormClose();
    // The browser's completed pages: the login, the goods page that starts the walk.
    void WebBrowser1DocumentComplete(web::Document* doc, const std::string& url);
    void WebBrowser1ProgressChange(int progress, int progressMax); // the browser's progress bar
    void wwhChange();      // account box: its remembered password and remember box
    void wwmmChange();     // password box: a typed password, no longer a web login's
    void Label19Click();   // "从淘宝网页登录" link: the web-login window
    void searchdd();       // the goods walk over the goods page, with its progress

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void reject() override;

private:
    // The constructor's parts, page by page.
    void buildHeader(QVBoxLayout* root);
    void buildFilterPage();
    void buildProgressPage();
    void buildButtons(QVBoxLayout* root);
    void connectHandlers();

    void progressText(const std::string& text) override;
    void progressMaximum(long long max) override;
    void progressStep() override;
    void processMessages() override;
    void pauseMs(int ms) override;
    bool shouldStop() const override { return stopRequested; }
    void writeBox(const char* key, bool value);
    // The run state, shown on BitBtn1.
    void setRunState(GoodsRunState state);
    // Before a walk: "登录下载" while the login panel shows, else "开始下载".
    void setReadyState();
    std::string filterQueryTarget() const;

    // While the window lives, a statement waiting for another program's lock keeps it answering.
    db::BusyPump busyPump_{[] { win::processMessages(); }};
    webpages::LoginAutomaton automaton_;
    GoodsRunState runState_ = GoodsRunState::login;
    webpages::TaqdlForm* webLogin_ = nullptr;
    bool walking_ = false;
    bool shownOnce_ = false;
};

} // namespace dovkast
