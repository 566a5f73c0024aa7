#include "webpages/aqdl.h"

#include "platform/web/browser.h"
#include "platform/web/view.h"
#include "platform/win/qtext.h"
#include "webpages/flash.h"
#include "webpages/login.h"
#include "platform/text/text.h"
#include "webpages/pages.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTabBar>
#include <QVBoxLayout>

namespace webpages {

TaqdlForm::TaqdlForm(WebLoginOptions options, QWidget* parent) : QDialog(parent), options_(std::move(options)) {
    setObjectName("TaqdlForm");
    // Taken from options_, because the parameter has already been moved from when the body runs.
    setWindowTitle(win::toQt(options_.caption));
    resize(763, 507);
    setModal(false);
    WebBrowser1 = new web::WebBrowser(this);
    view = new web::WebView(this);
    view->setObjectName("WebBrowser1");
    view->setBrowser(WebBrowser1);
    TabSet1 = new QTabBar(this);
    TabSet1->setObjectName("TabSet1");
    TabSet1->addTab(win::toQt("帐号登陆"_gbk));
    TabSet1->setShape(QTabBar::RoundedSouth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view, 1);
    layout->addWidget(TabSet1);
    // The bar has a single tab, so its current tab never changes; the click is what can reload the
    // login page.
    connect(TabSet1, &QTabBar::tabBarClicked, this, [this](int) { TabSet1Click(); });
    connect(WebBrowser1, &web::WebBrowser::DocumentComplete, this, &TaqdlForm::WebBrowser1DocumentComplete);
    connect(WebBrowser1, &web::WebBrowser::NavigateComplete2, this, &TaqdlForm::WebBrowser1NavigateComplete2);
    connect(WebBrowser1, &web::WebBrowser::NewWindow2, this, &TaqdlForm::WebBrowser1NewWindow2);
}

TaqdlForm::~TaqdlForm() = default;

std::string TaqdlForm::loginAddress() const { return loginPageUrl(LoginKind::webLogin, options_.redirectTarget); }

void TaqdlForm::showEvent(QShowEvent* e) {
    QDialog::showEvent(e);
    // On a 1920x1040 area at the origin the centres are (959,519) and (381,253), so the window
    // moves to (578,266).
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->availableGeometry().center() - rect().center());
    FormShow();
}

void TaqdlForm::FormShow() {
    if (options_.toggleFlash) unregisterFlash();
    WebBrowser1->Navigate(loginAddress());
}

void TaqdlForm::TabSet1Click() { WebBrowser1->Navigate(loginAddress()); }

void TaqdlForm::WebBrowser1DocumentComplete(web::Document* doc, const std::string& url) {
    if (!doc || doc != WebBrowser1->document()) return; // a frame
    if (!loggedInTest(url, options_.landingFragments)) return;
    // A page without a body, or without the marker, gives an empty nick; the callback still runs
    // and the window still closes.
    std::string nick = doc->body() ? loggedInNick(doc->body()->innerHTML()) : std::string();
    if (options_.onLoggedIn) options_.onLoggedIn(nick);
    close();
}

void TaqdlForm::WebBrowser1NavigateComplete2(web::Document* doc, const std::string& url) {
    if (doc != WebBrowser1->document() || options_.hideFragment.empty()) return;
    // The login address carries redirectTarget in its query, so it may hold hideFragment itself.
    // Without the second test the window could vanish before the person has logged in.
    if (url.find(options_.hideFragment) != std::string::npos && url.find(fragment::login) == std::string::npos) hide();
}

void TaqdlForm::WebBrowser1NewWindow2(const std::string&, bool* cancel) {
    if (cancel) *cancel = true;
}

void TaqdlForm::FormClose() {
    if (options_.toggleFlash) restoreFlash();
}

void TaqdlForm::done(int r) {
    FormClose();
    QDialog::done(r);
}

} // namespace webpages
