/*
 * Builds the order-download dialog in code and keeps its widgets in step with the crawler's model.
 * The crawler pulls the user's input through the loginInputs and searchFilters callbacks and
 * pushes its progress back through modelChanged, listReset, entryAdded, entryChanged and
 * pageChanged, which redraw from model(). The widgets must exist before such a report is acted on,
 * so reportsOn_ is set only at the end of connectHandlers. webLoginFlag tells whether the account
 * came from a web login, and accountFromCode_ keeps code that fills the account box from looking
 * like typing. The Cancel button, the title bar and the crawler's closeWindow all close through
 * reject(), which hides the dialog so that it can be shown again.
 */
#include "cmain.h"

#include "webpages/loginpanel.h"

#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/settings/inifile.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"
#include "platform/web/browser.h"
#include "platform/win/app.h"
#include "platform/win/linklabel.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"
#include "webpages/aqdl.h"
#include "webpages/flash.h"
#include "webpages/pages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStackedWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

using win::fromQt;
using win::toQt;

namespace dovrel {

namespace {

QLabel* label(const char* utf8, QWidget* parent) { return new QLabel(QString::fromUtf8(utf8), parent); }

// The time of day is dropped here and comes back as midnight in fromQDate; hour and minute travel
// separately in SearchFilters.
QDate toQDate(const text::DateTime& d) { return QDate(d.year, d.month, d.day); }
text::DateTime fromQDate(const QDate& d) { return text::DateTime{d.year(), d.month(), d.day(), 0, 0, 0}; }

// The heights are 217 apart, just what applyDisplayMode takes from Panel1 (218 down to 1), so a
// change to one pair calls for a change to the other.
constexpr int detailedHeight = 530, compactHeight = 313;

} // namespace

// The browser comes first because the crawler is given its pointer, and Notebook1 must exist
// before the page builders add to it.
TcmainForm::TcmainForm(QWidget* parent) : QDialog(parent), CrawlBoxes(this) {
    setObjectName("TcmainForm");
    setWindowTitle(QStringLiteral("下载订单"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setFixedWidth(477);

    WebBrowser1 = new web::WebBrowser(this);
    crawler_ = new OrderCrawler(WebBrowser1, *this, nullptr, this);
    // The two callbacks read the widgets at the moment of the call, so the crawler gets what the
    // boxes hold then and not a copy from start-up. They are set before those widgets are built
    // and must not be called until the constructor has run through.
    crawler_->loginInputs = [this] { return loginInputs(); };
    crawler_->searchFilters = [this] { return searchFilters(); };
    crawler_->closeWindow = [this] {
        // FormCloseQuery lets a confirmed close pass without its question; reject() clears the
        // flag again, so it covers just this one close.
        closeConfirmed_ = true;
        reject();
    };

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);

    buildHeader(root);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName("Memo1");
    Memo1->hide();

    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    root->addWidget(Notebook1);

    // The order of these two calls fixes the page indexes (p1, p2, then p3), and the code passes
    // CrawlModel::p1 and p2 straight to setCurrentIndex. A page inserted between them would shift
    // the later ones.
    QStackedWidget* loginArea = buildFilterPage();
    buildRunPage();
    buildListAndButtons(root);
    connectHandlers(loginArea);

    // This runs after connectHandlers, so reports that arrive while the databases are opened
    // already find finished widgets; refresh() then draws the model's first state.
    FormCreate();
    refresh();
}

// Header: side picture with the version, title, logo, the context-menu note.
void TcmainForm::buildHeader(QVBoxLayout* root) {
    auto* header = new QHBoxLayout;
    Image1 = new QLabel(this);
    Image1->setObjectName("Image1");
    // The text is only a start value: FormShow replaces it with the version it gets for the host
    // folder.
    Label15 = new QLabel(QStringLiteral("E10.3"), this);
    Label15->setObjectName("Label15");
    auto* titles = new QVBoxLayout;
    Label5 = new QLabel(this);
    Label5->setObjectName("Label5");
    QFont bold = Label5->font();
    bold.setBold(true);
    Label5->setFont(bold);
    Image4 = new QLabel(this);
    Image4->setObjectName("Image4");
    fcLabel1 = new QLabel(toQt("用户可直接从淘后台网页上右键直接快速批量下载，无需帐户和\r\n密码，直接获取淘宝订单数据，速度更快、数据更全面。"_gbk), this);
    fcLabel1->setObjectName("fcLabel1");
    fcLabel1->setWordWrap(true);
    titles->addWidget(Label5);
    titles->addWidget(fcLabel1);
    header->addWidget(Label15);
    header->addLayout(titles, 1);
    header->addWidget(Image4);
    root->addLayout(header);
}

// Page p1: filters and login; the login area that shows the login panel or what stands
// behind it.
QStackedWidget* TcmainForm::buildFilterPage() {
    auto* p1 = new QWidget;
    p1->setObjectName("p1");
    auto* p1l = new QVBoxLayout(p1);
    GroupBox1 = new QGroupBox(QStringLiteral("订单过滤"), p1);
    GroupBox1->setObjectName("GroupBox1");
    auto* g = new QGridLayout(GroupBox1);
    // Item n is hour n ("00" at 0, "23" at 23), which lets searchFilters hand over currentIndex()
    // as the hour without parsing the text.
    auto hours = [](QComboBox* c) {
        for (int h = 0; h < 24; ++h) c->addItem(QString::asprintf("%02d", h));
    };
    Date1 = new QDateEdit(GroupBox1);
    Date1->setObjectName("Date1");
    Date1->setDisplayFormat("yyyy-MM-dd");
    Date1->setCalendarPopup(true);
    Date2 = new QDateEdit(GroupBox1);
    Date2->setObjectName("Date2");
    Date2->setDisplayFormat("yyyy-MM-dd");
    Date2->setCalendarPopup(true);
    time1 = new QComboBox(GroupBox1);
    time1->setObjectName("time1");
    hours(time1);
    time2 = new QComboBox(GroupBox1);
    time2->setObjectName("time2");
    hours(time2);
    min1 = new QLineEdit(GroupBox1);
    min1->setObjectName("min1");
    min2 = new QLineEdit(GroupBox1);
    min2->setObjectName("min2");
    for (QLineEdit* m : {min1, min2}) {
        m->setMaximumWidth(36);
        // The dialog itself screens the keys of both boxes; eventFilter recognises them by
        // comparing with min1 and min2.
        m->installEventFilter(this);
    }
    mjnc = new QLineEdit(GroupBox1);
    mjnc->setObjectName("mjnc");
    ddbh = new QLineEdit(GroupBox1);
    ddbh->setObjectName("ddbh");
    ddzt = new QComboBox(GroupBox1);
    ddzt->setObjectName("ddzt");
    // The position in this list is the value that searchFilters passes on as ddzt, and FormShow
    // preselects index 2, "买家已付款". Reordering or inserting an entry changes the meaning of both.
    for (const char* s : {"全部", "等待买家付款", "买家已付款", "卖家已发货", "交易成功", "交易关闭", "待付款和待发货订单", "退款中的订单"})
        ddzt->addItem(QString::fromUtf8(s));
    auto* timeRow = new QHBoxLayout;
    timeRow->addWidget(Date1);
    timeRow->addWidget(time1);
    timeRow->addWidget(min1);
    timeRow->addWidget(label("至", GroupBox1));
    timeRow->addWidget(Date2);
    timeRow->addWidget(time2);
    timeRow->addWidget(min2);
    g->addWidget(label("时间：", GroupBox1), 0, 0);
    g->addLayout(timeRow, 0, 1, 1, 3);
    g->addWidget(label("昵称：", GroupBox1), 1, 0);
    g->addWidget(mjnc, 1, 1);
    g->addWidget(label("订单编号：", GroupBox1), 1, 2);
    g->addWidget(ddbh, 1, 3);
    g->addWidget(label("状态：", GroupBox1), 2, 0);
    g->addWidget(ddzt, 2, 1);
    p1l->addWidget(GroupBox1);

    auto* loginArea = new QStackedWidget(p1);
    // The panel is made without a parent and gets one when it is added to loginArea, which owns it
    // from then on.
    const webpages::LoginPanel panel = webpages::makeLoginPanel();
    Panel7 = panel.Panel7;
    wwh = panel.wwh;
    wwmm = panel.wwmm;
    CheckBox3 = panel.CheckBox3;
    Label19 = panel.Label19;
    auto* behind = new QWidget;
    auto* bl = new QVBoxLayout(behind);
    Label4 = new QLabel(behind);
    Label4->setObjectName("Label4");
    Label18 = new TLinkLabel(QStringLiteral("点击此处可切换其它帐号进行登录"), behind);
    Label18->setObjectName("Label18");
    bl->addWidget(Label4);
    bl->addWidget(Label18);
    // The panel must stay at index 0 and the page behind it at 1, since modelChanged() picks
    // between them by number.
    loginArea->addWidget(Panel7);
    loginArea->addWidget(behind);
    p1l->addWidget(loginArea);
    ProgressBar1 = new QProgressBar(p1);
    ProgressBar1->setObjectName("ProgressBar1");
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setMaximumHeight(6);
    p1l->addWidget(ProgressBar1);
    Notebook1->addWidget(p1);
    return loginArea;
}

// Page p2: progress; and the empty page p3.
void TcmainForm::buildRunPage() {
    auto* p2 = new QWidget;
    p2->setObjectName("p2");
    auto* p2l = new QGridLayout(p2);
    Label8 = new QLabel(p2);
    Label8->setObjectName("Label8");
    ProgressBar2 = new QProgressBar(p2);
    ProgressBar2->setObjectName("ProgressBar2");
    Gauge1 = new QProgressBar(p2);
    Gauge1->setObjectName("Gauge1");
    Gauge1->setMaximumHeight(10);
    Gauge1->setTextVisible(false);
    Label13 = new QLabel("0", p2);
    Label13->setObjectName("Label13");
    Label14 = new QLabel("0", p2);
    Label14->setObjectName("Label14");
    Label16 = new QLabel("0", p2);
    Label16->setObjectName("Label16");
    Label12 = new TLinkLabel(QStringLiteral("下载失败的订单"), p2);
    Label12->setObjectName("Label12");
    CheckBox4 = new QCheckBox(QStringLiteral("不下载重复的订单"), p2);
    CheckBox4->setObjectName("CheckBox4");
    CheckBox1 = new QCheckBox(QStringLiteral("下载完成关闭"), p2);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(QStringLiteral("下载完成打开软件"), p2);
    CheckBox2->setObjectName("CheckBox2");
    for (QCheckBox* c : {CheckBox4, CheckBox1, CheckBox2}) c->setChecked(true);
    p2l->addWidget(Label8, 0, 0, 1, 6);
    p2l->addWidget(ProgressBar2, 1, 0, 1, 6);
    p2l->addWidget(Gauge1, 2, 0, 1, 6);
    p2l->addWidget(label("订单总数：", p2), 3, 0);
    p2l->addWidget(Label13, 3, 1);
    p2l->addWidget(label("下载成功：", p2), 3, 2);
    p2l->addWidget(Label14, 3, 3);
    p2l->addWidget(label("下载失败：", p2), 3, 4);
    p2l->addWidget(Label16, 3, 5);
    p2l->addWidget(Label12, 4, 4, 1, 2);
    p2l->addWidget(CheckBox4, 5, 0, 1, 2);
    p2l->addWidget(CheckBox1, 5, 2, 1, 2);
    p2l->addWidget(CheckBox2, 5, 4, 1, 2);
    Notebook1->addWidget(p2);
    auto* p3 = new QWidget;
    p3->setObjectName("p3");
    Notebook1->addWidget(p3);
}

// The list in front of the working browser (the browser has no view of its own), and the
// buttons.
void TcmainForm::buildListAndButtons(QVBoxLayout* root) {
    Panel1 = new QFrame(this);
    Panel1->setObjectName("Panel1");
    auto* l1 = new QVBoxLayout(Panel1);
    l1->setContentsMargins(0, 0, 0, 0);
    ListView1 = new QTreeWidget(Panel1);
    ListView1->setObjectName("ListView1");
    ListView1->setRootIsDecorated(false);
    ListView1->setHeaderLabels({QStringLiteral("订单编号"), QStringLiteral("执行状态")});
    ListView1->header()->resizeSection(0, 128);
    ListView1->header()->resizeSection(1, 315);
    l1->addWidget(ListView1);
    root->addWidget(Panel1, 1);

    Panel3 = new QFrame(this);
    Panel3->setObjectName("Panel3");
    auto* buttons = new QHBoxLayout(Panel3);
    BitBtn2 = new QPushButton(QStringLiteral("详细模式>>>"), Panel3);
    BitBtn2->setObjectName("BitBtn2");
    BitBtn1 = new QPushButton(toQt(caption::login()), Panel3);
    BitBtn1->setObjectName("BitBtn1");
    // As the default button it is also pressed by Enter.
    BitBtn1->setDefault(true);
    BitBtn3 = new QPushButton(QStringLiteral("取消"), Panel3);
    BitBtn3->setObjectName("BitBtn3");
    buttons->addWidget(BitBtn2);
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    // Both display modes show this row; only Panel1 above it is hidden in the compact one.
    root->addWidget(Panel3);
}

// The controls' handlers and the crawler's reports.
void TcmainForm::connectHandlers(QStackedWidget* loginArea) {
    // The check boxes are connected through clicked, which setChecked() does not emit, so loading
    // the settings in FormShow writes nothing back. The two text signals also fire when code
    // changes the text, hence the guard on the account box.
    connect(BitBtn1, &QPushButton::clicked, this, [this] { crawler_->BitBtn1Click(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { CheckBox2Click(); });
    connect(CheckBox4, &QCheckBox::clicked, this, [this] { CheckBox4Click(); });
    connect(CheckBox3, &QCheckBox::clicked, this, [this] { CheckBox3Click(); });
    connect(wwh, &QComboBox::editTextChanged, this, [this] {
        if (!accountFromCode_) wwhChange();
    });
    connect(wwmm, &QLineEdit::textChanged, this, [this] { wwmmChange(); });
    connect(Label18, &TLinkLabel::clicked, this, [this] { Label18Click(); });
    connect(Label19, &TLinkLabel::clicked, this, [this] { Label19Click(); });
    connect(Label12, &TLinkLabel::clicked, this, [this] { crawler_->Label12Click(); });
    // currentChanged fires for page turns made by refresh() and pageChanged() too, not just for
    // those made elsewhere.
    connect(Notebook1, &QStackedWidget::currentChanged, this, [this] { Notebook1PageChanged(); });
    loginArea_ = loginArea;
    // Set last: from here on the report methods below may touch the widgets and loginArea_.
    reportsOn_ = true;
}

// The crawler's model reports; none reach the window before its widgets are built.
void TcmainForm::modelChanged() {
    if (!reportsOn_) return;
    refresh();
    // Panel7 shown or hidden is the model's login state.
    loginArea_->setCurrentIndex(model().loginPanelVisible ? 0 : 1);
}
// Used when the entries are replaced as a whole; single additions and state changes go through the
// two methods below and leave the other rows alone.
void TcmainForm::listReset() {
    if (reportsOn_) rebuildList();
}
void TcmainForm::entryAdded(int index) {
    if (reportsOn_) addListRow(index);
}
void TcmainForm::entryChanged(int index) {
    if (reportsOn_) updateListRow(index);
}
void TcmainForm::pageChanged(int page) {
    if (reportsOn_) Notebook1->setCurrentIndex(page);
}

TcmainForm::~TcmainForm() = default;

// The suffix is a UTF-8 literal, so it is converted before it is joined to the host name.
std::string TcmainForm::caption(const char* suffix) const { return orderdb::hostName + text::fromUtf8(suffix); }

// Called from the constructor, where an escaping exception would undo the whole window. A failed
// opening is therefore reported here and the dialog goes on without its databases; with no data
// module nothing is opened.
void TcmainForm::FormCreate() {
    webpages::flashRegistered = 1;
    try {
        if (orderdb::DataModule3) orderdb::openDatabases(*orderdb::DataModule3, orderdb::hostFolder);
    } catch (const std::exception& e) {
        // Shown like any error of a window event; the window still opens.
        win::messageBox(text::userText(e), caption("软件提示"), win::MB_OK | win::MB_ICONERROR);
    }
}

// Runs each time the dialog is shown, so a hidden dialog that is reused starts again with the
// default dates and freshly read settings. Errors of FormShow stop here because Qt's event
// delivery is not meant to carry exceptions.
void TcmainForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // Half the dialog's size is taken off the screen's centre: at a width of 477 the left edge
    // lies 238 pixels to the left of it.
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    try {
        FormShow();
    } catch (const std::exception& ex) {
        win::messageBox(text::userText(ex), caption("软件提示"), win::MB_OK | win::MB_ICONERROR);
    }
}

void TcmainForm::FormShow() {
    closeConfirmed_ = false;
    Label5->setText(toQt(orderdb::TDataModule3::getsoftname() + "－淘宝订单下载系统"_gbk));
    const text::DateTime today = text::today();
    // The upper bound is tomorrow at hour 00, which takes in the whole of today. On 30 June the
    // range runs from 1 April to 1 July.
    Date1->setDate(toQDate(today.addDays(-90)));
    Date2->setDate(toQDate(today.addDays(1)));
    time1->setCurrentIndex(0);
    time2->setCurrentIndex(0);
    ddzt->setCurrentIndex(2);
    mjnc->clear();
    // BitBtn2Click flips the stored mode and applies it, so two calls apply the stored mode and
    // leave the setting as it was. With xsms false the first call shows the list at height 530 and
    // the second goes back to 313. A single call would change the mode at every opening.
    BitBtn2Click();
    BitBtn2Click();
    settings::IniFile ini = orderdb::hostSettings();
    CheckBox1->setChecked(ini.readBool("system", "xzclose", true));
    CheckBox2->setChecked(ini.readBool("system", "xzopen", true));
    CheckBox4->setChecked(ini.readBool("system", "bxzcf", true));
    Label15->setText("E" + toQt(text::formatNumber(settings::folderVersion(orderdb::hostFolder, "Everson", 10.3))));
    CrawlModel& m = model();
    // Only a run with a launch mode above 0 offers the two boxes for what happens after the
    // download, and only then is the crawler's timer started; otherwise the main button starts the
    // work.
    const bool contextRun = m.launchMode > 0;
    CheckBox1->setVisible(contextRun);
    CheckBox2->setVisible(contextRun);
    if (contextRun) crawler_->startTimer();
    m.runDate = text::today();
    m.runTime = text::now();
    m.status = "正在获取订单总数..."_gbk;
    refresh();
}

// Puts the model back to its state before a run and refills the account list without losing what
// the user typed. The button's caption follows the login state: the login caption while the panel
// shows, the start caption otherwise.
void TcmainForm::prepareForDownload() {
    CrawlModel& m = model();
    crawler_->setPage(CrawlModel::p1);
    Notebook1->setCurrentIndex(CrawlModel::p1);
    m.status = "正在获取订单总数...."_gbk;
    m.buttonEnabled = true;
    m.buttonCaption = m.loginPanelVisible ? caption::login() : caption::start();
    crawler_->resetRun();
    crawler_->setEntries({});

    // The text has to be read before clear() wipes it. clear(), addItem() and setEditText() can
    // all emit editTextChanged, and without the guard wwhChange would overwrite the password box
    // and reset webLoginFlag.
    const std::string typed = fromQt(wwh->currentText());
    accountFromCode_ = true;
    wwh->clear();
    std::string shops = orderdb::hostSettings().readString("system", "shopname", "");
    if (!shops.empty()) {
        // The added comma guarantees a last piece that can be dropped: "a,b" becomes "a,b,",
        // splits into "a", "b" and "", and leaves "a" and "b". An empty setting is skipped above
        // and adds no items.
        std::vector<std::string> items = text::split(shops + ",", ',');
        items.pop_back(); // the text after the last ","
        for (const std::string& s : items) wwh->addItem(toQt(s));
    }
    wwh->setEditText(toQt(typed));
    accountFromCode_ = false;
    // Only an empty box takes the last used account. The guarded setEditText does not load that
    // account's password, so wwhChange is called by hand, once; a typed account keeps the password
    // box as it stands.
    if (typed.empty()) {
        accountFromCode_ = true;
        wwh->setEditText(toQt(crawler_->accounts.lastAccount()));
        accountFromCode_ = false;
        wwhChange();
    }
    refresh();
}

// Without the guard wwhChange would fill in the remembered password and clear the flag. The flag
// then stays 1 until the account or password text changes or Label18 is clicked.
void TcmainForm::setAccountFromWebLogin(const std::string& nick) {
    accountFromCode_ = true;
    wwh->setEditText(toQt(nick));
    accountFromCode_ = false;
    webLoginFlag = 1;
}

LoginInputs TcmainForm::loginInputs() const {
    return {fromQt(wwh->currentText()), fromQt(wwmm->text()), CheckBox3->isChecked(), webLoginFlag};
}

// Hours and state are list positions, while the minutes are passed as typed and may be empty.
SearchFilters TcmainForm::searchFilters() const {
    SearchFilters f;
    f.date1 = fromQDate(Date1->date());
    f.date2 = fromQDate(Date2->date());
    f.hour1 = time1->currentIndex();
    f.hour2 = time2->currentIndex();
    f.min1 = fromQt(min1->text());
    f.min2 = fromQt(min2->text());
    f.mjnc = fromQt(mjnc->text());
    f.ddbh = fromQt(ddbh->text());
    f.ddzt = ddzt->currentIndex();
    return f;
}

// The box belongs to the dialog that was given as owner_, and the button chosen goes back to the
// caller.
int CrawlBoxes::warn(const std::string& text) {
    return win::messageBox(text, orderdb::hostName + "软件"_gbk, win::MB_ICONWARNING, owner_);
}

void CrawlBoxes::showError(const std::string& text) { win::showError(text); }

void CrawlBoxes::processMessages() { win::processMessages(); }

// Copies the model into the widgets and never the other way, so it can be called as often as
// needed after any change. It does not switch loginArea_; modelChanged() does that.
void TcmainForm::refresh() {
    const CrawlModel& m = model();
    Label8->setText(toQt(m.status));
    BitBtn1->setText(toQt(m.buttonCaption));
    BitBtn1->setEnabled(m.buttonEnabled);
    Label4->setText(toQt(m.loggedInText));
    Label13->setText(QString::number(m.total));
    Label14->setText(QString::number(m.successes));
    Label16->setText(QString::number(m.failures));
    // A maximum of 0 would turn the bar into Qt's busy indicator, so it is kept at 1 or more. The
    // maximum is set before the value because QProgressBar ignores a value outside its range; a
    // position of 23 with a maximum of 20 is shown as 20.
    ProgressBar2->setMaximum(std::max(m.progressMax, 1));
    ProgressBar2->setValue(std::clamp(m.progressPos, 0, std::max(m.progressMax, 1)));
    ProgressBar1->setMaximum(m.browserProgressMax);
    ProgressBar1->setValue(m.browserProgress);
    Gauge1->setMaximum(m.gaugeMax);
    Gauge1->setValue(m.gauge);
    if (Notebook1->currentIndex() != m.page) Notebook1->setCurrentIndex(m.page);
    // An index below 0 or beyond the rows, such as an entry whose row is not in the list yet,
    // leaves the selection alone.
    if (m.currentEntry >= 0 && m.currentEntry < ListView1->topLevelItemCount()) {
        QTreeWidgetItem* it = ListView1->topLevelItem(m.currentEntry);
        // Scrolling only when the entry changes lets the user look through the list between two
        // entries; otherwise every refresh would pull it back.
        if (ListView1->currentItem() != it) {
            ListView1->setCurrentItem(it);
            ListView1->scrollToItem(it);
        }
    }
}

void TcmainForm::rebuildList() {
    ListView1->clear();
    for (int i = 0; i < int(model().entries.size()); ++i) addListRow(i);
}

// The row is appended at the end whatever i is, and the list view owns it. Entries must therefore
// be reported in ascending order, since updateListRow takes row i to be entry i.
void TcmainForm::addListRow(int i) {
    const ListEntry& e = model().entries[std::size_t(i)];
    new QTreeWidgetItem(ListView1, {toQt(e.orderNumber), toQt(e.state)});
}

void TcmainForm::updateListRow(int i) {
    // A change to an entry without a row is dropped; the row picks up the current state when it is
    // added.
    if (i < 0 || i >= ListView1->topLevelItemCount()) return;
    ListView1->topLevelItem(i)->setText(1, toQt(model().entries[std::size_t(i)].state));
}

void TcmainForm::applyDisplayMode(bool detailed) {
    // The caption names the mode that the next click leads to, not the one in force.
    BitBtn2->setText(detailed ? QStringLiteral("简洁模式>>>") : QStringLiteral("详细模式>>>"));
    Panel1->setVisible(detailed);
    Panel1->setFixedHeight(detailed ? 218 : 1);
    setFixedHeight(detailed ? detailedHeight : compactHeight);
}

// Inverts the stored mode, applies it and stores it. A missing setting counts as compact, so the
// first click ever gives the detailed mode. FormShow relies on two calls cancelling out.
void TcmainForm::BitBtn2Click() {
    settings::IniFile ini = orderdb::hostSettings();
    const bool detailed = !ini.readBool("system", "xsms", false);
    applyDisplayMode(detailed);
    ini.writeBool("system", "xsms", detailed);
}

void TcmainForm::BitBtn3Click() {
    CrawlModel& m = model();
    // The main button's caption doubles as the run state: the pause caption means that a run is
    // going on. The stop is requested before reject() asks its question, so the crawler need not
    // wait for the answer.
    if (m.buttonCaption == caption::pause()) {
        m.stopRequested = true;
        m.buttonEnabled = false;
        m.buttonCaption = caption::resume();
        refresh();
    }
    reject();
}

// clicked arrives after the box has changed, so isChecked() is already the new choice. FormShow
// reads the same three keys back.
void TcmainForm::CheckBox1Click() { orderdb::hostSettings().writeBool("system", "xzclose", CheckBox1->isChecked()); }
void TcmainForm::CheckBox2Click() { orderdb::hostSettings().writeBool("system", "xzopen", CheckBox2->isChecked()); }
void TcmainForm::CheckBox4Click() { orderdb::hostSettings().writeBool("system", "bxzcf", CheckBox4->isChecked()); }

// Shows the remembered password and box for the account now in the edit field, and ends a web
// login, whose account was a different one.
void TcmainForm::wwhChange() {
    const std::string account = fromQt(wwh->currentText());
    webpages::RememberedAccounts::Shown shown = crawler_->accounts.accountChange(account);
    wwmm->setText(toQt(shown.passwordBox));
    CheckBox3->setChecked(shown.remember);
    // setText() usually clears the flag already through wwmmChange, but it emits nothing when the
    // text stays the same, for instance when both passwords are empty.
    webLoginFlag = 0;
}

// Runs for changes made by code as well as for typing; either way the login now rests on the
// password box.
void TcmainForm::wwmmChange() { webLoginFlag = 0; }

// The ticked state and the current password decide together what the box shows next. If that text
// differs, wwmmChange also clears webLoginFlag.
void TcmainForm::CheckBox3Click() {
    wwmm->setText(toQt(webpages::RememberedAccounts::rememberBoxClicked(fromQt(wwmm->text()), CheckBox3->isChecked())));
}

void TcmainForm::Label18Click() {
    webLoginFlag = 0;
    CrawlModel& m = model();
    m.loginPanelVisible = true;
    m.buttonCaption = caption::login();
    refresh();
    // refresh() alone would leave the login area on its old page, as only modelChanged() turns it;
    // the crawler is told of the change for that reason.
    crawler_->changed();
}

void TcmainForm::Label19Click() {
    // The web-login window is made at the first click and then reused, so its options are set only
    // once. The dialog is its parent and frees it, which keeps the captured this valid for as long
    // as the callback can run.
    if (!aqdl_) {
        webpages::WebLoginOptions o;
        o.caption = "下载订单-帐号网页登录模式"_gbk;
        o.redirectTarget = webpages::accountSecurityPageUrl();
        o.landingFragments = {std::string(webpages::fragment::accountSecurity), std::string(webpages::fragment::sellerHome)};
        o.hideFragment = std::string(webpages::fragment::soldItems);
        o.toggleFlash = true;
        o.onLoggedIn = [this](const std::string& nick) {
            // The account and webLoginFlag are set before the navigation, so that a loginInputs()
            // call made while the page loads already sees the web login.
            setAccountFromWebLogin(nick); // the main button stays as it was
            WebBrowser1->Navigate(webpages::soldItemsPageUrl(false));
        };
        aqdl_ = new webpages::TaqdlForm(std::move(o), this);
    }
    aqdl_->show();
}

// Keeps the crawler's page in step when the notebook reaches p2 by any route; turns to the other
// pages are not passed on.
void TcmainForm::Notebook1PageChanged() {
    if (Notebook1->currentIndex() == CrawlModel::p2) crawler_->setPage(CrawlModel::p2);
}

bool TcmainForm::eventFilter(QObject* o, QEvent* e) {
    // min1KeyPress: only digits and backspace reach the minute boxes.
    if ((o == min1 || o == min2) && e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (k->key() == Qt::Key_Backspace) return false;
        if (t.isEmpty()) return false; // navigation keys
        // Returning true swallows the key: "7" gives false and reaches the box, "a" gives true and
        // is dropped. Enter carries "\r" and is dropped too, so it does not press the default
        // button from here.
        return !(t.size() == 1 && t[0] >= '0' && t[0] <= '9');
    }
    return QDialog::eventFilter(o, e);
}

// Decides whether the window may close. A confirmed close or a finished run passes without a
// question; a refusal returns before anything in the model is touched.
bool TcmainForm::FormCloseQuery() {
    CrawlModel& m = model();
    if (closeConfirmed_ || m.buttonCaption == caption::finished()) return true;
    int answer = win::messageBox("下载没有完成，确定要退出吗?"_gbk, caption("软件提示"), win::MB_YESNO | win::MB_ICONQUESTION, this);
    if (answer != win::IDYES) return false;
    m.stopRequested = true;
    m.buttonEnabled = false;
    refresh();
    // The dialog is only hidden and its browser lives on, so the page in work is replaced by an
    // empty one.
    WebBrowser1->Navigate("about:blank");
    return true;
}

void TcmainForm::FormClose() {
    webpages::restoreFlash();
    // The callback is optional and is called only when it has been set.
    if (crawler_->disconnectDatabase) crawler_->disconnectDatabase();
}

// The order matters: the question comes first, then the flag is cleared so that the next showing
// asks again, then the clean-up runs, and the dialog is hidden last.
void TcmainForm::reject() {
    if (!FormCloseQuery()) return;
    closeConfirmed_ = false;
    FormClose();
    QDialog::reject(); // hidden, not freed
}

void TcmainForm::closeEvent(QCloseEvent* e) {
    // Qt would close the window on an accepted event even if the user answers no; ignoring it
    // leaves the decision to reject().
    e->ignore();
    reject();
}

} // namespace dovrel
