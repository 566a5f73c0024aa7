// The SMS client's main window TmsgForm: the three lists on their pages, the toolbar and
// menus, the status bar, the tray icon and the intake of handed-over packets. The state
// and the send loop live in SmsClient; the start-up steps and the rules it calls live
// in the plain parts beside it.
#pragma once

#include "apps/sms/history/history.h"
#include "apps/sms/queue/listsfile.h"
#include "apps/sms/queue/smsclient.h"
#include "apps/sms/startup/startup.h"

#include "platform/db/db.h"
#include "platform/win/app.h"
#include "platform/win/copydata.h"
#include "platform/win/trayicon.h"

#include <QMainWindow>
#include <QTimer>

#include <memory>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class QTreeWidget;

namespace sms {

class TjrForm;

class TmsgForm : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        std::string folder;                // the program's folder (suite path ending in the separator)
        std::vector<EmbeddedFile> libraries; // the gateway libraries the program carries
        GatewayPort* gateway = nullptr;    // null: the gateway adapter
        win::Clock* clock = nullptr;       // the send timer's clock (null: the system clock)
        std::string appTitle = "parlen";   // the caption that keeps a second copy out
    };
    explicit TmsgForm(Options options, QWidget* parent = nullptr);
    ~TmsgForm() override;

    // The start-up. False when the program is to end (a second copy, or the first login
    // given up); the window then is not to be shown.
    bool FormCreate();
    // The first showing (hides to the tray when automin is set).
    void FormShow();

    SmsClient& client() { return client_; }
    History& history() { return history_; }
    win::TrayIcon& tray() { return tray_; }
    const std::string& folder() const { return o_.folder; }
    std::string copyDataCaption() const { return mainWindow_->caption(); }

    // One handed-over packet (what a copy-data message to the window does).
    long handleCopyData(const std::string& text);

    // Commands.
    void switchClick();        // sending switch button and menu entry: sending on or off
    void newMessageClick();    // "发送短信" button and menu entry: the compose dialog for a new message
    void detailsClick();       // "短信详情" button, menu entry, list double-click: the current message in its dialog
    void deleteClick();        // "删除短信" button and menu entry: removes the first selected message of the active page
    void clearClick();         // "清空列表" entries: empties the active page's list (after its question)
    void switchAccountClick(); // "切换帐户" button and menu entry: the login dialog again
    void passwordClick();      // "修改密码" button and menu entry: the password dialog
    void balanceClick();       // "帐户余额" button and menu entry: asks the gateway for the balance
    void topUpClick();         // "帐户充值" button and menu entry: the contact text for a top-up
    void settingsClick();      // "系统设置" button and menu entry: the settings dialog
    void E2Click();            // "导入短信列表" entries: imports a list file into the queue
    void S1Click();            // "保存短信列表" menu entry: exports the active page's list
    void historyClick();       // "查看历史发送记录" menu entry: the history window
    void aboutClick();         // "关于" menu entry: the about box
    void contactClick();       // "联系我们" menu entry: the contact box
    void showFromTray();       // tray icon click and its "打开" entry: the window back from the tray

    // The file that keeps the lists from one run to the next (suite path), and its
    // writing of the changes so far (done after each batch of changes by itself).
    std::string listsFilePath() const { return o_.folder + "parlen.lists"; }
    void keepLists();
    const ListsFile& listsFile() const { return listsFile_; }

    // What the import and export commands do once a file is chosen.
    void importFrom(const std::string& path);
    void SaveToExecl(ListKind list, const std::string& path);

    // The lists as the window shows them (refreshed from the client's lists).
    QTreeWidget* listView(ListKind list) const;
    QTabWidget* pages() const { return PageControl1; }
    ListKind activeList() const;
    void refreshLists();
    QString statusText(int panel) const;
    QString switchCaption() const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    // The window's parts, panel by panel, and the wiring of their controls.
    void buildWindow();
    void buildLists();
    void buildToolBar();
    void buildMenus();
    void buildStatusBar();
    void buildTray();
    void connectHandlers();
    void showLogin(const std::string& balance);
    void refreshStatus();
    void refreshCaptions();
    std::vector<std::uint64_t> selectedIds(ListKind list) const;
    void listChanged(ListKind list);
    bool runLoginDialog(); // true when a login stands afterwards

    Options o_;
    AdapterGateway adapter_;
    GatewayPort& gateway_;
    ResponsiveGateway responsive_; // gateway_, its calls made while the window goes on
    // While the window lives, a statement waiting for another program's lock keeps it answering.
    db::BusyPump busyPump_{[] { win::processMessages(); }};
    db::Connection historyDb_;
    History history_;
    SmsClient client_;
    ListsFile listsFile_{client_.lists};
    win::TrayIcon tray_;
    win::IconList icons_;
    std::unique_ptr<win::CopyDataWindow> appWindow_;
    std::unique_ptr<win::CopyDataWindow> mainWindow_;
    bool quitting_ = false;
    bool shownOnce_ = false;
    bool dirty_[3] = {false, false, false};
    bool refreshQueued_ = false;
    // Work left to the event loop: a timer of the window's own goes with the window, so
    // none is left behind when the program quits before it runs.
    QTimer refreshTimer_;         // the lists repainted and kept once after many changes
    QTimer balloonTimer_;         // the intake's balloon, once the intake has answered
    std::string balloonNumbers_;  // the numbers of the last packet taken in

    QTabWidget* PageControl1 = nullptr;
    QTreeWidget* ListView1 = nullptr;
    QTreeWidget* ListView2 = nullptr;
    QTreeWidget* ListView3 = nullptr;
    QToolButton* ToolButton1 = nullptr; // the sending switch
    QLabel* panels_[3] = {nullptr, nullptr, nullptr};
    QMenu* trayMenu_ = nullptr;
    QAction* trayOpen_ = nullptr;
    QAction* trayQuit_ = nullptr;
    // The tool bar's command buttons and the entries of their drop-down menus.
    struct {
        QToolButton *newMessage, *details, *remove, *switchAccount, *password, *balance, *topUp, *settings, *quit;
        QAction *importList, *clearList;
    } tools_{};
    // The menu bar's entries.
    struct {
        QAction *switchSending, *newMessage, *details, *remove, *clearList, *importList, *exportList, *history, *quit;
        QAction *switchAccount, *password, *balance, *topUp, *settings, *about, *contact;
    } menu_{};
    TjrForm* jrForm_ = nullptr;
};

} // namespace sms
