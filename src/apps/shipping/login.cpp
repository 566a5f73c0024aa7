#include "login.h"

#include "cmain.h"

#include "platform/settings/inifile.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/win/copydata.h"
#include "platform/win/msgbox.h"
#include "platform/win/processend.h"
#include "platform/win/qtext.h"
#include "webpages/flash.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include <QCheckBox>
#include <QEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

namespace shipping {

std::string loginTitlePrefix(const std::string& folder) {
    return "Pelmora(F" + text::formatNumber(settings::folderVersion(folder, "Fverson", 7.4)) + ")";
}

TloginForm::TloginForm(Tcmainform& main) : ModalDialog(nullptr), main_(main) {
    setObjectName("TloginForm");
    setWindowTitle(win::toQt(loginTitlePrefix(main.folder()) + "-帐号登录"_gbk));
    resize(319, 264);
    auto* g = new QGridLayout(this);
    g->addWidget(new QLabel(QString::fromUtf8("旺旺帐号："), this), 0, 0);
    wwh = new QComboBox(this);
    wwh->setObjectName("wwh");
    wwh->setEditable(true);
    g->addWidget(wwh, 0, 1);
    Image1 = new QToolButton(this);
    Image1->setObjectName("Image1");
    Image1->setText("x");
    Image1->hide();
    g->addWidget(Image1, 0, 2);
    g->addWidget(new QLabel(QString::fromUtf8("旺旺密码："), this), 1, 0);
    wwmm = new QLineEdit(this);
    wwmm->setObjectName("wwmm");
    wwmm->setEchoMode(QLineEdit::Password);
    g->addWidget(wwmm, 1, 1);
    CheckBox2 = new QCheckBox(QString::fromUtf8("记住密码"), this);
    CheckBox2->setObjectName("CheckBox2");
    g->addWidget(CheckBox2, 2, 1);
    Label3 = new QLabel(QString::fromUtf8("<a href=\"#\">切换到网页登录模式</a>"), this);
    Label3->setObjectName("Label3");
    g->addWidget(Label3, 3, 1);
    suiButton1 = new QPushButton(QString::fromUtf8("登录"), this);
    suiButton1->setObjectName("suiButton1");
    suiButton2 = new QPushButton(QString::fromUtf8("取消"), this);
    suiButton2->setObjectName("suiButton2");
    g->addWidget(suiButton1, 4, 0);
    g->addWidget(suiButton2, 4, 1);
    // The browser is left out of the grid, so the login pages load in it without taking a place in
    // the form.
    WebBrowser1 = new web::WebBrowser(this);

    // In an editable combo box the inner line edit takes the focus, so the filter has to sit there
    // and not on wwh.
    wwh->lineEdit()->installEventFilter(this);
    connect(wwh, &QComboBox::editTextChanged, this, [this] { guarded([&] { wwhChange(); }); });
    // The clicked signal comes from the user only. With toggled, the setChecked call in wwhChange
    // would run CheckBox2Click as well and could clear a placeholder just set.
    connect(CheckBox2, &QCheckBox::clicked, this, [this] { guarded([&] { CheckBox2Click(); }); });
    connect(Image1, &QToolButton::clicked, this, [this] { guarded([&] { Image1Click(); }); });
    connect(wwmm, &QLineEdit::returnPressed, this, [this] { guarded([&] { suiButton1Click(); }); });
    connect(suiButton1, &QPushButton::clicked, this, [this] { guarded([&] { suiButton1Click(); }); });
    connect(suiButton2, &QPushButton::clicked, this, [this] { guarded([&] { suiButton2Click(); }); });
    connect(Label3, &QLabel::linkActivated, this, [this] { guarded([&] { Label3Click(); }); });
    connect(WebBrowser1, &web::WebBrowser::DocumentComplete, this,
            [this](web::Document* d, const std::string& url) { guarded([&] { WebBrowser1DocumentComplete(d, url); }); });
    // Cancelling new windows keeps a page's pop-ups from opening outside this browser.
    connect(WebBrowser1, &web::WebBrowser::NewWindow2, this, [](const std::string&, bool* cancel) { *cancel = true; });
}

TloginForm::~TloginForm() = default;

std::string TloginForm::account() const { return win::fromQt(wwh->currentText()); }

void TloginForm::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // The first show fills the dialog; a show after a refused login keeps what is typed.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TloginForm::FormShow() {
    // Filling the box changes its edit text, so the signals are held back and wwhChange runs once
    // at the end, for the default account only.
    wwh->blockSignals(true);
    wwh->clear();
    for (const std::string& a : main_.accounts().accounts()) wwh->addItem(win::toQt(a));
    std::string def = main_.accounts().defaultAccount();
    wwh->setEditText(win::toQt(def));
    wwh->blockSignals(false);
    if (!def.empty()) wwhChange();
}

void TloginForm::wwhChange() {
    // The password belongs to the account typed before, so it goes on every change of the name.
    // What is put back is at most the placeholder, never the remembered password itself.
    wwmm->clear();
    const std::string a = account();
    if (!a.empty()) {
        if (main_.accounts().showsPlaceholder(a)) wwmm->setText(win::toQt(rememberedPasswordPlaceholder));
        CheckBox2->setChecked(main_.accounts().remembersPassword(a));
    }
    Image1->setVisible(!a.empty());
}

bool TloginForm::eventFilter(QObject* o, QEvent* e) {
    if (o == wwh->lineEdit()) {
        if (e->type() == QEvent::FocusIn) wwhEnter();
        else if (e->type() == QEvent::FocusOut) wwhExit();
    }
    // The focus events are only observed here; the base filter still gets them and decides whether
    // they go on to the line edit.
    return ModalDialog::eventFilter(o, e);
}

void TloginForm::wwhEnter() {
    if (!account().empty()) Image1->show();
}

// A QToolButton takes the focus by Tab but not by a mouse click, so clicking Image1 does not hide
// it before the click arrives.
void TloginForm::wwhExit() {
    if (!account().empty()) Image1->hide();
}

void TloginForm::CheckBox2Click() {
    // The placeholder stands for a remembered password, so it goes when remembering is switched
    // off. A password the user typed stays.
    if (!CheckBox2->isChecked() && win::fromQt(wwmm->text()) == rememberedPasswordPlaceholder) wwmm->clear();
}

void TloginForm::Image1Click() {
    const std::string a = account();
    if (a.empty()) return;
    if (win::messageBox("确定删除帐号\""_gbk + a + "\"的登录信息吗?"_gbk, "软件提示"_gbk,
                        win::MB_YESNOCANCEL | win::MB_ICONQUESTION, this) != win::IDYES)
        return;
    main_.accounts().deleteAccount(a);
    // Emptying the text fires wwhChange, which clears the password and hides Image1. It leaves the
    // check box alone for an empty account, hence the separate line below.
    wwh->setEditText(QString());
    CheckBox2->setChecked(false);
}

void TloginForm::suiButton1Click() {
    if (account().empty() || wwmm->text().isEmpty()) {
        win::messageBox("旺旺帐号或密码不能为空！"_gbk, "软件提示"_gbk, win::MB_OK | win::MB_ICONWARNING, this);
        return;
    }
    hide();
    main_.tbzt(TrayState::loggingIn);
    webpages::unregisterFlash();
    WebBrowser1->Navigate(webpages::loginPageUrl(webpages::LoginKind::automatic, webpages::buyerMessagesPageUrl()));
}

void TloginForm::suiButton2Click() { finish(2); }

void TloginForm::Label3Click() {
    settings::IniFile(main_.settingsFile()).writeBool("system", "dlms", false);
    finish(loginSwitch);
}

void TloginForm::WebBrowser1DocumentComplete(web::Document* doc, const std::string& url) {
    // Frames complete with documents of their own; only the top document counts. Pages that arrive
    // after the dialog has ended are ignored too.
    if (!doc || doc != WebBrowser1->document() || isFinished()) return;
    const std::string a = account();
    const std::string typed = win::fromQt(wwmm->text());
    const bool remember = CheckBox2->isChecked();
    if (text::contains(url, "/login.jhtml?ssl=false")) {
        if (web::Element* u = doc->getElementById("TPL_username")) u->setValue(a);
        // The typed text may be just the placeholder, so the store is asked for the password to
        // send.
        if (web::Element* p = doc->getElementById("TPL_password"))
            p->setValue(main_.accounts().passwordForPage(a, typed, remember));
        auto forms = doc->forms();
        if (!forms.empty()) forms.front()->submit();
        return;
    }
    if (text::contains(url, "/login.jhtml") && !text::contains(url, "ssl=false")) {
        std::string error = doc->body() ? webpages::midstr(doc->body()->innerHTML(), "<P class=error", ">", "<") : "";
        if (text::contains(error, "校验码"_gbk)) {
            main_.tray().setVisible(false);
            win::messageBox("多次登陆失败，将自动切换到安全模式！"_gbk, "软件提示"_gbk, win::MB_OK | win::MB_ICONWARNING);
            // This form has no field for a check code, so trying again here could not succeed and
            // the dialog ends with a code of its own.
            finish(loginCheckCode);
        } else if (!error.empty()) {
            main_.tray().setVisible(false);
            win::messageBox(error, "软件提示"_gbk, win::MB_OK | win::MB_ICONWARNING);
            show();
        }
        return;
    }
    // The login page is opened with the messages page as its target, so a login address can
    // contain that name too; the exclusion keeps it from passing for a success.
    if ((text::contains(url, "check_buyers_msg.jhtml") || text::contains(url, "seller_home.htm")) &&
        !text::contains(url, "login.jhtml")) {
        const std::string running = "Pelmora-" + a;
        // The main window's caption identifies the account being served. This check comes before
        // rememberLogin, so an instance that gives way stores nothing and never sets up its
        // window.
        if (win::findWindow(running)) {
            // Another instance serves this account: it is woken and this one ends.
            main_.parlen(running, "激活"_gbk);
            finish(2);
            win::endProgramNow(1);
            return;
        }
        // The returned password, not the typed text, goes to the main window, since the field may
        // hold only the placeholder. The window is told before finish, so its login state is set
        // when the dialog reports success.
        std::string password = main_.accounts().rememberLogin(a, typed, remember);
        main_.loggedInAs(a, password, true);
        finish(loginOk);
        main_.processMessages();
    }
}

void TloginForm::FormClose() {
    webpages::restoreFlash();
}

} // namespace shipping
