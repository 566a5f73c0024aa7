#include "msg.h"

#include "dialogs.h"
#include "formkit.h"

#include "apps/sms/accounts/loginrules.h"
#include "apps/sms/lists/listfile.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/filedialog.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"
#include "platform/text/log.h"

#include <QApplication>

#include <filesystem>
#include <unordered_set>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

namespace sms {

using win::fromQt;
using win::toQt;

namespace {

// The tray's pictures: a small envelope in a few shades, cycled.
std::vector<QIcon> trayPictures() {
    std::vector<QIcon> icons;
    for (int shade : {0x2a7ae2, 0x3f8ff0, 0x5aa4ff}) {
        QPixmap p(16, 16);
        p.fill(Qt::transparent);
        QPainter g(&p);
        g.setBrush(QColor(shade));
        g.setPen(Qt::white);
        // The right edge lies at 1 + 13 = 14, where the second flap line starts; both lines meet
        // at (8, 9).
        g.drawRect(1, 3, 13, 10);
        g.drawLine(1, 3, 8, 9);
        g.drawLine(14, 3, 8, 9);
        icons.emplace_back(p);
    }
    return icons;
}

} // namespace

TmsgForm::TmsgForm(Options options, QWidget* parent)
    : QMainWindow(parent),
      o_(std::move(options)),
      gateway_(o_.gateway ? *o_.gateway : static_cast<GatewayPort&>(adapter_)),
      responsive_(gateway_, [] { win::processMessages(); }),
      history_(historyDb_),
      client_(responsive_, history_, o_.clock),
      tray_(o_.clock) {
    setObjectName("msgForm");
    setWindowTitle(toQt(clientCaption()));
    client_.loop.pump = [] { win::processMessages(); };
    client_.loop.autosize = [this] { return readAutosize(o_.folder); };
    client_.onSwitch = [this](bool) { ToolButton1->setText(switchCaption()); };
    client_.lists.onChanged = [this](ListKind l) { listChanged(l); };
    refreshTimer_.setSingleShot(true);
    refreshTimer_.setInterval(0);
    QObject::connect(&refreshTimer_, &QTimer::timeout, this, [this] {
        refreshLists();
        keepLists();
    });
    balloonTimer_.setSingleShot(true);
    balloonTimer_.setInterval(0);
    QObject::connect(&balloonTimer_, &QTimer::timeout, this, [this] {
        tray_.showBalloon(intakeBalloonTitle(), intakeBalloonText(balloonNumbers_), win::TrayIcon::BalloonIcon::info, 10000);
    });
    buildWindow();
}

TmsgForm::~TmsgForm() = default;

void TmsgForm::buildWindow() {
    buildLists();
    buildToolBar();
    buildMenus();
    buildStatusBar();
    buildTray();
    connectHandlers();
    resize(820, 520);
}

// The three lists on their tabs: the queue, the failed messages, the sent ones.
void TmsgForm::buildLists() {
    PageControl1 = new QTabWidget(this);
    const char* fourth[] = {"队列状态", "失败原因", "发送状态"};
    QTreeWidget** views[] = {&ListView1, &ListView2, &ListView3};
    for (int i = 0; i < 3; ++i) {
        auto* v = new QTreeWidget(PageControl1);
        v->setObjectName(QString("ListView%1").arg(i + 1));
        v->setRootIsDecorated(false);
        v->setSelectionMode(QAbstractItemView::ExtendedSelection);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setAllColumnsShowFocus(true);
        v->setHeaderLabels({q("手机号"), q("主题"), q("短信内容"), q(fourth[i])});
        v->setColumnWidth(0, 160);
        v->setColumnWidth(2, 360);
        PageControl1->addTab(v, toQt(pageCaption(ListKind(i), 0)));
        *views[i] = v;
    }
    setCentralWidget(PageControl1);
}

// The tool bar: the sending switch, then one button per command (with its drop-down menu).
void TmsgForm::buildToolBar() {
    auto* bar = addToolBar(q("工具栏"));
    bar->setMovable(false);
    ToolButton1 = new QToolButton(this);
    ToolButton1->setText(switchCaption());
    bar->addWidget(ToolButton1);
    auto button = [&](const char* caption, QMenu* drop = nullptr) {
        auto* b = new QToolButton(this);
        b->setText(q(caption));
        if (drop) {
            b->setMenu(drop);
            b->setPopupMode(QToolButton::MenuButtonPopup);
        }
        bar->addWidget(b);
        return b;
    };
    auto* newDrop = new QMenu(this);
    tools_.importList = newDrop->addAction(q("导入短信列表(&E)"));
    auto* deleteDrop = new QMenu(this);
    tools_.clearList = deleteDrop->addAction(q("清空列表(&C)"));
    tools_.newMessage = button("发送短信", newDrop);
    tools_.details = button("短信详情");
    tools_.remove = button("删除短信", deleteDrop);
    tools_.switchAccount = button("切换帐户");
    tools_.password = button("修改密码");
    tools_.balance = button("帐户余额");
    tools_.topUp = button("帐户充值");
    tools_.settings = button("系统设置");
    tools_.quit = button("关闭退出");
}

// The menu bar: messages, account, help.
void TmsgForm::buildMenus() {
    auto* m1 = menuBar()->addMenu(q("短信(&F)"));
    menu_.switchSending = m1->addAction(q("开启或关闭自动伺服(&A)"));
    menu_.newMessage = m1->addAction(q("新建短信(&I)..."));
    menu_.details = m1->addAction(q("查看当前短信详情(&E)..."));
    menu_.remove = m1->addAction(q("删除当前短信(&D)"));
    menu_.clearList = m1->addAction(q("清空短信列表(&C)"));
    m1->addSeparator();
    menu_.importList = m1->addAction(q("导入短信列表(&O)"));
    menu_.exportList = m1->addAction(q("保存短信列表(&S)"));
    menu_.history = m1->addAction(q("查看历史发送记录(&L)"));
    m1->addSeparator();
    menu_.quit = m1->addAction(q("关闭退出(&C)"));
    auto* m2 = menuBar()->addMenu(q("帐户(&Z)"));
    menu_.switchAccount = m2->addAction(q("切换帐户(&R)..."));
    menu_.password = m2->addAction(q("更改帐户密码(&M)..."));
    menu_.balance = m2->addAction(q("查询帐户余额(&Y)"));
    menu_.topUp = m2->addAction(q("帐户充值(&G)"));
    menu_.settings = m2->addAction(q("系统设置(&S)..."));
    auto* m3 = menuBar()->addMenu(q("帮助(&H)"));
    menu_.about = m3->addAction(q("关于Vexlo(&M)..."));
    menu_.contact = m3->addAction(q("联系我们(&U)..."));
}

// The status bar: account, balance, gateway.
void TmsgForm::buildStatusBar() {
    for (int i = 0; i < 3; ++i) {
        panels_[i] = new QLabel(this);
        statusBar()->addWidget(panels_[i], i == 1 ? 1 : 0);
    }
    panels_[0]->setText(q("帐户："));
    panels_[1]->setText(q("余额："));
    panels_[2]->setText(q("网关："));
}

// The tray icon's pictures and menu.
void TmsgForm::buildTray() {
    icons_.name = "parlen";
    icons_.icons = trayPictures();
    trayMenu_ = new QMenu(this);
    trayOpen_ = trayMenu_->addAction(q("打开Vexlo主界面"));
    trayQuit_ = trayMenu_->addAction(q("关闭Vexlo"));
    tray_.setMenu(trayMenu_);
}

// Each control to its command: a tool button and its menu entry do the same.
void TmsgForm::connectHandlers() {
    for (QTreeWidget* v : {ListView1, ListView2, ListView3})
        connect(v, &QTreeWidget::itemDoubleClicked, this, [this] { detailsClick(); });

    auto onClick = [this](QToolButton* b, auto handler) { connect(b, &QToolButton::clicked, this, handler); };
    auto onTrigger = [this](QAction* a, auto handler) { connect(a, &QAction::triggered, this, handler); };
    onClick(ToolButton1, [this] { switchClick(); });
    onClick(tools_.newMessage, [this] { newMessageClick(); });
    onTrigger(tools_.importList, [this] { E2Click(); });
    onClick(tools_.details, [this] { detailsClick(); });
    onClick(tools_.remove, [this] { deleteClick(); });
    onTrigger(tools_.clearList, [this] { clearClick(); });
    onClick(tools_.switchAccount, [this] { switchAccountClick(); });
    onClick(tools_.password, [this] { passwordClick(); });
    onClick(tools_.balance, [this] { balanceClick(); });
    onClick(tools_.topUp, [this] { topUpClick(); });
    onClick(tools_.settings, [this] { settingsClick(); });
    onClick(tools_.quit, [this] { close(); });

    onTrigger(menu_.switchSending, [this] { switchClick(); });
    onTrigger(menu_.newMessage, [this] { newMessageClick(); });
    onTrigger(menu_.details, [this] { detailsClick(); });
    onTrigger(menu_.remove, [this] { deleteClick(); });
    onTrigger(menu_.clearList, [this] { clearClick(); });
    onTrigger(menu_.importList, [this] { E2Click(); });
    onTrigger(menu_.exportList, [this] { S1Click(); });
    onTrigger(menu_.history, [this] { historyClick(); });
    onTrigger(menu_.quit, [this] { close(); });
    onTrigger(menu_.switchAccount, [this] { switchAccountClick(); });
    onTrigger(menu_.password, [this] { passwordClick(); });
    onTrigger(menu_.balance, [this] { balanceClick(); });
    onTrigger(menu_.topUp, [this] { topUpClick(); });
    onTrigger(menu_.settings, [this] { settingsClick(); });
    onTrigger(menu_.about, [this] { aboutClick(); });
    onTrigger(menu_.contact, [this] { contactClick(); });

    onTrigger(trayOpen_, [this] { showFromTray(); });
    onTrigger(trayQuit_, [this] { close(); });
    connect(&tray_, &win::TrayIcon::clicked, this, [this] { showFromTray(); });
}

bool TmsgForm::FormCreate() {
    // 1. One copy only: the program's title is held by the first copy.
    appWindow_ = std::make_unique<win::CopyDataWindow>([](const win::CopyData&) { return 0L; });
    if (!appWindow_->setCaption(o_.appTitle)) {
        if (win::findWindow(o_.appTitle)) {
            win::messageBox("Vexlo已经打开,不能重复打开程序！"_gbk, "软件提示"_gbk, win::MB_OK);
            return false;
        }
        // No copy holds the title: the folder of the program windows cannot be used.
        warn("无法建立与其他程序的通信,其他程序将不能把短信交给本程序！"_gbk, this);
    }
    mainWindow_ = std::make_unique<win::CopyDataWindow>([this](const win::CopyData& m) { return handleCopyData(m.text()); });

    // 2. to 4. The gateway libraries, the history database, the automation clients.
    setLibraryFolder(o_.folder);
    std::error_code ec;
    std::filesystem::create_directories(paths::toNative("c:\\windows"), ec); // where the account files live
    installLibraries(o_.folder, o_.libraries);
    ensureHistoryDatabase(o_.folder);
    registerClients(o_.folder);

    // 5. The tray icon.
    tray_.setIconList(&icons_);
    tray_.setCycleInterval(500);
    tray_.setCycleIcons(true);
    tray_.setHint(clientCaption());
    tray_.setVisible(true);
    win::processMessages();

    // 6. The history database.
    try {
        historyDb_.close();
        historyDb_.setConnectionString(historyConnectionString(o_.folder));
        historyDb_.open();
    } catch (const std::exception& e) {
        win::showError("历史记录数据库parlen.mdb无法打开："_gbk + e.what());
        return true; // the window works without a login, its settings and its caption
    }
    try {
        upgradeHistory(historyDb_);
    } catch (const std::exception& e) {
        // The history works as it did; the upgrade is tried again at the next start.
        text::writeLog("parlen", std::string("parlen.mdb: ") + e.what());
    }

    // 7. The login: the remembered account, else the dialog.
    LoginRules rules;
    std::optional<LoginRules::Outcome> automatic;
    try {
        automatic = rules.autoLogin(responsive_);
    } catch (const std::exception& e) {
        win::showError(e); // then the dialog
    }
    if (automatic && automatic->ok) {
        client_.setLogin(automatic->login, automatic->balance);
    } else {
        if (automatic) warn(automatic->warning, this);
        if (!runLoginDialog()) return false;
    }
    refreshStatus();

    // The lists of the last run come back; from now on they are kept as they change.
    // (Read only now: before a login the send timer would fail every message.)
    if (!listsFile_.open(listsFilePath()))
        warn("上次保存的短信列表parlen.lists已损坏,无法读取。"_gbk, this);
    refreshLists();

    // 8. The settings.
    const ParlenSettings s = ParlenSettings::load(o_.folder);
    client_.setInterval(s.fspl);
    client_.setSending(s.autoplay);
    ToolButton1->setText(switchCaption());

    // 9. The caption other programs send to.
    mainWindow_->setCaption(smsClientCaption());
    return true;
}

// The result is the client's state and not the dialog's, so an earlier login still counts when the
// dialog is left without a new one.
bool TmsgForm::runLoginDialog() {
    TloginForm dlg(client_, o_.folder, this);
    dlg.exec();
    if (dlg.loggedIn()) refreshStatus();
    return client_.loggedIn();
}

// Called at each show event, also when the window returns from the tray. Without shownOnce_ the
// automin setting would hide the window again each time the user opened it.
void TmsgForm::FormShow() {
    if (shownOnce_) return;
    shownOnce_ = true;
    // The timer lets the current show finish before the window is minimised and hidden.
    if (ParlenSettings::load(o_.folder).automin)
        QTimer::singleShot(1, this, [this] {
            showMinimized();
            hide();
        });
}

void TmsgForm::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    FormShow();
}

// The hide is deferred until Qt has finished with the state change that is being reported here.
void TmsgForm::changeEvent(QEvent* e) {
    QMainWindow::changeEvent(e);
    // Minimising leaves only the tray icon.
    if (e->type() == QEvent::WindowStateChange && isMinimized()) QTimer::singleShot(0, this, [this] { hide(); });
}

void TmsgForm::closeEvent(QCloseEvent* e) {
    if (quitting_) return e->accept();
    if (win::messageBox(quitQuestion(client_.lists.size(ListKind::Queue)), {}, win::MB_YESNO | win::MB_ICONQUESTION, this) !=
        win::IDYES) {
        e->ignore();
        return;
    }
    quitting_ = true;
    keepLists();
    e->accept();
    tray_.setVisible(false);
    qApp->quit();
}

long TmsgForm::handleCopyData(const std::string& text) {
    const PacketParts p = client_.intake(text);
    tray_.hideBalloon();
    // The balloon comes once the messages waiting have run, from the event loop: run here,
    // they could start a send tick inside the intake, which waits on the gateway while
    // the sender waits on this answer.
    balloonNumbers_ = p.numbers;
    balloonTimer_.start();
    // The sender takes the message as handed over once this returns: it is kept first.
    keepLists();
    return 0;
}

void TmsgForm::keepLists() {
    if (!listsFile_.flush())
        text::writeLog("parlen", "cannot write " + listsFilePath());
}

QTreeWidget* TmsgForm::listView(ListKind list) const {
    return list == ListKind::Queue ? ListView1 : list == ListKind::Failed ? ListView2 : ListView3;
}

// The cast holds because buildWindow adds the tabs in ListKind order and none is moved or removed
// later.
ListKind TmsgForm::activeList() const { return ListKind(PageControl1->currentIndex()); }

QString TmsgForm::switchCaption() const {
    return toQt(client_.sending() ? switchOnCaption() : switchOffCaption());
}

QString TmsgForm::statusText(int panel) const { return panels_[panel]->text(); }

void TmsgForm::refreshStatus() {
    if (!client_.loggedIn()) return;
    panels_[0]->setText(toQt(client_.login.account));
    panels_[1]->setText(toQt("帐户余额："_gbk + client_.balance));
    panels_[2]->setText(toQt(client_.login.gateway));
}

void TmsgForm::listChanged(ListKind list) {
    // Many changes in a row (a list file, a fast queue) repaint once and are written once.
    dirty_[int(list)] = true;
    listsFile_.changed();
    if (refreshQueued_) return;
    refreshQueued_ = true;
    refreshTimer_.start();
}

// Also called directly by commands that need the rows up to date at once. A timer still waiting at
// that time finds the lists clean and only sets the tab titles again.
void TmsgForm::refreshLists() {
    // Cleared first, so a change that arrives from here on queues a new refresh.
    refreshQueued_ = false;
    for (int i = 0; i < 3; ++i) {
        const ListKind k = ListKind(i);
        PageControl1->setTabText(i, toQt(pageCaption(k, client_.lists.size(k))));
        if (!dirty_[i]) continue;
        dirty_[i] = false;
        QTreeWidget* v = listView(k);
        const auto& items = client_.lists.items(k);
        // Lists change by appending, removing and changing items: rows of items that are
        // gone go, new items get new rows, and only changed items are painted anew.
        auto rowId = [](QTreeWidgetItem* row) { return row->data(0, Qt::UserRole).toULongLong(); };
        std::unordered_set<std::uint64_t> live;
        for (const SmsItem& it : items) live.insert(it.id);
        v->setUpdatesEnabled(false);
        // Goes from the bottom up, so that removing a row does not shift those still to be
        // visited. takeTopLevelItem hands over ownership, hence the delete.
        for (int r = v->topLevelItemCount() - 1; r >= 0; --r)
            if (!live.count(rowId(v->topLevelItem(r)))) delete v->takeTopLevelItem(r);
        for (std::size_t r = 0; r < items.size(); ++r) {
            const SmsItem& it = items[r];
            QTreeWidgetItem* row = v->topLevelItem(int(r));
            // With the dead rows gone, the rest stand in the order of the items, so a different id
            // at r means a new item belongs there. Rows 1, 2, 3 against items 1, 3, 4: row 2 is
            // removed, 1 and 3 match, and 4 is inserted at position 2.
            if (!row || rowId(row) != it.id) {
                row = new QTreeWidgetItem;
                v->insertTopLevelItem(int(r), row);
            } else if (row->data(0, Qt::UserRole + 1).toULongLong() == it.revision) {
                continue;
            }
            // The id links the row to its item for selectedIds; the revision lets the next refresh
            // skip the row while the item is unchanged.
            row->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(it.id));
            row->setData(0, Qt::UserRole + 1, QVariant::fromValue<qulonglong>(it.revision));
            row->setText(0, toQt(it.numbers));
            row->setText(1, toQt(it.subject));
            row->setText(2, toQt(it.content));
            row->setText(3, toQt(it.state));
        }
        v->setUpdatesEnabled(true);
    }
}

// Follows the rows from top to bottom, so front() is the topmost selected one.
std::vector<std::uint64_t> TmsgForm::selectedIds(ListKind list) const {
    std::vector<std::uint64_t> ids;
    QTreeWidget* v = listView(list);
    for (int r = 0; r < v->topLevelItemCount(); ++r)
        if (v->topLevelItem(r)->isSelected()) ids.push_back(v->topLevelItem(r)->data(0, Qt::UserRole).toULongLong());
    return ids;
}

void TmsgForm::switchClick() {
    client_.toggleSending();
    ToolButton1->setText(switchCaption());
}

void TmsgForm::newMessageClick() {
    TsendForm dlg(client_.lists, this);
    dlg.fill({}, {}, stateWaiting(), {}, "发送短信"_gbk);
    dlg.exec();
}

// The lists are refreshed first so that the selection is read from rows that match the items. The
// queue is closed to editing while sending runs, because the sending loop works on the same items;
// failed and sent messages can be opened at any time.
void TmsgForm::detailsClick() {
    refreshLists();
    const ListKind list = activeList();
    if (client_.lists.empty(list)) return;
    if (list == ListKind::Queue && client_.sending()) {
        warn("正在发送短信,请先停止再查看修改！"_gbk, this);
        return;
    }
    const auto ids = selectedIds(list);
    // Null covers both cases, nothing selected and an id no longer in the list, and both lead to
    // the same warning.
    const SmsItem* item = ids.empty() ? nullptr : client_.lists.find(list, ids.front());
    if (!item) {
        warn("请先选中一条短信记录！"_gbk, this);
        return;
    }
    TsendForm dlg(client_.lists, this);
    // item is read only before exec, since the list may change while the dialog processes events.
    dlg.fill(item->numbers, item->subject, item->state, item->content,
             list == ListKind::Queue ? "修改"_gbk : "重新发送"_gbk, item->id);
    if (list == ListKind::Sent) dlg.BitBtn1->setEnabled(false);
    dlg.exec();
}

void TmsgForm::deleteClick() {
    refreshLists();
    const ListKind list = activeList();
    if (client_.lists.empty(list)) return;
    const auto ids = selectedIds(list);
    if (ids.empty()) {
        warn("请先选中一条短信记录！"_gbk, this);
        return;
    }
    client_.lists.remove(list, ids.front());
    // Takes the row off the screen now instead of waiting for the timer of listChanged.
    refreshLists();
}

void TmsgForm::clearClick() {
    // Taken before the question appears, so the list that is cleared is the one the question
    // named.
    const ListKind list = activeList();
    if (client_.lists.empty(list)) return;
    // Indexed by ListKind, so the order must stay queue, failed, sent.
    static const std::string* questions[] = {&"确定要删除所有短信发送队列?"_gbk, &"确定要删除所有发送失败的短信?"_gbk,
                                             &"确定要删除所有发送成功的短信?"_gbk};
    if (win::messageBox(*questions[int(list)], {}, win::MB_YESNO | win::MB_ICONQUESTION, this) != win::IDYES) return;
    client_.lists.clear(list);
    refreshLists();
}

void TmsgForm::switchAccountClick() {
    runLoginDialog();
    refreshStatus();
}

void TmsgForm::passwordClick() {
    TxgmmForm dlg(client_, this);
    dlg.exec();
}

void TmsgForm::balanceClick() {
    win::guarded([&] {
        const std::string r = client_.queryBalance();
        win::messageBox("帐户\""_gbk + client_.login.account + "\"的余额为:"_gbk + r, {}, win::MB_OK, this);
        refreshStatus();
    });
}

void TmsgForm::topUpClick() { win::messageBox(contactText(), {}, win::MB_OK, this); }
void TmsgForm::contactClick() { win::messageBox(contactText(), "联系我们"_gbk, win::MB_OK, this); }

void TmsgForm::aboutClick() {
    win::messageBox("Vexlo手机短信通(M"_gbk + text::formatNumber(parlenVersion(o_.folder)) + ")", "软件版本号"_gbk,
                    win::MB_OK, this);
}

void TmsgForm::settingsClick() {
    TszForm dlg(client_, o_.folder, this);
    dlg.exec();
}

void TmsgForm::historyClick() {
    // Made at the first use and shown again after that; show() instead of exec() leaves the main
    // window usable beside it.
    if (!jrForm_) jrForm_ = new TjrForm(client_, history_, this, this);
    jrForm_->show();
    jrForm_->raise();
}

void TmsgForm::E2Click() {
    const std::string path = win::openFileDialog(this, {"*.xls", "*.csv"});
    if (path.empty()) return;
    importFrom(path);
}

void TmsgForm::importFrom(const std::string& path) {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ListOutcome r = importList(path, [&](const ListRow& row) {
        client_.lists.enqueue(row.numbers, row.subject, row.content);
    });
    QApplication::restoreOverrideCursor();
    refreshLists();
    keepLists();
    win::messageBox(r.message, {}, r.ok ? win::MB_OK : win::MB_ICONWARNING, this);
}

// Only the queue is barred while sending runs; the other two lists can be saved meanwhile. An
// empty list ends the command without a message.
void TmsgForm::S1Click() {
    const ListKind list = activeList();
    if (list == ListKind::Queue && client_.sending()) {
        warn("正在发送短信,请先停止再导出！"_gbk, this);
        return;
    }
    if (client_.lists.empty(list)) return;
    const std::string path = win::saveFileDialog(this, {"Microsoft Excel 文件(*.xls)"_gbk}, o_.folder);
    if (path.empty()) return;
    SaveToExecl(list, path);
}

// Copies the items into rows first, so exportList works on its own data. The state column is not
// saved, so a message read in again by importFrom comes back as a new queue entry with only its
// numbers, subject and content.
void TmsgForm::SaveToExecl(ListKind list, const std::string& path) {
    std::vector<ListRow> rows;
    for (const SmsItem& i : client_.lists.items(list)) rows.push_back({i.numbers, i.subject, i.content});
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const ListOutcome r = exportList(path, rows);
    QApplication::restoreOverrideCursor();
    win::messageBox(r.message, {}, r.ok ? win::MB_OK : win::MB_ICONWARNING, this);
}

// The window may have been minimised before it was hidden, so showNormal is needed to bring it
// back at its usual size and not as a minimised window.
void TmsgForm::showFromTray() {
    showNormal();
    raise();
    activateWindow();
}

} // namespace sms
