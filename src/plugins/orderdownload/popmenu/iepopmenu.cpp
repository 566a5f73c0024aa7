#include "iepopmenu.h"

#include "cmain.h"
#include "dovrel.h"
#include "getddh.h"

#include "orderdb/datamd3.h"
#include "orderdb/rules/scramble.h"
#include "platform/settings/paths.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"
#include "platform/win/app.h"
#include "platform/win/msgbox.h"
#include "platform/win/qtext.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"
#include "platform/web/browser.h"

#include <QPlainTextEdit>

#include <stdexcept>

namespace dovrel {

namespace {

// The folder part of a path, with its separator.
std::string folderOf(std::string_view path) {
    // Either separator counts, so "c:\host\a.exe" gives "c:\host\" and a bare "a.exe" an empty
    // folder.
    std::size_t p = path.find_last_of("\\/");
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

// The identity from the scrambled account record: its second field, else current. A
// record that cannot be unscrambled is the call's error.
std::string identityOf(std::string_view cname, const std::string& current) {
    auto plain = orderdb::tryUncrypKey(cname, settings::scramblingKey());
    if (!plain) throw std::runtime_error("传入的账户信息已损坏，无法读出，没有下载订单。"_gbk);
    std::vector<std::string> fields = text::split(*plain + ",", ',');
    return fields.size() > 2 ? fields[1] : current;
}

// Lines as a memo saves them: each ended by CR LF.
std::string memoLines(std::string_view s) {
    std::string out;
    std::size_t i = 0;
    while (i < s.size()) {
        std::size_t e = s.find_first_of("\r\n", i);
        if (e == std::string_view::npos) e = s.size();
        out.append(s.substr(i, e - i)).append("\r\n");
        // CR LF is one line end, while a lone CR or LF also ends a line: "a\rb" is written as two
        // lines.
        if (e < s.size() && s[e] == '\r' && e + 1 < s.size() && s[e + 1] == '\n') ++e;
        i = e + 1;
    }
    return out;
}

// The list page the browser opens for an all-pages run.
std::string allPagesAddress(std::string_view href) {
    // SetData() gets here only after getddh() returned -1, which just the three list kinds can
    // give. The newer list is opened again at its own address.
    if (text::contains(href, webpages::fragment::soldItems)) return webpages::soldItemsPageUrl(true);
    if (text::contains(href, webpages::fragment::newOrderList)) return std::string(href);
    if (text::contains(href, webpages::fragment::supplierList)) return webpages::supplierOrderListPageUrl();
    return {};
}

void closeUnshown(TcmainForm& w) {
    w.model().buttonCaption = caption::finished();
    w.crawler()->changed();
    w.FormClose();
}

} // namespace

void SetData(std::string_view href, std::string_view bodystr, std::string_view getstr, std::string_view sname,
             std::string_view cname) {
    win::ensureApplication();
    ensureDataModule();
    orderdb::hostName = std::string(getstr);
    orderdb::hostFolder = folderOf(sname);
    hostProgram = std::string(sname);
    orderdb::identity = identityOf(cname, orderdb::identity);
    if (orderdb::hostName.empty() || orderdb::identity.empty()) return;
    win::setDefaultCaption(orderdb::hostName + "软件提示"_gbk);

    TcmainForm* w = ensureWindow();
    OrderCrawler* c = w->crawler();
    CrawlModel& m = c->model();
    c->setPage(CrawlModel::p2);
    c->setEntries({});
    m.copiedPage = std::string(bodystr);
    w->Memo1->setPlainText(win::toQt(bodystr));
    paths::writeOwnerOnlyFile(pageDumpFile, memoLines(bodystr));
    m.newListSearchSubmitted = false;
    m.launchMode = 1;

    std::vector<ListedOrder> orders;
    const int n = getddh(href, bodystr, orders, OrderCrawler::xzqb());
    const std::string boxCaption = orderdb::hostName + "软件"_gbk;
    const std::string nick = webpages::midstr(bodystr, "class=user-nick", ">", "<");

    if (n == -1) {
        int answer = win::messageBox("你没有勾选任何订单！系统将自动下载全部页次的订单，是否继续？"_gbk, boxCaption,
                                     win::MB_YESNO | win::MB_ICONQUESTION, w);
        if (answer != win::IDYES) {
            closeUnshown(*w);
            return;
        }
        c->resetRun();
        m.launchMode = 2;
        m.status = "正在获取订单总数...."_gbk;
        m.buttonCaption = caption::pause();
        m.gauge = 0;
        m.copiedPage = std::string(bodystr);
        w->setAccountFromWebLogin(nick);
        c->changed();
        w->WebBrowser1->Navigate(allPagesAddress(href));
        runModal();
        return;
    }
    if (n > 0) {
        std::vector<ListEntry> entries;
        for (ListedOrder& o : orders) entries.push_back({std::move(o.orderNumber), {}, {std::move(o.flagColour), std::move(o.orderKind)}});
        startListedRun(std::move(entries), 1);
        m.gauge = 0;
        w->setAccountFromWebLogin(nick);
        c->changed();
        runModal();
        return;
    }
    win::messageBox("此页面没有找到任何可下载的订单，可能原因："_gbk + "\r\r\n" + "1.不是有效的淘宝订单页面"_gbk + "\r\r\n" +
                        "2.淘宝订单页面改版，请自行升级[下载模块]后再试！"_gbk,
                    boxCaption, win::MB_ICONWARNING, w);
    closeUnshown(*w);
}

const std::vector<automation::ServedClass>& popMenuClasses() {
    static const std::vector<automation::ServedClass> classes{
        {popMenuProgId, popMenuClassId, [] {
             using automation::Pass;
             return std::vector<automation::Method>{
                 {"SetData", {Pass::value, Pass::value, Pass::value, Pass::value, Pass::value},
                  [](std::vector<automation::Arg>& a) {
                      // The five arguments arrive in the order of SetData()'s parameters; as it
                      // has no result, the caller gets an empty string.
                      SetData(a[0].text, a[1].text, a[2].text, a[3].text, a[4].text);
                      return std::string();
                  }},
             };
         }},
    };
    return classes;
}

} // namespace dovrel
