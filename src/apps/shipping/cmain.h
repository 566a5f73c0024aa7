// The shipping program's main window: the order queue, the failed and shipped lists,
// the toolbar commands, the shipping settings, the tray icon and the main browser in
// which the engine works. Its handlers are thin: the rules live in the engine, the
// lists, the account store and the tray rules beside it.
#pragma once

#include "accounts.h"
#include "engine.h"
#include "orderlists.h"
#include "relogin.h"
#include "platform/settings/paths.h"
#include "platform/win/copydata.h"
#include "platform/win/timer.h"
#include "platform/win/trayicon.h"

#include <QWidget>

class QVBoxLayout;

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QAction;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace web {
class WebBrowser;
class WebView;
} // namespace web

namespace shipping {

class TfhshowForm;

class Tcmainform : public QWidget, public EngineHost, private ReloginView {
    Q_OBJECT
public:
    // folder: the program's folder (suite path ending in a separator), where
    // pelvaro.ini, parlen and the lists kept across a restart lie. clock: null for the
    // system clock.
    explicit Tcmainform(std::string folder, win::Clock* clock = nullptr, QWidget* parent = nullptr);
    ~Tcmainform() override;

    // Program start: the login sequence, then the first show. False when the program
    // is to end instead.
    bool start();
    // Where the program's end goes (the application's exit by default).
    std::function<void(int exitCode)> onProgramEnd;

    // The caption, also the name other programs find the window by.
    void setCaption(const std::string& gbk);
    std::string caption() const { return caption_; }

    // Handlers.
    long WMCopyData(const win::CopyData& msg); // a packet from another program: an order joins the queue
    void parlen(const std::string& caption, const std::string& text); // hands a text to the window of that caption
    void BitBtn1Click();       // start/stop button: starts or stops the shipping of the queue
    void TBItem2Click();       // "delete" item: removes the selected order of the list shown
    void Button2Click();       // "clear" item: empties the list shown
    void TBItem5Click();       // failed list: the selected failed order goes back to the queue
    void BitBtn3Click();       // failed list: every failed order goes back to the queue
    void BitBtn2Click();       // exit button: ends the program after its question
    void PageControl1Change(); // list tabs: the failed list's menu only on its own tab
    void SpinEdit1Change();    // pacing box: kept in pelvaro.ini (jgsj)
    void ComboBox1Change();    // shipping mode box: kept in pelvaro.ini (fhms)
    void CheckBox1Click();     // "短信通知" box: kept (fhtz); ticking it starts the SMS client
    void TrayIcon1Click();     // tray icon: shows the window
    void ShowWindow1Click();   // tray menu "show": shows the window
    void HideWindow1Click();   // tray menu "hide": hides the window
    void BalloonHint1Click();  // tray menu "exit": ends the program (by the exit button once shown)
    void TBItem1Click();       // progress button: shows or hides the progress window
    void TBItem3Click();       // details button (or a double click): the selected order's details
    void Timer1Timer();        // keep-alive: logs in again in the hidden browser
    void FormShow();

    // EngineHost: what the engine asks of the window.
    void tbzt(TrayState state) override;
    void processMessages() override;
    std::string pacingText() override;
    int shippingMode() override;
    bool smsNoticeOn() override;
    void sendSms(const std::string& packet) override;
    bool smsClientPresent() override;
    void renewKeepAlive() override;
    void loginPage(web::Document& doc) override;
    void loggedInPage() override;
    void listsChanged() override;

    // The login sequence (run at start, and again when a login page turns up after a
    // web login). False: the program is to end.
    bool loginSequence(bool ordinaryFirst);
    // A successful login's effects on the window.
    void loggedInAs(const std::string& account, const std::string& password, bool ordinary);

    std::string settingsFile() const { return folder_ + "pelvaro.ini"; }
    // The file that keeps the lists from one run to the next (suite path), and whether
    // this instance keeps it (another instance from the same folder may hold it).
    std::string listsFile() const { return folder_ + "pelvaro.lists"; }
    bool keepsLists() const { return listsLock_.held(); }
    AccountStore& accounts() { return accounts_; }
    OrderLists& lists() { return lists_; }
    ShippingEngine& engine() { return *engine_; }
    web::WebBrowser& browser() { return *WebBrowser1; }
    win::TrayIcon& tray() { return *TrayIcon1; }
    win::Clock* clock() const { return clock_; }
    const std::string& folder() const { return folder_; }
    QTreeWidget* listView(ListKind k) const;

    // The hidden browser's automatic login.
    Relogin& relogin() { return relogin_; }

    // Fields.
    bool mainWindowShown = false;

    // Controls.
    QToolButton *BitBtn1, *TBItem1, *TBItem3, *TBSubmenuItem1, *TBSubmenuItem2, *BitBtn2;
    QAction *TBItem2, *Button2, *TBItem5, *BitBtn3;
    QTabWidget* PageControl1;
    QWidget *TabSheet1, *TabSheet2, *TabSheet3;
    QTreeWidget *ListView1, *ListView2, *ListView3;
    QComboBox* ComboBox1;
    QCheckBox* CheckBox1;
    QSpinBox* SpinEdit1;
    QPushButton* button1;
    QWidget *Panel2, *Panel3;
    web::WebBrowser* WebBrowser1;
    web::WebView* WebView1;
    QLabel* StatusBar1;
    win::TrayIcon* TrayIcon1;
    QMenu* PopupMenu1;
    QAction *ShowWindow1, *HideWindow1, *Exit1;
    win::Timer Timer1;
    win::IconList ImageList1, ImageList2;
    TfhshowForm* fhshow = nullptr;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    // The constructor's parts, panel by panel.
    void buildToolBar(QVBoxLayout* layout);
    void buildLists(QVBoxLayout* layout);
    void buildBottomPanel(QVBoxLayout* layout);
    void buildTray();
    void connectHandlers();

    void showFromTray();
    void refreshList(ListKind k);
    void endProgram(int code);
    // ReloginView: the re-login's box, the login windows again, the restart.
    void reloginRefused(const std::string& text) override;
    void loginAgain() override;
    void restartAfterRefusal() override;
    void FormClose();
    void keepLists(bool restarting = false);
    void handOverPendingSms();

    std::string folder_;
    win::Clock* clock_;
    std::string caption_;
    OrderLists lists_;
    AccountStore accounts_;
    std::unique_ptr<ShippingEngine> engine_;
    win::CopyDataWindow copyData_;
    bool safeExit_ = false;
    bool firstShow_ = true;
    bool inCheckBoxClick_ = false;
    bool loadingSettings_ = false;
    Relogin relogin_{*this};
    paths::FileLock listsLock_;
    std::string lastKept_; // the lists as last written
    win::Timer smsRetry_; // hands over the SMS left due by an earlier run, once the SMS client is there
};

// The question of a safe exit (empty: none).
std::string exitQuestion(const OrderLists& lists);

} // namespace shipping
