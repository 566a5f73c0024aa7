#include "cmain.h"

#include "aqdl.h"
#include "modal.h"
#include "fhshow.h"
#include "login.h"
#include "trayrules.h"
#include "wlxq.h"

#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/log.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/web/view.h"
#include "platform/win/app.h"
#include "platform/win/launcher.h"
#include "platform/win/msgbox.h"
#include "platform/win/processend.h"
#include "platform/win/qtext.h"
#include "webpages/flash.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>


namespace shipping {
namespace {
QIcon dotIcon(QColor c) {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    QPainter g(&p);
    g.setBrush(c);
    g.setPen(Qt::NoPen);
    g.drawEllipse(2, 2, 12, 12);
    return QIcon(p);
}
QString q(std::string_view gbk) { return win::toQt(gbk); }
} // namespace

// Waiting orders are asked about before failed ones; an empty text means that the program may end
// without a question.
std::string exitQuestion(const OrderLists& lists) {
    if (!lists.queue().empty()) return "你有发货任务没有完成，确定要退出吗？"_gbk;
    if (!lists.list(ListKind::failed).empty()) return "你有发货失败的订单，确定要退出吗？"_gbk;
    return {};
}

Tcmainform::Tcmainform(std::string folder, win::Clock* clock, QWidget* parent)
    : QWidget(parent), Timer1(clock), folder_(std::move(folder)), clock_(clock),
      copyData_([this](const win::CopyData& m) {
          long answer = 0;
          guarded([&] { answer = WMCopyData(m); });
          return answer;
      }),
      smsRetry_(clock) {
    win::setDefaultCaption("软件提示"_gbk);
    webpages::flashRegistered = 1;
    setWindowFlags(Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    resize(471, 352);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    buildToolBar(layout);
    buildLists(layout);
    buildBottomPanel(layout);
    buildTray();

    engine_ = std::make_unique<ShippingEngine>(lists_, *WebBrowser1, *this, clock_);
    // The keep-alive runs once an ordinary login allows it to log in again.
    Timer1.setEnabled(false);
    Timer1.setInterval(800000);
    Timer1.setOnTimer([this] { guarded([&] { Timer1Timer(); }); });

    connectHandlers();

    // The lists of the last run come back, those of an instance that restarted itself
    // included. Only one instance from this folder keeps them: one of another account
    // that runs beside it keeps its lists in memory.
    listsLock_ = paths::FileLock::acquire(folder_ + "pelvaro.lists.lock", 3000);
    if (listsLock_.held()) {
        bool restarting = false;
        relogin_.startedByRestart = readListsFile(lists_, listsFile(), &restarting) && restarting;
        engine_->resume();
    }
    smsRetry_.setEnabled(false);
    smsRetry_.setInterval(5000);
    smsRetry_.setOnTimer([this] { guarded([&] { handOverPendingSms(); }); });
    setCaption("Pelmora");
    listsChanged();
}

// The tool bar: start/stop, progress, details, the delete and add menus, exit.
void Tcmainform::buildToolBar(QVBoxLayout* layout) {
    auto* bar = new QToolBar(this);
    auto tool = [&](const char* name, const char* textUtf8) {
        auto* b = new QToolButton(bar);
        b->setObjectName(name);
        b->setText(QString::fromUtf8(textUtf8));
        bar->addWidget(b);
        return b;
    };
    BitBtn1 = tool("BitBtn1", "已启动");
    TBItem1 = tool("TBItem1", "显示进程");
    TBItem3 = tool("TBItem3", "查看详情");
    TBSubmenuItem1 = tool("TBSubmenuItem1", "删除任务");
    auto* delMenu = new QMenu(TBSubmenuItem1);
    TBItem2 = delMenu->addAction(QString::fromUtf8("删除选中"));
    TBItem2->setObjectName("TBItem2");
    Button2 = delMenu->addAction(QString::fromUtf8("删除全部"));
    Button2->setObjectName("Button2");
    TBSubmenuItem1->setMenu(delMenu);
    TBSubmenuItem1->setPopupMode(QToolButton::InstantPopup);
    TBSubmenuItem2 = tool("TBSubmenuItem2", "加入任务");
    auto* addMenu = new QMenu(TBSubmenuItem2);
    TBItem5 = addMenu->addAction(QString::fromUtf8("加入选中任务"));
    TBItem5->setObjectName("TBItem5");
    BitBtn3 = addMenu->addAction(QString::fromUtf8("加入全部任务"));
    BitBtn3->setObjectName("BitBtn3");
    TBSubmenuItem2->setMenu(addMenu);
    TBSubmenuItem2->setPopupMode(QToolButton::InstantPopup);
    TBSubmenuItem2->setEnabled(false);
    BitBtn2 = tool("BitBtn2", "安全退出");
    layout->addWidget(bar);
}

// The three lists on their tabs: the queue, the failed orders, the shipped ones.
void Tcmainform::buildLists(QVBoxLayout* layout) {
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName("PageControl1");
    auto makeList = [&](const char* name, bool multi, int numberWidth, int mailWidth) {
        auto* l = new QTreeWidget;
        l->setObjectName(name);
        l->setRootIsDecorated(false);
        l->setSelectionBehavior(QAbstractItemView::SelectRows);
        l->setSelectionMode(multi ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
        l->setEditTriggers(QAbstractItemView::NoEditTriggers);
        l->setHeaderLabels({QString::fromUtf8("订单编号"), QString::fromUtf8("快递类型"), QString::fromUtf8("快递单号"),
                            QString::fromUtf8("处理结果")});
        if (numberWidth) l->setColumnWidth(0, numberWidth);
        l->setColumnWidth(1, 100);
        l->setColumnWidth(2, mailWidth);
        return l;
    };
    ListView1 = makeList("ListView1", false, 115, 120);
    ListView2 = makeList("ListView2", true, 0, 100);
    ListView3 = makeList("ListView3", true, 0, 100);
    TabSheet1 = ListView1;
    TabSheet2 = ListView2;
    TabSheet3 = ListView3;
    PageControl1->addTab(ListView1, q(OrderLists::tabName(ListKind::queue)));
    PageControl1->addTab(ListView2, q(OrderLists::tabName(ListKind::failed)));
    PageControl1->addTab(ListView3, q(OrderLists::tabName(ListKind::shipped)));
    layout->addWidget(PageControl1, 1);
}

// The row under the lists (shipping mode, SMS notice, pacing, the hidden browser's
// view) and the status bar.
void Tcmainform::buildBottomPanel(QVBoxLayout* layout) {
    auto* bottom = new QWidget(this);
    auto* row = new QHBoxLayout(bottom);
    row->setContentsMargins(4, 2, 4, 2);
    row->addWidget(new QLabel(QString::fromUtf8("发货模式："), bottom));
    ComboBox1 = new QComboBox(bottom);
    ComboBox1->setObjectName("ComboBox1");
    ComboBox1->addItems({QString::fromUtf8("优先采用[在线下单]模式发货"), QString::fromUtf8("仅采用[在线下单]模式发货"),
                         QString::fromUtf8("仅采用[自已联系物流]模式发货")});
    row->addWidget(ComboBox1);
    CheckBox1 = new QCheckBox(QString::fromUtf8("短信通知"), bottom);
    CheckBox1->setObjectName("CheckBox1");
    row->addWidget(CheckBox1);
    row->addWidget(new QLabel(QString::fromUtf8("发货频率："), bottom));
    SpinEdit1 = new QSpinBox(bottom);
    SpinEdit1->setObjectName("SpinEdit1");
    SpinEdit1->setRange(0, 1000);
    row->addWidget(SpinEdit1);
    row->addWidget(new QLabel(QString::fromUtf8("秒"), bottom));
    button1 = new QPushButton(bottom);
    button1->setObjectName("button1");
    button1->hide();
    Panel2 = new QWidget(bottom);
    Panel2->setObjectName("Panel2");
    Panel2->setFixedSize(8, 4);
    auto* p2 = new QVBoxLayout(Panel2);
    p2->setContentsMargins(0, 0, 0, 0);
    Panel3 = new QWidget(Panel2);
    Panel3->setObjectName("Panel3");
    p2->addWidget(Panel3);
    auto* p3 = new QVBoxLayout(Panel3);
    p3->setContentsMargins(0, 0, 0, 0);
    WebBrowser1 = new web::WebBrowser(this);
    WebView1 = new web::WebView(Panel3);
    WebView1->setBrowser(WebBrowser1);
    p3->addWidget(WebView1);
    row->addWidget(Panel2);
    layout->addWidget(bottom);
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName("StatusBar1");
    layout->addWidget(StatusBar1);
}

// The tray icon, its pictures and its menu.
void Tcmainform::buildTray() {
    ImageList1 = {"ImageList1", {dotIcon(QColor(0, 120, 215)), dotIcon(QColor(120, 180, 240))}};
    ImageList2 = {"ImageList2", {dotIcon(QColor(0, 160, 60)), dotIcon(QColor(120, 220, 140)), dotIcon(QColor(240, 180, 0))}};
    TrayIcon1 = new win::TrayIcon(clock_, this);
    TrayIcon1->setIcon(ImageList1.icons[0]);
    TrayIcon1->setHint("帐号登录中..."_gbk);
    TrayIcon1->setVisible(true);
    PopupMenu1 = new QMenu(this);
    ShowWindow1 = PopupMenu1->addAction(QString::fromUtf8("打开主界面(&S)"));
    HideWindow1 = PopupMenu1->addAction(QString::fromUtf8("隐藏主界面(&H)"));
    PopupMenu1->addSeparator();
    Exit1 = PopupMenu1->addAction(QString::fromUtf8("退出程序(&C)"));
    PopupMenu1->setDefaultAction(ShowWindow1);
    ShowWindow1->setEnabled(false);
    HideWindow1->setEnabled(false);
    TrayIcon1->setMenu(PopupMenu1);
}

// The controls' handlers, each guarded.
void Tcmainform::connectHandlers() {
    connect(WebBrowser1, &web::WebBrowser::NavigateComplete2, this,
            [this](web::Document* d, const std::string& url) { guarded([&] { engine_->NavigateComplete2(d, url); }); });
    connect(WebBrowser1, &web::WebBrowser::DocumentComplete, this,
            [this](web::Document* d, const std::string& url) { guarded([&] { engine_->DocumentComplete(d, url); }); });
    connect(WebBrowser1, &web::WebBrowser::NewWindow2, this, [](const std::string&, bool* cancel) { *cancel = true; });
    connect(BitBtn1, &QToolButton::clicked, this, [this] { guarded([&] { BitBtn1Click(); }); });
    connect(TBItem1, &QToolButton::clicked, this, [this] { guarded([&] { TBItem1Click(); }); });
    connect(TBItem3, &QToolButton::clicked, this, [this] { guarded([&] { TBItem3Click(); }); });
    connect(TBItem2, &QAction::triggered, this, [this] { guarded([&] { TBItem2Click(); }); });
    connect(Button2, &QAction::triggered, this, [this] { guarded([&] { Button2Click(); }); });
    connect(TBItem5, &QAction::triggered, this, [this] { guarded([&] { TBItem5Click(); }); });
    connect(BitBtn3, &QAction::triggered, this, [this] { guarded([&] { BitBtn3Click(); }); });
    connect(BitBtn2, &QToolButton::clicked, this, [this] { guarded([&] { BitBtn2Click(); }); });
    connect(button1, &QPushButton::clicked, this, [this] { guarded([&] { engine_->Button1Click(); }); });
    connect(PageControl1, &QTabWidget::currentChanged, this, [this] { guarded([&] { PageControl1Change(); }); });
    connect(SpinEdit1, &QSpinBox::valueChanged, this, [this] { guarded([&] { SpinEdit1Change(); }); });
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this] { guarded([&] { ComboBox1Change(); }); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { guarded([&] { CheckBox1Click(); }); });
    for (QTreeWidget* l : {ListView1, ListView2, ListView3})
        connect(l, &QTreeWidget::itemDoubleClicked, this, [this] { guarded([&] { TBItem3Click(); }); });
    connect(TrayIcon1, &win::TrayIcon::clicked, this, [this] { guarded([&] { TrayIcon1Click(); }); });
    connect(ShowWindow1, &QAction::triggered, this, [this] { guarded([&] { ShowWindow1Click(); }); });
    connect(HideWindow1, &QAction::triggered, this, [this] { guarded([&] { HideWindow1Click(); }); });
    connect(Exit1, &QAction::triggered, this, [this] { guarded([&] { BalloonHint1Click(); }); });
}

Tcmainform::~Tcmainform() = default;

void Tcmainform::keepLists(bool restarting) {
    if (!listsLock_.held()) return;
    std::string saved = lists_.save(restarting);
    if (saved == lastKept_) return; // a redraw without a change
    if (!saveListsText(saved, listsFile())) {
        text::writeLog("pelvaro", "cannot write " + listsFile());
        return;
    }
    lastKept_ = std::move(saved);
}

void Tcmainform::handOverPendingSms() {
    smsRetry_.setEnabled(false);
    if (engine_->handOverPendingSms() > 0) smsRetry_.setEnabled(true);
}

// The title, the caption under which messages are received and the copy used for the tray hint
// have to change together, so the title shouldn't be set directly.
void Tcmainform::setCaption(const std::string& gbk) {
    caption_ = gbk;
    setWindowTitle(q(gbk));
    copyData_.setCaption(gbk);
}

QTreeWidget* Tcmainform::listView(ListKind k) const {
    switch (k) {
    case ListKind::queue: return ListView1;
    case ListKind::failed: return ListView2;
    case ListKind::shipped: return ListView3;
    }
    return nullptr;
}

// Brings the rows in line with the entries: surplus rows go from the end, missing ones are
// appended and the rest are rewritten in place. Row i thus shows entry i, which lets the commands
// use a row's index as the list index. Selection stays with the row's position, not with the
// order: when entry 0 leaves, a selected row 0 then shows the former entry 1.
void Tcmainform::refreshList(ListKind k) {
    QTreeWidget* view = listView(k);
    const auto& entries = lists_.list(k);
    while (view->topLevelItemCount() > int(entries.size())) delete view->takeTopLevelItem(view->topLevelItemCount() - 1);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        QTreeWidgetItem* it = view->topLevelItem(int(i));
        if (!it) it = new QTreeWidgetItem(view);
        const OrderEntry& e = entries[i];
        it->setText(0, q(e.orderNumber));
        it->setText(1, q(e.courierName));
        it->setText(2, q(e.trackingNumber));
        it->setText(3, q(e.status));
    }
}

void Tcmainform::listsChanged() {
    for (ListKind k : {ListKind::queue, ListKind::failed, ListKind::shipped}) {
        refreshList(k);
        PageControl1->setTabText(int(k), q(lists_.tabCaption(k, !lists_.list(k).empty() || k == ListKind::queue)));
    }
    keepLists();
}

// ---- intake and hand-over ----

long Tcmainform::WMCopyData(const win::CopyData& msg) {
    const std::string text = msg.text();
    const bool wasEmpty = lists_.queue().empty();
    auto request = parseShipRequest(text);
    if (!request) {
        showFromTray();
        return 0;
    }
    lists_.enqueue(*request);
    listsChanged();
    TrayIcon1->hideBalloon();
    win::pauseMs(100, clock_); // the window goes on meanwhile
    if (!isVisible())
        TrayIcon1->showBalloon("Pelmora提示！"_gbk, "订单\""_gbk + request->orderNumber + "\"\r" + "已加入发货队列"_gbk,
                               win::TrayIcon::BalloonIcon::info, 10000);
    if (wasEmpty) engine_->Button1Click();
    return 0;
}

void Tcmainform::parlen(const std::string& caption, const std::string& text) {
    if (!win::findWindow(caption)) return;
    // A receiver that is slow or stopped does not freeze this window while it waits.
    win::sendText(caption, text, 5000, [this] { processMessages(); });
}

void Tcmainform::sendSms(const std::string& packet) { parlen(smsClientCaption(), packet); }

bool Tcmainform::smsClientPresent() { return win::findWindow(smsClientCaption()); }

// ---- engine host ----

void Tcmainform::tbzt(TrayState state) {
    const OrderEntry* h = lists_.head();
    TrayLook t = trayLook(state, caption_, h ? h->orderNumber : std::string(), h == nullptr);
    if (!t.apply) return;
    TrayIcon1->setIconList(t.iconList == 1 ? &ImageList1 : t.iconList == 2 ? &ImageList2 : nullptr);
    if (t.iconList == 0) TrayIcon1->setIcon(ImageList1.icons[0]);
    TrayIcon1->setCycleInterval(t.cycleMs ? t.cycleMs : 1000);
    TrayIcon1->setCycleIcons(t.cycleMs > 0);
    TrayIcon1->setHint(t.hint);
    if (t.show) TrayIcon1->setVisible(true);
    if (t.restartTimeout) engine_->restartTimeout();
}

void Tcmainform::processMessages() { win::processMessages(); }

std::string Tcmainform::pacingText() { return win::fromQt(SpinEdit1->text()); }

int Tcmainform::shippingMode() {
    // Read from the file at each call, so a choice saved by ComboBox1Change counts from the next
    // call on. The pacing and the text message notice come from their controls instead.
    settings::IniFile ini(settingsFile());
    return int(ini.readInteger("system", "fhms", 0));
}

bool Tcmainform::smsNoticeOn() { return CheckBox1->isChecked(); }

void Tcmainform::renewKeepAlive() {
    if (!Timer1.enabled()) return; // not yet running: nothing to renew
    // Switching the timer off and on starts its interval afresh, which puts off the next automatic
    // login for as long as shipping keeps renewing it.
    Timer1.setEnabled(false);
    processMessages();
    Timer1.setEnabled(true);
}

void Tcmainform::loginPage(web::Document& doc) { relogin_.loginPage(doc); }

void Tcmainform::reloginRefused(const std::string& text) {
    win::messageBox(text, "软件提示"_gbk, win::MB_OK | win::MB_ICONWARNING);
}

void Tcmainform::loginAgain() {
    // The setting picks which window comes first, the ordinary one when nothing is stored. False
    // means that the user gave up, and then the order must not be opened again.
    if (!loginSequence(settings::IniFile(settingsFile()).readBool("system", "dlms", true))) {
        endProgram(0);
        return;
    }
    // The order that met the login page is opened again.
    engine_->reopenHead();
}

void Tcmainform::loggedInPage() {
    webpages::restoreFlash();
    relogin_.loggedIn();
    tbzt(TrayState::idle);
}

void Tcmainform::restartAfterRefusal() {
    // The lists go with the program into its new instance, which is told so.
    keepLists(true);
    listsLock_ = paths::FileLock();
    Timer1.setEnabled(false);
    engine_->Timer2().setEnabled(false);
    engine_->Timer3().setEnabled(false);
    win::restartProgram(1);
}

void Tcmainform::Timer1Timer() {
    if (!relogin_.allowed) return;
    webpages::unregisterFlash();
    WebBrowser1->Navigate(webpages::loginPageUrl(webpages::LoginKind::automatic, webpages::buyerMessagesPageUrl()));
}

// ---- login ----

bool Tcmainform::loginSequence(bool ordinaryFirst) {
    // Shows one login window after the other until one logs in or ends the program. For example,
    // result 6 from the ordinary window opens the web window with its button, 6 there leads back,
    // and 1 from either returns true.
    LoginStep step = ordinaryFirst ? LoginStep::ordinary : LoginStep::webWithButton;
    for (;;) {
        int result = 0;
        if (step == LoginStep::ordinary) {
            TloginForm dlg(*this);
            result = dlg.runModal();
            // Run by hand for every result, because the dialog's own clean-up isn't tied to the
            // end of the modal run.
            dlg.FormClose();
        } else {
            // The window that follows loginCheckCode has no button, so it offers no way back to
            // the ordinary login.
            TaqdlForm dlg(*this, step == LoginStep::webWithButton);
            result = dlg.runModal();
            dlg.FormClose();
        }
        step = nextLoginStep(step, result);
        if (step == LoginStep::loggedIn) {
            engine_->setLoggedIn(true);
            // Orders that came in during the login, or were brought back after a restart, get
            // going here. An order already under way must not be started a second time.
            if (!lists_.queue().empty() && !engine_->headInFlight()) engine_->Button1Click();
            return true;
        }
        if (step == LoginStep::endProgram) return false;
    }
}

void Tcmainform::loggedInAs(const std::string& account, const std::string& password, bool ordinary) {
    std::size_t colon = account.find(':');
    if (!ordinary || colon != std::string::npos) StatusBar1->setText(q(" 登陆帐号："_gbk + account));
    setCaption("Pelmora-" + account.substr(0, colon));
    TrayIcon1->setHint(account);
    relogin_.loggedInAs(account, password, ordinary);
    if (ordinary) {
        Timer1.setEnabled(false);
        Timer1.setEnabled(true);
    } else {
        Timer1.setEnabled(false);
    }
}

bool Tcmainform::start() {
    const bool dlms = settings::IniFile(settingsFile()).readBool("system", "dlms", true);
    if (!loginSequence(dlms)) return false;
    FormShow();
    handOverPendingSms();
    return true;
}

void Tcmainform::FormShow() {
    // At the bottom right, by the size the window takes once laid out (its controls may
    // ask for more than it was made with), and within the screen's free area. move()
    // places the frame, whose size is known once the window is shown: placed before and
    // again after.
    auto place = [this] {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (!s) return;
        const QRect r = s->availableGeometry();
        const QSize outer = frameGeometry().size();
        move(std::max(r.left(), r.left() + r.width() - outer.width() - 10),
             std::max(r.top(), r.top() + r.height() - outer.height() - 50));
    };
    const bool first = firstShow_;
    if (first) {
        firstShow_ = false;
        if (layout()) layout()->activate();
        resize(size().expandedTo(minimumSizeHint()));
        place();
    }
    show();
    if (first) place();
    mainWindowShown = true;
    settings::IniFile ini(settingsFile(), settings::IniFile::Mode::Snapshot);
    loadingSettings_ = true;
    ComboBox1->setCurrentIndex(int(std::clamp<long long>(ini.readInteger("system", "fhms", 0), 0, 2)));
    SpinEdit1->setValue(int(std::clamp<long long>(ini.readInteger("system", "jgsj", 0), 0, 1000)));
    loadingSettings_ = false;
    // A change of the box by its stored value runs its steps as a click would.
    CheckBox1->setChecked(ini.readBool("system", "fhtz", false));
    tbzt(TrayState::idle);
    ShowWindow1->setEnabled(true);
    HideWindow1->setEnabled(true);
}

// ---- commands ----

void Tcmainform::BitBtn1Click() {
    const bool start = !engine_->started(); // the caption shows the engine's state, never decides it
    BitBtn1->setText(QString::fromUtf8(start ? "已启动" : "已停止"));
    engine_->setStarted(start);
    engine_->Button1Click();
}

void Tcmainform::TBItem2Click() {
    auto k = ListKind(PageControl1->currentIndex());
    QTreeWidget* view = listView(k);
    QTreeWidgetItem* it = view->currentItem();
    if (!it || !it->isSelected()) {
        win::messageBox("请选中一个任务！"_gbk, "软件提示"_gbk, win::MB_OK | win::MB_ICONWARNING, this);
        return;
    }
    lists_.remove(k, view->indexOfTopLevelItem(it));
    refreshList(k);
    keepLists();
    PageControl1->setTabText(int(k), q(lists_.tabCaption(k, !lists_.list(k).empty())));
}

void Tcmainform::Button2Click() {
    auto k = ListKind(PageControl1->currentIndex());
    lists_.clear(k);
    refreshList(k);
    keepLists();
    PageControl1->setTabText(int(k), q(OrderLists::tabName(k)));
}

void Tcmainform::TBItem5Click() {
    QTreeWidgetItem* it = ListView2->currentItem();
    if (!it || !it->isSelected()) {
        win::messageBox("请在失败中的订单中选中一个任务！"_gbk, "软件提示"_gbk, win::MB_OK | win::MB_ICONWARNING, this);
        return;
    }
    // As for a message from outside: the state before the move decides whether the engine needs a
    // start.
    const bool wasEmpty = lists_.queue().empty();
    lists_.requeueFailed({ListView2->indexOfTopLevelItem(it)});
    listsChanged();
    PageControl1->setTabText(1, q(lists_.tabCaption(ListKind::failed, !lists_.list(ListKind::failed).empty())));
    if (wasEmpty) engine_->Button1Click();
}

void Tcmainform::BitBtn3Click() {
    if (lists_.list(ListKind::failed).empty()) return;
    const bool wasEmpty = lists_.queue().empty();
    lists_.requeueFailed({});
    listsChanged();
    PageControl1->setTabText(1, q(OrderLists::tabName(ListKind::failed)));
    if (wasEmpty) engine_->Button1Click();
}

void Tcmainform::BitBtn2Click() {
    // Tells closeEvent that this close is meant as an exit and not as hiding.
    safeExit_ = true;
    close();
}

void Tcmainform::PageControl1Change() { TBSubmenuItem2->setEnabled(PageControl1->currentIndex() == 1); }

void Tcmainform::SpinEdit1Change() {
    // An emptied box has no number to store, so the last stored one stays.
    if (loadingSettings_ || SpinEdit1->text().isEmpty()) return;
    try {
        // A failed write is passed over in silence; the pacing still follows the box during this
        // run, because pacingText reads it there.
        settings::IniFile(settingsFile()).writeInteger("system", "jgsj", SpinEdit1->value());
    } catch (...) {
    }
}

void Tcmainform::ComboBox1Change() {
    if (loadingSettings_) return;
    try {
        settings::IniFile(settingsFile()).writeInteger("system", "fhms", ComboBox1->currentIndex());
    } catch (const std::exception& e) {
        win::showError(e);
    }
}

void Tcmainform::CheckBox1Click() {
    if (inCheckBoxClick_) return;
    inCheckBoxClick_ = true;
    const bool on = CheckBox1->isChecked();
    try {
        settings::IniFile(settingsFile()).writeBool("system", "fhtz", on);
        // Only ticking the box needs the SMS client.
        if (on && !win::findWindow(smsClientCaption())) {
            std::string prog;
            for (const char* name : {"parlen", "parlen.exe"})
                if (paths::fileExists(folder_ + name)) {
                    prog = folder_ + name;
                    break;
                }
            if (!prog.empty()) {
                win::launch(prog);
            } else {
                win::messageBox("软件目录下没有找到短信相关程序,请联系软件供应商购买此模块后再试!"_gbk, "软件提示"_gbk,
                                win::MB_OK | win::MB_ICONWARNING, this);
                CheckBox1->setChecked(false);
                settings::IniFile(settingsFile()).writeBool("system", "fhtz", false);
            }
        }
    } catch (const std::exception& e) {
        win::showError(e);
    }
    inCheckBoxClick_ = false;
}

// Every show re-reads the shipping settings into their controls and sets the tray idle.
void Tcmainform::showFromTray() {
    FormShow();
    // Brings a minimized window back to its normal size, which show() alone doesn't do.
    showNormal();
    raise();
    activateWindow();
}

void Tcmainform::TrayIcon1Click() { showFromTray(); }
void Tcmainform::ShowWindow1Click() { showFromTray(); }
void Tcmainform::HideWindow1Click() { hide(); }

void Tcmainform::BalloonHint1Click() {
    if (mainWindowShown) {
        BitBtn2Click();
        return;
    }
    webpages::restoreFlash();
    endProgram(0);
}

void Tcmainform::TBItem1Click() {
    if (TBItem1->text() == QString::fromUtf8("显示进程")) {
        TBItem1->setText(QString::fromUtf8("隐藏进程"));
        // Made at the first use and kept in fhshow for later ones. FormShow is called by hand
        // after each show.
        if (!fhshow) fhshow = new TfhshowForm(*this);
        fhshow->show();
        fhshow->FormShow();
    } else {
        TBItem1->setText(QString::fromUtf8("显示进程"));
        if (fhshow) fhshow->close();
    }
}

void Tcmainform::TBItem3Click() {
    auto k = ListKind(PageControl1->currentIndex());
    QTreeWidget* view = listView(k);
    QTreeWidgetItem* it = view->currentItem();
    if (!it || !it->isSelected()) {
        win::messageBox("请选中一个任务！"_gbk, "软件提示"_gbk, win::MB_OK | win::MB_ICONWARNING, this);
        return;
    }
    // A reference into the list: it must not be used after runModal, because orders can arrive or
    // leave while the dialog is open.
    const OrderEntry& e = lists_.list(k)[std::size_t(view->indexOfTopLevelItem(it))];
    TwlxqForm details(*this, e.orderNumber, e.courierName, e.trackingNumber);
    details.runModal();
}

// ---- closing ----

void Tcmainform::closeEvent(QCloseEvent* e) {
    // The title bar's close button only hides the window; shipping goes on behind the tray icon.
    if (!safeExit_) {
        e->ignore();
        hide();
        return;
    }
    std::string question = exitQuestion(lists_);
    if (!question.empty() &&
        win::messageBox(question, "软件提示"_gbk, win::MB_YESNO | win::MB_ICONQUESTION, this) != win::IDYES) {
        // Taken back after a "no", or the next click on the close button would ask again instead
        // of hiding.
        safeExit_ = false;
        e->ignore();
        return;
    }
    e->accept();
    FormClose();
}

void Tcmainform::FormClose() {
    webpages::restoreFlash();
    if (fhshow) fhshow->close();
    endProgram(0);
}

void Tcmainform::endProgram(int code) {
    // The lists file is free at once for an instance started next.
    listsLock_ = paths::FileLock();
    TrayIcon1->setVisible(false);
    if (onProgramEnd) onProgramEnd(code);
    else QCoreApplication::exit(code);
}

} // namespace shipping
