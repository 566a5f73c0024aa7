#include "popmenu.h"

#include "driver.h"

#include "orderdb/rules/scramble.h"
#include "platform/automation/client.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/win/app.h"
#include "webpages/login.h"
#include "webpages/pages.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <iostream>
#include <memory>

namespace hostsim {

namespace {

// Waits for the next completed top-level page (at most timeoutMs); false without one.
bool nextPage(web::WebBrowser& b, const std::function<void()>& start, int timeoutMs = 20000) {
    QEventLoop loop;
    bool done = false;
    // Connected before start runs, so a page that completes at once is not missed. Frames report
    // completion too; only the top-level document ends the wait.
    auto c = QObject::connect(&b, &web::WebBrowser::DocumentComplete, [&](web::Document* d, const std::string&) {
        if (d && d == b.document()) {
            done = true;
            loop.quit();
        }
    });
    // The loop is the timer's context object, so a timer still pending when this function returns
    // dies with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    start();
    // quit has no effect on a loop that is not running yet. If the page completed inside start,
    // entering the loop now would sit out the whole timeout.
    if (!done) loop.exec();
    // The handler refers to local variables, so it must not outlive this call.
    QObject::disconnect(c);
    return done && b.lastError().empty();
}

int fail(const std::string& why) {
    std::cerr << "error: " << why << "\n";
    return 1;
}

} // namespace

int popmenu(const std::vector<std::string>& args, int& argc, char** argv) {
    std::vector<std::string> pos, ticks;
    std::string nick, password, identity = "seller", hostName = "Ardessa", script, rawCname;
    bool haveCname = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--login" && i + 2 < args.size()) {
            nick = args[++i];
            password = args[++i];
        } else if (args[i] == "--identity" && i + 1 < args.size()) identity = args[++i];
        else if (args[i] == "--host-name" && i + 1 < args.size()) hostName = args[++i];
        else if (args[i] == "--script" && i + 1 < args.size()) script = args[++i];
        else if (args[i] == "--tick" && i + 1 < args.size()) ticks.push_back(args[++i]);
        else if (args[i] == "--cname" && i + 1 < args.size()) {
            rawCname = args[++i];
            haveCname = true;
        }
        else pos.push_back(args[i]);
    }
    if (pos.size() != 2) return fail("usage: host popmenu <hostFolder> <address> [--login NICK PASSWORD] ...");
    std::string folder = pos[0];
    if (folder.back() != '/') folder += '/';

    QApplication app(argc, argv);
    win::installTranslations();
    web::WebBrowser browser;
    if (!nick.empty()) {
        if (!nextPage(browser, [&] {
                browser.Navigate(webpages::loginPageUrl(webpages::LoginKind::webLogin, webpages::soldItemsPageUrl(false)));
            }))
            return fail("cannot open the login page");
        if (!nextPage(browser, [&] {
                webpages::fillLoginForm(browser.document(), text::fromUtf8(nick), text::fromUtf8(password));
            }))
            return fail("the login did not complete");
    }
    if (!nextPage(browser, [&] { browser.Navigate(pos[1]); }) || !browser.document() || !browser.document()->body())
        return fail("cannot open " + pos[1] + ": " + browser.lastError());
    // The user ticks orders on the page before opening the menu.
    for (web::Element* e : browser.document()->all())
        if (e->tagName() == "INPUT" && text::lower(e->getAttribute("type")) == "checkbox")
            for (const auto& t : ticks)
                if (e->value() == t) e->setChecked(true);
    const std::string body = browser.document()->body()->innerHTML();

    std::unique_ptr<ScriptDriver> driver;
    if (!script.empty()) {
        QFile f(QString::fromStdString(script));
        bool ok = script == "-" ? f.open(stdin, QIODevice::ReadOnly) : f.open(QIODevice::ReadOnly);
        if (!ok) return fail("cannot read script " + script);
        driver = std::make_unique<ScriptDriver>(QString::fromUtf8(f.readAll()).split(QLatin1Char('\n')), stdout);
        driver->start();
    }
    // The context menu's script: the account record's second field is the identity.
    const std::string cname = haveCname ? rawCname
                                        : orderdb::EncrypKey("0," + text::fromUtf8(identity), settings::scramblingKey());
    try {
        auto menu = automation::Object::create("dovrel.IEPopMenu");
        menu.call("SetData", {automation::byVal(browser.LocationURL()), automation::byVal(body),
                              automation::byVal(text::fromUtf8(hostName)),
                              automation::byVal(text::fromUtf8(folder) + "host"), automation::byVal(cname)});
    } catch (const automation::Error& e) {
        std::printf("setdata error: %s\n", text::toUtf8(e.what()).c_str());
        std::fflush(stdout);
        return 1;
    }
    std::printf("setdata done\n");
    std::fflush(stdout);
    bool failed = driver && driver->failed();
    if (driver && !driver->finished()) {
        std::printf("error: SetData returned before the script ended\n");
        failed = true;
    }
    return failed ? 3 : 0;
}

} // namespace hostsim
