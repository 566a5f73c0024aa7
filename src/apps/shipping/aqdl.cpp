#include "aqdl.h"

#include "cmain.h"
#include "login.h"

#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/web/view.h"
#include "platform/win/qtext.h"
#include "webpages/flash.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

namespace shipping {

bool loggedInTest(const std::string& url) {
    // A login address can carry its target page as the redirect parameter, so finding the target's
    // name isn't enough and any address with "login" in it is refused.
    return (text::contains(url, "check_buyers_msg.jhtml") || text::contains(url, "seller_home.htm")) &&
           !text::contains(url, "login.jhtml") && !text::contains(url, "login");
}

TaqdlForm::TaqdlForm(Tcmainform& main, bool withSwitchButton) : ModalDialog(nullptr), main_(main) {
    setObjectName("TaqdlForm");
    setWindowTitle(win::toQt(loginTitlePrefix(main.folder()) + "-帐号网页登录模式"_gbk));
    resize(763, 507);
    auto* l = new QVBoxLayout(this);
    BitBtn1 = new QPushButton(QString::fromUtf8("切换到普通登录模式"), this);
    BitBtn1->setObjectName("BitBtn1");
    BitBtn1->setVisible(withSwitchButton);
    l->addWidget(BitBtn1, 0, Qt::AlignLeft);
    TabSet1 = new QTabBar(this);
    TabSet1->addTab(QString::fromUtf8("帐号登陆"));
    l->addWidget(TabSet1);
    WebBrowser1 = new web::WebBrowser(this);
    view = new web::WebView(this);
    view->setObjectName("view");
    view->setBrowser(WebBrowser1);
    l->addWidget(view, 1);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { guarded([&] { BitBtn1Click(); }); });
    connect(TabSet1, &QTabBar::tabBarClicked, this, [this] { guarded([&] { TabSet1Click(); }); });
    connect(WebBrowser1, &web::WebBrowser::NavigateComplete2, this,
            [this](web::Document*, const std::string& url) { guarded([&] { WebBrowser1NavigateComplete2(url); }); });
    connect(WebBrowser1, &web::WebBrowser::DocumentComplete, this,
            [this](web::Document* d, const std::string& url) { guarded([&] { WebBrowser1DocumentComplete(d, url); }); });
    connect(WebBrowser1, &web::WebBrowser::NewWindow2, this, [](const std::string&, bool* cancel) { *cancel = true; });
}

TaqdlForm::~TaqdlForm() = default;

void TaqdlForm::showEvent(QShowEvent* e) {
    ModalDialog::showEvent(e);
    // Qt sends a show event at every showing; only the first may open the login page.
    if (!shownOnce_) {
        shownOnce_ = true;
        FormShow();
    }
}

void TaqdlForm::FormShow() {
    webpages::unregisterFlash();
    TabSet1Click();
}

void TaqdlForm::TabSet1Click() {
    WebBrowser1->Navigate(
        webpages::pageUrl(webpages::Page::loginPage, "?redirectURL=" + webpages::buyerMessagesPageUrl()));
}

void TaqdlForm::WebBrowser1NavigateComplete2(const std::string& url) {
    if (text::contains(url, "check_buyers_msg.jhtml") && !text::contains(url, "login.jhtml")) {
        hide();
        main_.tbzt(TrayState::loggingIn);
    }
}

void TaqdlForm::WebBrowser1DocumentComplete(web::Document* doc, const std::string& url) {
    // Completed documents other than the browser's current one are ignored, and isFinished keeps a
    // later page from reporting the login twice.
    if (!doc || doc != WebBrowser1->document() || isFinished() || !loggedInTest(url)) return;
    std::string nick =
        doc->body() ? webpages::midstr(doc->body()->innerHTML(), webpages::userNickMarker, ">", "<") : std::string();
    // No password is known after a web login, so false rules out the automatic login.
    main_.loggedInAs(nick, std::string(), false);
    finish(loginOk);
}

void TaqdlForm::BitBtn1Click() {
    // Makes the ordinary window the first one at the next start too.
    settings::IniFile(main_.settingsFile()).writeBool("system", "dlms", true);
    finish(loginSwitch);
}

void TaqdlForm::FormClose() {
    webpages::restoreFlash();
}

} // namespace shipping
