#include "cmain.h"

#include "orderdb/datamd3.h"
#include "orderdb/schema.h"
#include "platform/settings/inifile.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/win/app.h"
#include "platform/win/linklabel.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"
#include "webpages/accounts.h"
#include "webpages/aqdl.h"
#include "webpages/flash.h"
#include "webpages/loginpanel.h"
#include "webpages/pages.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace dovkast {

using win::toQt;
using win::fromQt;

// The automaton keeps state between calls, so step is asked exactly once for each page. Its answer
// comes first: a fill or a refusal wins over any fragment that the same URL also contains.
GoodsPageRule goodsPageRule(std::string_view url, bool loginPanelVisible, webpages::LoginAutomaton& automaton) {
    namespace f = webpages::fragment;
    switch (automaton.step(url, loginPanelVisible)) {
    case webpages::LoginAutomaton::Step::fill: return GoodsPageRule::fillLogin;
    case webpages::LoginAutomaton::Step::refused: return GoodsPageRule::loginFailed;
    case webpages::LoginAutomaton::Step::none: break;
    }
    if (text::contains(url, f::sellerHome)) return GoodsPageRule::sellerHome;
    if (text::contains(url, "about:blank")) return GoodsPageRule::blank;
    if (text::contains(url, f::goodsOnSaleOwn)) return GoodsPageRule::goodsPage;
    return GoodsPageRule::none;
}

namespace {

QLabel* label(const char* utf8, QWidget* parent) { return new QLabel(QString::fromUtf8(utf8), parent); }

// Built anew on each call, because the export fills in the host name at run time.
std::string caption() { return orderdb::hostName + "软件"_gbk; }

} // namespace

TcmainForm::TcmainForm(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("下载宝贝"));
    auto* root = new QVBoxLayout(this);

    buildHeader(root);
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName("Notebook1");
    buildFilterPage();
    buildProgressPage();
    root->addWidget(Notebook1, 1);

    buildButtons(root);
    connectHandlers();
    // A database that cannot be opened is shown like any error of a window event; the
    // window still opens.
    win::guarded([this] { FormCreate(); });
}

// The version, the title and the note.
void TcmainForm::buildHeader(QVBoxLayout* root) {
    auto* head = new QHBoxLayout;
    Label15 = label("B4.5", this);
    Label15->setObjectName("Label15");
    auto* titles = new QVBoxLayout;
    Label5 = label("", this);
    Label5->setObjectName("Label5");
    fcLabel1 = label("用户可直接从淘后台已售出的宝贝页快速批量下载\r\n宝贝信息至软件商品信息库。", this);
    titles->addWidget(Label5);
    titles->addWidget(fcLabel1);
    head->addWidget(Label15);
    head->addLayout(titles, 1);
    root->addLayout(head);
}

// Page 0: filters and login.
void TcmainForm::buildFilterPage() {
    auto* p0 = new QWidget;
    auto* l0 = new QVBoxLayout(p0);
    GroupBox1 = new QGroupBox(QStringLiteral("宝贝查询"), p0);
    auto* g = new QGridLayout(GroupBox1);
    mjnc = new QLineEdit(GroupBox1);
    mjnc->setObjectName("mjnc");
    Edit1 = new QLineEdit(GroupBox1);
    Edit1->setObjectName("Edit1");
    CheckBox1 = new QCheckBox(QStringLiteral("同时下载货号(下载速度会减慢)"), GroupBox1);
    CheckBox1->setObjectName("CheckBox1");
    CheckBox2 = new QCheckBox(QStringLiteral("不重复下载"), GroupBox1);
    CheckBox2->setObjectName("CheckBox2");
    CheckBox2->setChecked(true);
    g->addWidget(label("商家编码：", GroupBox1), 0, 0);
    g->addWidget(mjnc, 0, 1);
    g->addWidget(label("宝贝名称：", GroupBox1), 1, 0);
    g->addWidget(Edit1, 1, 1);
    g->addWidget(CheckBox1, 2, 0, 1, 2);
    g->addWidget(CheckBox2, 3, 0, 1, 2);
    l0->addWidget(GroupBox1);
    Label4 = label("", p0);
    Label4->setObjectName("Label4");
    l0->addWidget(Label4);
    const webpages::LoginPanel panel = webpages::makeLoginPanel(p0);
    Panel7 = panel.Panel7;
    wwh = panel.wwh;
    wwmm = panel.wwmm;
    CheckBox3 = panel.CheckBox3;
    Label19 = panel.Label19;
    l0->addWidget(Panel7);
    ProgressBar1 = new QProgressBar(p0);
    ProgressBar1->setObjectName("ProgressBar1");
    l0->addWidget(ProgressBar1);
    Notebook1->addWidget(p0);
}

// Page 1: progress.
void TcmainForm::buildProgressPage() {
    auto* p1 = new QWidget;
    auto* l1 = new QVBoxLayout(p1);
    Label8 = label("", p1);
    Label8->setObjectName("Label8");
    ProgressBar2 = new QProgressBar(p1);
    ProgressBar2->setObjectName("ProgressBar2");
    l1->addWidget(Label8);
    l1->addWidget(ProgressBar2);
    l1->addStretch();
    Notebook1->addWidget(p1);
}

// The browser and the buttons.
void TcmainForm::buildButtons(QVBoxLayout* root) {
    auto* buttons = new QHBoxLayout;
    WebBrowser1 = new web::WebBrowser(this);
    BitBtn1 = new QPushButton(toQt(runStateCaption(runState_)), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn3 = new QPushButton(QStringLiteral("取消"), this);
    BitBtn3->setObjectName("BitBtn3");
    buttons->addStretch();
    buttons->addWidget(BitBtn1);
    buttons->addWidget(BitBtn3);
    root->addLayout(buttons);
}

// The controls' and the browser's handlers.
void TcmainForm::connectHandlers() {
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(BitBtn3, &QPushButton::clicked, this, [this] { BitBtn3Click(); });
    connect(CheckBox1, &QCheckBox::toggled, this, [this] { CheckBox1Click(); });
    connect(CheckBox2, &QCheckBox::toggled, this, [this] { CheckBox2Click(); });
    connect(wwh, &QComboBox::currentTextChanged, this, [this] { wwhChange(); });
    connect(wwmm, &QLineEdit::textEdited, this, [this] { wwmmChange(); });
    connect(Label19, &TLinkLabel::clicked, this, [this] { Label19Click(); });
    connect(WebBrowser1, &web::WebBrowser::DocumentComplete, this,
            [this](web::Document* doc, const std::string& url) {
                win::guarded([&] { WebBrowser1DocumentComplete(doc, url); });
            });
    connect(WebBrowser1, &web::WebBrowser::ProgressChange, this,
            [this](int p, int max) { WebBrowser1ProgressChange(p, max); });
    // New windows are cancelled by the browser itself.
}

TcmainForm::~TcmainForm() = default;

// Needs DataModule3 to exist already. With flashRegistered at 1, the later tests for 0 do nothing
// until a call of axflash has returned 0.
void TcmainForm::FormCreate() {
    webpages::flashRegistered = 1;
    orderdb::openDatabases(*orderdb::DataModule3, orderdb::hostFolder);
}

void TcmainForm::prepare() {
    Notebook1->setCurrentIndex(0);
    Label8->setText(QStringLiteral("正在获取宝贝总数...."));
    ProgressBar2->setValue(0);
    BitBtn1->setEnabled(true);
    setReadyState();
    stopRequested = false;

    const QString kept = wwh->currentText();
    {
        const QSignalBlocker block(wwh);
        wwh->clear();
        const settings::IniFile host = orderdb::hostSettings();
        for (const std::string& a : text::split(host.readString("system", "shopname", ""), ','))
            if (!a.empty()) wwh->addItem(toQt(a));
        wwh->setCurrentText(kept);
    }
    if (wwh->currentText().isEmpty()) {
        const QSignalBlocker block(wwh);
        wwh->setCurrentText(toQt(webpages::RememberedAccounts().lastAccount()));
        wwhChange();
    }
}

// Only the first show runs FormShow; a later one would clear mjnc and read both boxes from the
// settings again.
void TcmainForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TcmainForm::FormShow() {
    Label5->setText(toQt(orderdb::TDataModule3::getsoftname() + "－淘宝宝贝下载模块"_gbk));
    mjnc->clear();
    Label15->setText(toQt("B" + text::formatNumber(settings::folderVersion(orderdb::hostFolder, "Bverson", 4.5))));
    const settings::IniFile host = orderdb::hostSettings();
    CheckBox1->setChecked(host.readBool("system", "xzbbhh", false));
    CheckBox2->setChecked(host.readBool("system", "bcfxz", true));
    // A box that the line above did not change is written back with its value too.
    CheckBox1Click();
    CheckBox2Click();
    Notebook1->setCurrentIndex(0);
}

const std::string& runStateCaption(GoodsRunState state) {
    static const std::string login = "登录下载"_gbk, start = "开始下载"_gbk, finished = "下载完成"_gbk;
    switch (state) {
    case GoodsRunState::start: return start;
    case GoodsRunState::finished: return finished;
    case GoodsRunState::login: break;
    }
    return login;
}

void TcmainForm::setRunState(GoodsRunState state) {
    runState_ = state;
    BitBtn1->setText(toQt(runStateCaption(state)));
}

void TcmainForm::setReadyState() { setRunState(!Panel7->isHidden() ? GoodsRunState::login : GoodsRunState::start); }

void TcmainForm::writeBox(const char* key, bool value) {
    orderdb::hostSettings().writeBool("system", key, value);
}
void TcmainForm::CheckBox1Click() { writeBox("xzbbhh", CheckBox1->isChecked()); }
void TcmainForm::CheckBox2Click() { writeBox("bcfxz", CheckBox2->isChecked()); }

// Serves both ways to the filtered page: a start without a login, and the seller's home page
// reached after one. It only decides where the browser lands, as searchdd hands the same two
// filters to the walk itself.
std::string TcmainForm::filterQueryTarget() const {
    return webpages::goodsOnSaleSearchUrl(fromQt(mjnc->text()), fromQt(Edit1->text()));
}

void TcmainForm::BitBtn1Click() {
    if (walking_ || !BitBtn1->isEnabled()) return; // one walk at a time
    const GoodsRunState state = runState_;
    if (state == GoodsRunState::finished) {
        stopRequested = true;
        close();
        return;
    }
    const std::string account = fromQt(wwh->currentText());
    if (account.empty() || wwmm->text().isEmpty()) {
        win::messageBox("旺旺帐号或密码不能为空！"_gbk, caption(), win::MB_ICONWARNING, this);
        return;
    }
    if (wwhTag == 0 && !webpages::RememberedAccounts::validAccountName(account)) {
        win::messageBox(webpages::RememberedAccounts::invalidAccountMessage(), caption(), win::MB_ICONWARNING, this);
        return;
    }
    BitBtn1->setEnabled(false);
    stopRequested = false;
    automaton_.start();
    if (state == GoodsRunState::login) {
        webpages::unregisterFlash();
        WebBrowser1->Navigate(webpages::loginPageUrl(webpages::LoginKind::automatic, webpages::goodsOnSalePageUrl()));
    } else {
        WebBrowser1->Navigate(filterQueryTarget());
    }
    Label8->setText(QStringLiteral("正在获取商品总数...."));
}

void TcmainForm::BitBtn3Click() { close(); }

void TcmainForm::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery()) {
        FormClose();
        e->accept();
        done(0);
    } else {
        e->ignore();
    }
}

// Escape reaches a dialog as reject, which would hide it at once. Going through close() makes
// closeEvent ask the question and run FormClose first.
void TcmainForm::reject() { close(); }

bool TcmainForm::FormCloseQuery() {
    if (runState_ == GoodsRunState::finished) return true;
    const int answer = win::messageBox("下载没有完成，确定要退出吗?"_gbk, orderdb::hostName + "软件提示"_gbk,
                                       win::MB_YESNO | win::MB_ICONQUESTION, this);
    bool closeNow;
    if (answer == win::IDYES) {
        stopRequested = true;
        win::processMessages();
        BitBtn1->setEnabled(false);
        closeNow = true;
    } else {
        stopRequested = false;
        closeNow = false;
    }
    WebBrowser1->Navigate("about:blank"); // stops a page that is loading, a login included
    if (!closeNow && !walking_) {
        // The login that was stopped can be started again.
        BitBtn1->setEnabled(true);
        setReadyState();
    }
    return closeNow;
}

void TcmainForm::FormClose() {
    webpages::restoreFlash();
    orderdb::DataModule3->ADOConnection1.close();
}

void TcmainForm::WebBrowser1ProgressChange(int progress, int progressMax) {
    // The maximum goes first, because QProgressBar ignores a value outside its current range.
    ProgressBar1->setMaximum(progressMax);
    ProgressBar1->setValue(progress);
}

void TcmainForm::WebBrowser1DocumentComplete(web::Document* doc, const std::string& url) {
    if (doc != WebBrowser1->document()) return; // a frame
    switch (goodsPageRule(url, !Panel7->isHidden(), automaton_)) {
    case GoodsPageRule::fillLogin: {
        const std::string account = fromQt(wwh->currentText());
        const auto password =
            webpages::RememberedAccounts().loginPassword(account, fromQt(wwmm->text()), CheckBox3->isChecked());
        if (webpages::fillLoginForm(doc, account, password)) automaton_.submitted();
        break;
    }
    case GoodsPageRule::loginFailed:
        BitBtn1->setEnabled(true);
        setRunState(GoodsRunState::login);
        win::messageBox("帐号或密码错误，登录失败！"_gbk, caption(), win::MB_ICONWARNING, this);
        Panel7->show();
        webpages::restoreFlash();
        break;
    case GoodsPageRule::sellerHome: WebBrowser1->Navigate(filterQueryTarget()); break;
    case GoodsPageRule::goodsPage: searchdd(); break;
    case GoodsPageRule::blank:
    case GoodsPageRule::none: break;
    }
}

void TcmainForm::wwhChange() {
    const auto shown = webpages::RememberedAccounts().accountChange(fromQt(wwh->currentText()));
    wwmm->setText(toQt(shown.passwordBox));
    CheckBox3->setChecked(shown.remember);
    wwhTag = 0;
}

// Typing a password turns a web-login account back into a typed one: the next click checks its
// name, and searchdd stores it.
void TcmainForm::wwmmChange() { wwhTag = 0; }

void TcmainForm::Label19Click() {
    if (!webLogin_) {
        webpages::WebLoginOptions o;
        o.caption = "下载宝贝-帐号网页登录模式"_gbk;
        o.redirectTarget = webpages::accountSecurityPageUrl();
        o.landingFragments = {std::string(webpages::fragment::accountSecurity), std::string(webpages::fragment::sellerHome)};
        o.hideFragment = std::string(webpages::fragment::goodsOnSale);
        o.toggleFlash = false; // the goods download's web login leaves the Flash controls alone
        o.onLoggedIn = [this](const std::string& nick) {
            // Without the blocker wwhChange would run for the nick and replace the password box.
            // wwhTag is set before Navigate, because the goods page that completes next starts
            // searchdd, which reads it and then leaves the account unsaved.
            const QSignalBlocker block(wwh);
            wwh->setCurrentText(toQt(nick));
            wwhTag = 1;
            WebBrowser1->Navigate(webpages::goodsOnSalePageUrl());
        };
        webLogin_ = new webpages::TaqdlForm(std::move(o), this);
    }
    webLogin_->show();
}

void TcmainForm::searchdd() {
    if (walking_) return;
    walking_ = true;
    const std::string account = fromQt(wwh->currentText());
    if (wwhTag == 0) webpages::RememberedAccounts().save(account, fromQt(wwmm->text()), CheckBox3->isChecked());
    Label4->setText(toQt("旺旺帐号：“"_gbk + account + "”已登录！"_gbk));
    Panel7->hide();
    setRunState(GoodsRunState::start);
    BitBtn1->setEnabled(false); // a walk runs to its end or its stop
    webpages::restoreFlash();

    GoodsWalkOptions o;
    o.merchantCode = fromQt(mjnc->text());
    o.name = fromQt(Edit1->text());
    o.account = account;
    o.articleNumbers = CheckBox1->isChecked();
    o.skipPresent = CheckBox2->isChecked();
    GoodsWalk walk(orderdb::DataModule3->ADOConnection2, orderdb::hostFolder, orderdb::hostSettingsFile());
    Notebook1->setCurrentIndex(1);
    GoodsWalkResult r;
    try {
        r = walk.run(o, *this);
    } catch (...) {
        // Shown by the caller; the user can search again or close the window.
        walking_ = false;
        BitBtn1->setEnabled(true);
        throw;
    }
    walking_ = false;
    if (r.total == 0) {
        Label8->setText(QStringLiteral("没有可下载的宝贝！"));
        Notebook1->setCurrentIndex(0);
        win::messageBox("没有可下载的宝贝！"_gbk, caption(), win::MB_ICONWARNING, this);
        BitBtn1->setEnabled(true);
        setRunState(GoodsRunState::start);
        return;
    }
    // The finished page says how the walk ended, with what it wrote of the list.
    Label8->setText(toQt((r.stopped || r.busy ? "下载已停止！已下载宝贝 "_gbk : "下载完成！已下载宝贝 "_gbk) +
                         std::to_string(r.written) + "/" + std::to_string(r.total)));
    if (r.busy) {
        // One message for the walk; it can be started again once the database is free.
        win::messageBox(orderdb::busyMessage("货品数据库"_gbk, "下载"_gbk, "宝贝"_gbk, long(r.written)), caption(),
                        win::MB_ICONWARNING, this);
        setRunState(GoodsRunState::start);
        BitBtn1->setEnabled(true);
        return;
    }
    setRunState(GoodsRunState::finished);
    BitBtn1->setEnabled(true);
}

void TcmainForm::progressText(const std::string& t) { Label8->setText(toQt(t)); }
void TcmainForm::progressMaximum(long long max) { ProgressBar2->setMaximum(static_cast<int>(max)); }
void TcmainForm::progressStep() {
    if (ProgressBar2->value() < ProgressBar2->maximum()) ProgressBar2->setValue(ProgressBar2->value() + 1);
}
void TcmainForm::processMessages() { win::processMessages(); }
void TcmainForm::pauseMs(int ms) { win::pauseMs(ms); }

} // namespace dovkast
