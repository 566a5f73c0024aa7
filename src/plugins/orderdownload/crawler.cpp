#include "crawler.h"

#include "orderdb/datamd3.h"
#include "platform/settings/inifile.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"
#include "platform/web/browser.h"
#include "platform/web/document.h"
#include "platform/win/launcher.h"
#include "webpages/flash.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"
#include "platform/text/log.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace dovrel {

namespace caption {
// These texts are also the states of the main button: BitBtn1Click() and the window compare the
// caption with them to decide what a click means.
const std::string& login() { return "登录下载"_gbk; }
const std::string& start() { return "开始下载"_gbk; }
const std::string& pause() { return "暂停下载"_gbk; }
const std::string& resume() { return "继续下载"_gbk; }
const std::string& finished() { return "下载完成"_gbk; }
} // namespace caption

namespace {

constexpr int ordersPerListPage = 15;
namespace fr = webpages::fragment;

bool has(std::string_view s, std::string_view f) { return text::contains(s, f); }

// A missing document or body gives an empty text, in which the readers below find no orders.
std::string bodyHtml(web::Document* doc) { return doc && doc->body() ? doc->body()->innerHTML() : std::string(); }

std::string linkText(web::Element* e) { return text::upper(text::trim(e->innerText())); }

// The search found nothing: the message, and the status line once the count has ended.
const std::string& noOrdersText() { return "没有搜索到任何符合条件的订单！"_gbk; }

// "无需" marks an order that needed no download; it counts as a success and so doesn't keep the
// window open at the end of a context-menu run.
bool isSuccess(std::string_view state) { return has(state, "成功"_gbk) || has(state, "无需"_gbk); }

// A host switch, on when the host never wrote it.
bool hostSwitch(const settings::IniFile& ini, const char* key) { return ini.readBool("system", key, true); }

} // namespace

std::vector<ListEntry> readListBlocks(std::string_view html, std::string_view marker) {
    std::vector<ListEntry> out;
    const std::string kind = marker == "class=dis" ? "分销"_gbk : std::string();
    for (std::string_view block : webpages::listBlocks(html, marker)) {
        std::string id = webpages::midhtml(block, marker, "value=", " ");
        if (id.empty() || has(id, "<")) continue;
        std::string flag = webpages::getqb("op_memo_" + webpages::midhtml(block, marker, "op_memo_", "png") + "png");
        out.push_back({id, {}, {flag, kind}});
    }
    return out;
}

// With exactly one success the host is given the text of the row written, for example "host.exe"
// id=57; with none or several it gets "gl". startHost() follows the same rule.
std::string hostCommandLine(std::string_view hostProgram, int successes, std::string_view lastWritten) {
    std::string line = "\"" + std::string(hostProgram) + "\"";
    if (successes != 1) return line + " gl";
    return line + " " + std::string(lastWritten);
}

OrderCrawler::OrderCrawler(web::WebBrowser* browser, CrawlView& view, win::Clock* clock, QObject* parent)
    : QObject(parent), browser_(browser), view_(view), Timer1(clock) {
    m_.buttonCaption = caption::login();
    m_.status = "正在获取订单总数...."_gbk;
    m_.runDate = text::today();
    m_.runTime = text::now();
    // Off until a run starts it; due at once, on the next turn of the event loop.
    Timer1.setEnabled(false);
    Timer1.setInterval(1);
    Timer1.setOnTimer([this] { Timer1Timer(); });
    connect(browser_, &web::WebBrowser::DocumentComplete, this, &OrderCrawler::WebBrowser1DocumentComplete);
    connect(browser_, &web::WebBrowser::ProgressChange, this, &OrderCrawler::WebBrowser1ProgressChange);
    connect(browser_, &web::WebBrowser::NewWindow2, this, [](const std::string&, bool* cancel) {
        if (cancel) *cancel = true;
    });
}

OrderCrawler::~OrderCrawler() = default;

bool OrderCrawler::xzqb() { return hostSwitch(orderdb::hostSettings(), "xzqb"); }

int OrderCrawler::warn(std::string_view t) { return view_.warn(std::string(t)); }

void OrderCrawler::note(std::string line) {
    // The run log: kept in the model and written to the program's error output.
    text::writeLog("dovrel", line);
    m_.log.push_back(std::move(line));
}

void OrderCrawler::logLine(std::string line) {
    m_.status = line;
    note(std::move(line));
    view_.modelChanged();
}

void OrderCrawler::setPage(int page) {
    if (m_.page == page) return;
    m_.page = page;
    if (page == CrawlModel::p2) {
        // All orders of one run carry one stamp.
        m_.runDate = text::today();
        m_.runTime = text::now();
    }
    view_.pageChanged(page);
}

void OrderCrawler::startTimer() {
    Timer1.setEnabled(false); // off, then on: the countdown starts anew
    Timer1.setEnabled(true);
}

void OrderCrawler::resetRun() {
    m_.total = m_.successes = m_.failures = 0;
    m_.progressPos = 0;
    m_.lastWritten.clear();
    m_.stopRequested = false;
    hostStarted_ = false;
    moreClicked_ = false;
    followPages_ = false;
    nextPageAsked_ = false;
    view_.modelChanged();
}

void OrderCrawler::startAllPagesRun(std::string pageHtml, const std::string& url) {
    resetRun();
    setEntries({});
    m_.launchMode = 2;
    m_.copiedPage = std::move(pageHtml);
    m_.status = "正在获取订单总数...."_gbk;
    m_.buttonCaption = caption::pause();
    setPage(CrawlModel::p2);
    login_.start();
    view_.modelChanged();
    browser_->Navigate(url);
}

void OrderCrawler::setEntries(std::vector<ListEntry> entries) {
    ++listGeneration_;
    m_.entries = std::move(entries);
    m_.currentEntry = -1;
    view_.listReset();
}

bool OrderCrawler::addEntry(ListEntry e) {
    // An order listed twice (a page collected again) is downloaded once.
    for (const ListEntry& x : m_.entries)
        if (x.orderNumber == e.orderNumber) return false;
    m_.entries.push_back(std::move(e));
    view_.entryAdded(int(m_.entries.size()) - 1);
    return true;
}

// ---- main button ----

void OrderCrawler::BitBtn1Click() {
    const std::string cap = m_.buttonCaption;
    if (cap == caption::login() || cap == caption::start()) {
        LoginInputs in = loginInputs ? loginInputs() : LoginInputs{};
        const bool ready = in.webLoginFlag == 1 || (!in.account.empty() && !in.passwordBox.empty());
        if (!ready) {
            warn("旺旺帐号或密码不能为空！"_gbk);
            return;
        }
        if (in.webLoginFlag == 0 && !webpages::RememberedAccounts::validAccountName(in.account)) {
            warn(webpages::RememberedAccounts::invalidAccountMessage());
            return;
        }
        m_.buttonEnabled = false;
        resetRun();
        setEntries({});
        login_.start();
        if (cap == caption::start()) {
            browser_->Navigate(webpages::soldItemsPageUrl(false));
        } else {
            webpages::unregisterFlash();
            browser_->Navigate(webpages::loginPageUrl(webpages::LoginKind::automatic, webpages::soldItemsPageUrl(false)));
        }
        m_.status = "正在获取订单总数...."_gbk;
        view_.modelChanged();
    } else if (cap == caption::pause()) {
        m_.stopRequested = true;
        m_.buttonCaption = caption::resume();
        view_.modelChanged();
    } else if (cap == caption::resume()) {
        m_.stopRequested = false;
        m_.buttonCaption = caption::pause();
        view_.modelChanged();
        startTimer();
    } else if (cap == caption::finished()) {
        m_.stopRequested = false;
        const bool start = m_.launchMode > 0 && hostSwitch(orderdb::hostSettings(), "xzopen");
        if (closeWindow) closeWindow();
        if (start) startHost();
    }
}

void OrderCrawler::startHost() {
    // One start per run, however often the finished window is closed.
    if (hostStarted_) return;
    hostStarted_ = true;
    std::string program = hostProgram ? hostProgram() : std::string();
    std::vector<std::string> args;
    if (m_.successes != 1) args.push_back("gl");
    else if (!m_.lastWritten.empty()) args.push_back(m_.lastWritten);
    win::launch(program, args); // a failed start is not reported
}

// ---- page automaton ----

void OrderCrawler::WebBrowser1DocumentComplete(web::Document* doc, const std::string& url) {
    if (!doc || doc != browser_->document()) return; // a frame
    try {
        if (!browser_->lastError().empty()) {
            unreachable(url);
            return;
        }
        const LoginInputs in = loginInputs ? loginInputs() : LoginInputs{};
        switch (login_.step(url, m_.loginPanelVisible)) {
        case webpages::LoginAutomaton::Step::fill:
            webpages::fillLoginForm(doc, in.account, accounts.loginPassword(in.account, in.passwordBox, in.remember));
            login_.submitted();
            return;
        case webpages::LoginAutomaton::Step::refused:
            failedLogin();
            return;
        case webpages::LoginAutomaton::Step::none:
            break;
        }
        if (has(url, fr::loginPath)) return;
        if (has(url, fr::sellerHome)) {
            browser_->Navigate(webpages::soldItemsPageUrl(false));
        } else if (has(url, fr::soldItemsOwn)) {
            if (!has(url, fr::allPages)) {
                searchdd();
            } else {
                copySearchForm(doc, "queryConditionForm", "id=queryConditionForm");
                for (web::Element* e : doc->all())
                    if (text::upper(e->id()) == "J_SEARCHORDERS") e->click();
            }
        } else if (has(url, fr::supplierListOwn)) {
            copySearchForm(doc, "queryForm", "id=queryForm");
            for (web::Element* e : doc->all())
                if (text::upper(e->id()) == "SUBMITNAMEID" && e->className() == "small-btn") e->click();
        } else if ((has(url, "/list_sold_items.htm") || has(url, fr::supplierListPath)) && !has(url, "lx=dr")) {
            resultPage(doc, url);
        } else if (has(url, fr::newOrderList)) {
            newerList(doc);
        }
    } catch (const std::exception& e) {
        // The step ends; the run can be started again.
        m_.buttonEnabled = true;
        logLine(e.what());
        view_.showError(text::userText(e));
    }
}

void OrderCrawler::unreachable(const std::string& url) {
    // A run broken off by a failed load gets a starting caption again, so that the next click
    // begins anew instead of pausing or resuming.
    m_.buttonEnabled = true;
    if (m_.buttonCaption != caption::login() && m_.buttonCaption != caption::start())
        m_.buttonCaption = m_.loginPanelVisible ? caption::login() : caption::start();
    logLine("无法打开网页 "_gbk + url + "："_gbk + browser_->lastError());
}

void OrderCrawler::failedLogin() {
    m_.buttonEnabled = true;
    m_.buttonCaption = caption::login();
    m_.status = "登录失败！"_gbk;
    view_.modelChanged();
    warn("帐号或密码错误，登录失败！"_gbk);
    m_.loginPanelVisible = true;
    webpages::restoreFlash();
    view_.modelChanged();
}

void OrderCrawler::searchdd() {
    const LoginInputs in = loginInputs ? loginInputs() : LoginInputs{};
    if (in.webLoginFlag == 0) accounts.save(in.account, in.passwordBox, in.remember);
    m_.loggedInText = "旺旺帐号：“"_gbk + in.account + "”已登录！"_gbk;
    m_.loginPanelVisible = false;
    m_.buttonCaption = caption::start();
    webpages::restoreFlash();
    view_.modelChanged();
    web::Document* doc = browser_->document();
    if (!doc) return;
    const SearchFilters f = searchFilters ? searchFilters() : SearchFilters{};
    auto field = [&](const char* name) {
        auto found = doc->getElementsByName(name);
        if (found.empty()) throw std::runtime_error("搜索页面缺少输入项 "_gbk + name);
        return found.front();
    };
    field("bizOrderDateBegin")->setValue(f.date1.dateText());
    field("bizOrderDateEnd")->setValue(f.date2.dateText());
    field("bizOrderMinBegin")->setValue(text::trim(f.min1));
    field("bizOrderHourBegin")->setSelectedIndex(f.hour1);
    field("bizOrderHourEnd")->setSelectedIndex(f.hour2);
    field("bizOrderMinEnd")->setValue(text::trim(f.min2));
    field("_fmt.q._0.b")->setValue(text::trim(f.mjnc));
    field("_fmt.q._0.bizorder")->setValue(text::trim(f.ddbh));
    field("_fmt.q._0.au")->setSelectedIndex(f.ddzt);
    for (web::Element* e : doc->all())
        if (text::upper(e->id()) == "J_SEARCHORDERS") e->click();
}

void OrderCrawler::copySearchForm(web::Document* doc, std::string_view formName, std::string_view anchor) {
    const std::string wanted = text::upper(formName);
    // The forms are found first: a replaced inner HTML frees the elements inside it.
    std::vector<web::Element*> forms;
    for (web::Element* e : doc->all())
        if (e->tagName() == "FORM" && text::upper(text::trim(e->name())) == wanted) forms.push_back(e);
    // Takes what stands between the end of the form's opening tag and its closing tag, that is the
    // fields with the user's values.
    const std::string inner = webpages::midhtml(m_.copiedPage, anchor, ">", "</FORM>");
    for (web::Element* f : forms) f->setInnerHTML(inner);
}

bool OrderCrawler::clickLink(web::Document* doc, std::string_view t) {
    const std::string wanted = text::upper(t);
    for (web::Element* a : doc->links())
        if (linkText(a) == wanted) {
            a->click();
            return browser_->Busy(); // a disabled link ("javascript:...") leads nowhere
        }
    return false;
}

bool OrderCrawler::endOfList(bool fromNextPage, int added) {
    if (!fromNextPage || added > 0) return false;
    note("“下一页”没有新的订单，订单列表到此为止"_gbk);
    return true;
}

void OrderCrawler::resultPage(web::Document* doc, const std::string& url) {
    const std::string marker = has(url, fr::supplierListPath) ? "class=dis" : "class=order-hd";
    // The supplier list's count does not end its run: that run follows "下一页".
    followPages_ = has(url, fr::supplierListPath);
    if (m_.total == 0) countPage(doc, marker);
    else collectPage(doc, marker);
}

void OrderCrawler::countPage(web::Document* doc, const std::string& marker) {
    setPage(CrawlModel::p2);
    m_.status = "正在获取订单总数..."_gbk;
    view_.modelChanged();
    view_.processMessages();
    if (doc != browser_->document()) return;
    // Every page number is shown first; once per page, so a pager that keeps its link
    // cannot hold the run on one page.
    if (!moreClicked_ && clickLink(doc, "显示更多页码"_gbk)) {
        moreClicked_ = true;
        return;
    }
    int lastPage = 1;
    for (web::Element* a : doc->links()) {
        if (!has(a->getAttribute("onclick"), "return changePage")) continue;
        std::string t = text::trim(a->innerText());
        if (!t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) && t.size() < 9)
            lastPage = std::stoi(t);
    }
    web::Element* lastLink = nullptr;
    if (lastPage >= 2)
        for (web::Element* a : doc->links())
            if (text::trim(a->innerText()) == std::to_string(lastPage)) {
                lastLink = a;
                break;
            }
    const std::string body = bodyHtml(doc);
    if (!lastLink) {
        m_.total = webpages::getcount(body, marker);
        m_.progressMax = 10 * m_.total;
        view_.modelChanged();
        if (m_.total > 0) collectPage(doc, marker);
        else noOrders();
        return;
    }
    if (lastLink->className() != "selected") {
        moreClicked_ = false;
        lastLink->click(); // to the last page, which gives the count
        return;
    }
    m_.total = webpages::getcount(body, marker) + (lastPage - 1) * ordersPerListPage;
    m_.progressMax = 10 * m_.total;
    view_.modelChanged();
    moreClicked_ = false;
    clickLink(doc, "1"); // back to the first page, which is then collected
}

void OrderCrawler::noOrders() {
    m_.buttonEnabled = true;
    m_.buttonCaption = caption::start();
    m_.status = noOrdersText();
    view_.modelChanged();
    warn(noOrdersText());
    if (m_.launchMode == 0) setPage(CrawlModel::p1);
}

void OrderCrawler::collectPage(web::Document* doc, const std::string& marker) {
    setPage(CrawlModel::p2);
    m_.status = "正在获取订单列表..."_gbk;
    view_.modelChanged();
    view_.processMessages();
    if (doc != browser_->document()) return;
    const bool fromNextPage = std::exchange(nextPageAsked_, false);
    int added = 0;
    if (xzqb()) {
        for (ListEntry& e : readListBlocks(bodyHtml(doc), marker)) added += addEntry(std::move(e));
    } else {
        for (web::Element* e : doc->all())
            if (e->tagName() == "INPUT" && e->name() == "biz_order_id") added += addEntry({e->value(), {}, {}});
    }
    view_.processMessages();
    if (endOfList(fromNextPage, added)) {
        complete();
        return;
    }
    if (!m_.entries.empty()) {
        m_.currentEntry = int(m_.entries.size()) - 1;
        view_.modelChanged();
        startTimer();
    }
}

void OrderCrawler::newerList(web::Document* doc) {
    if (!m_.newListSearchSubmitted) {
        copySearchForm(doc, "form1", "name=form1");
        m_.newListSearchSubmitted = true;
        for (web::Element* e : doc->all())
            if (text::upper(e->className()) == "SEARCH" && text::upper(e->getAttribute("value")) == "搜索"_gbk) e->click();
        return;
    }
    setPage(CrawlModel::p2);
    const bool fromNextPage = std::exchange(nextPageAsked_, false);
    int added = 0;
    for (web::Element* e : doc->getElementsByTagName("TBODY")) {
        std::string inner = e->innerHTML();
        if (has(inner, "order-number") && has(inner, "订单编号："_gbk) && !has(inner, "重新发货"_gbk))
            added += addEntry({webpages::midstr(inner, "order-number", "订单编号："_gbk, "<"), {}, {}});
    }
    m_.total = int(m_.entries.size());
    view_.modelChanged();
    view_.processMessages();
    if (doc != browser_->document()) return;
    const bool more = !endOfList(fromNextPage, added);
    if (more && clickLink(doc, "下一页"_gbk)) {
        nextPageAsked_ = true;
        moreClicked_ = false;
        return;
    }
    if (more && !moreClicked_ && clickLink(doc, "显示更多页码"_gbk)) {
        moreClicked_ = true;
        return;
    }
    if (!m_.entries.empty()) {
        m_.progressMax = 10 * int(m_.entries.size());
        view_.modelChanged();
        startTimer();
        return;
    }
    m_.buttonEnabled = true;
    m_.buttonCaption = caption::start();
    m_.status = noOrdersText();
    if (m_.launchMode == 0) setPage(CrawlModel::p1);
    view_.modelChanged();
    view_.processMessages();
    warn(noOrdersText());
}

bool OrderCrawler::hqddh() {
    const std::string url = browser_->LocationURL();
    // Both paged lists are followed while they offer a further page.
    const bool listPage = has(url, fr::soldItems) || (has(url, fr::supplierListPath) && !has(url, fr::newOrderList));
    web::Document* doc = browser_->document();
    if (!listPage || !doc) return false;
    setPage(CrawlModel::p2);
    m_.status = "正在获取订单列表..."_gbk;
    view_.modelChanged();
    view_.processMessages();
    if (doc != browser_->document()) return false;
    if (clickLink(doc, "下一页"_gbk)) {
        nextPageAsked_ = true;
        moreClicked_ = false;
        return true;
    }
    if (!moreClicked_ && clickLink(doc, "显示更多页码"_gbk)) {
        moreClicked_ = true;
        return true;
    }
    return false;
}

// ---- download loop ----

void OrderCrawler::Timer1Timer() {
    Timer1.setEnabled(false);
    if (inPass_) {
        passAgain_ = true; // one pass at a time: the next one follows this one
        return;
    }
    if (m_.entries.empty()) return;
    inPass_ = true;
    passAgain_ = false;
    const int generation = listGeneration_;
    m_.buttonEnabled = true;
    m_.buttonCaption = caption::pause();
    m_.progressPos = std::clamp((m_.successes + m_.failures) * 10, 0, std::max(m_.progressMax, 0));
    view_.modelChanged();
    view_.processMessages();
    bool paused = false;
    const int first = m_.successes + m_.failures;
    const int last = int(m_.entries.size()) - 1;
    for (int i = first; i <= last && generation == listGeneration_; ++i) {
        try {
            ListEntry& e = m_.entries[std::size_t(i)];
            m_.status = "正在下载订单："_gbk + e.orderNumber;
            view_.modelChanged();
            DownloadOutcome r = downloaddd ? downloaddd(e.orderNumber, e.rec.flagColour, e.rec.orderKind)
                                           : DownloadOutcome{"下载失败(0)"_gbk, {}};
            if (generation != listGeneration_) break; // the list was replaced meanwhile
            if (r.busy) {
                // Every further order would wait and fail alike: the run stops before this
                // order, which nothing was written of, and goes on from it when resumed.
                note("订单 "_gbk + m_.entries[std::size_t(i)].orderNumber + "："_gbk + r.logLine); // e may have moved
                m_.stopRequested = true;
                m_.buttonCaption = caption::resume();
                m_.buttonEnabled = true;
                m_.status = "订单数据库正被其他程序使用，下载已停止。"_gbk;
                m_.currentEntry = i;
                view_.modelChanged();
                warn(orderdb::busyMessage("订单数据库"_gbk, "下载"_gbk, "订单"_gbk, m_.successes));
                paused = true;
                break;
            }
            ListEntry& cur = m_.entries[std::size_t(i)];
            if (has(r.downloadResult, "id=")) {
                cur.state = "下载成功"_gbk;
                m_.lastWritten = r.downloadResult;
            } else {
                cur.state = r.downloadResult;
            }
            if (!r.logLine.empty()) note("订单 "_gbk + cur.orderNumber + " " + cur.state + "："_gbk + r.logLine);
            m_.currentEntry = i;
            if (isSuccess(cur.state)) ++m_.successes;
            else ++m_.failures;
            m_.progressMax = std::max(m_.progressMax, 10 * (m_.successes + m_.failures));
            m_.progressPos = 10 * (m_.successes + m_.failures);
            view_.entryChanged(i);
            view_.modelChanged();
            view_.processMessages();
        } catch (const std::exception& ex) {
            note(ex.what());
        }
        if (m_.stopRequested) {
            m_.buttonEnabled = true;
            view_.modelChanged();
            paused = true;
            break;
        }
    }
    inPass_ = false;
    if (passAgain_ && !m_.stopRequested) {
        startTimer();
        return;
    }
    if (paused || generation != listGeneration_) return;
    // The run is complete when its position reaches the counted maximum; the supplier
    // list goes on while "下一页" leads to a further page, whatever its count.
    const int done = m_.successes + m_.failures;
    const bool counted = 10 * done >= m_.progressMax;
    if (m_.launchMode != 1 && (followPages_ || !counted)) {
        if (hqddh()) return;
        if (!counted)
            note("订单列表没有更多的页：列出 "_gbk + std::to_string(m_.entries.size()) + " 个订单，订单总数 "_gbk +
                 std::to_string(m_.total));
    }
    complete();
}

void OrderCrawler::complete() {
    const int done = m_.successes + m_.failures;
    if (done < int(m_.entries.size())) return;
    m_.buttonCaption = caption::finished();
    m_.buttonEnabled = true;
    m_.total = std::max(m_.total, done);
    m_.progressMax = 10 * done;
    m_.progressPos = m_.progressMax;
    m_.status = "下载完成！"_gbk;
    view_.modelChanged();
    if (m_.launchMode > 0 && m_.failures == 0) {
        if (disconnectDatabase) disconnectDatabase();
        const settings::IniFile hs = orderdb::hostSettings(settings::IniFile::Mode::Snapshot);
        const bool close = hostSwitch(hs, "xzclose"), open = hostSwitch(hs, "xzopen");
        if (close && closeWindow) closeWindow();
        if (open) startHost();
    }
}

void OrderCrawler::WebBrowser1ProgressChange(int progress, int progressMax) {
    m_.browserProgressMax = m_.gaugeMax = std::max(progressMax, 1);
    m_.browserProgress = m_.gauge = std::clamp(progress, 0, m_.browserProgressMax);
    view_.modelChanged();
}

void OrderCrawler::stage(int gauge) {
    m_.gaugeMax = 9;
    m_.gauge = std::clamp(gauge, 0, 9);
    m_.progressPos = std::min(10 * (m_.successes + m_.failures) + m_.gauge, std::max(m_.progressMax, 0));
    view_.modelChanged();
    view_.processMessages();
}

void OrderCrawler::Label12Click() {
    if (m_.failures == 0) {
        warn("没有下载失败的订单！"_gbk);
        return;
    }
    std::vector<ListEntry> again;
    for (const ListEntry& e : m_.entries)
        if (has(e.state, "下载失败"_gbk)) again.push_back({e.orderNumber, {}, e.rec});
    setEntries(std::move(again));
    m_.status = "正在获取订单总数...."_gbk;
    m_.total = int(m_.entries.size());
    m_.successes = m_.failures = 0;
    m_.progressMax = 10 * m_.total;
    m_.progressPos = 0;
    m_.gauge = 0;
    m_.stopRequested = false;
    followPages_ = false; // the retried orders are the whole run
    m_.buttonCaption = caption::pause();
    view_.modelChanged();
    startTimer();
}

} // namespace dovrel
