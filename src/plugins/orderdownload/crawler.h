// The order-list crawler of the order-download window: the browser automaton that logs
// in, searches the sold-orders list, counts and collects the listed orders page by
// page, and the timer-driven loop that downloads them one by one. It keeps the window's
// model (list, counters, progress, captions) and no widget: the window shows the model,
// passes its user's actions on, and shows the crawler's messages through CrawlView.
#pragma once

#include "platform/text/datetime.h"
#include "platform/win/timer.h"
#include "webpages/accounts.h"
#include "webpages/login.h"

#include <QObject>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace web {
class WebBrowser;
class Document;
class Element;
} // namespace web

namespace dovrel {

// What a list entry carries beside its order number.
struct myRec {
    std::string flagColour; // "红旗" ... or empty
    std::string orderKind;  // "分销" or empty
};

struct ListEntry {
    std::string orderNumber;
    std::string state; // empty while waiting, then "下载成功" or the download's result
    myRec rec;
};

// The search filters of page "p1".
struct SearchFilters {
    text::DateTime date1, date2;
    int hour1 = 0, hour2 = 0; // 0 to 23
    std::string min1, min2;
    std::string mjnc;         // buyer nick
    std::string ddbh;         // order number
    int ddzt = 2;             // 0 "全部" ... 7 "退款中的订单"
};

// The login panel's boxes.
struct LoginInputs {
    std::string account;      // wwh
    std::string passwordBox;  // wwmm
    bool remember = false;    // CheckBox3
    int webLoginFlag = 0;     // 1: the account came from a web login
};

// The result of one order's download.
struct DownloadOutcome {
    std::string downloadResult;
    std::string logLine; // why it failed, for the run log
    bool busy = false;   // another program held the order database: the run stops at this order
};
using Downloader =
    std::function<DownloadOutcome(const std::string& orderNumber, const std::string& flagColour, const std::string& orderKind)>;

// The window's model; the window shows it and never reads a value back from a widget.
struct CrawlModel {
    enum Page { p1 = 0, p2 = 1, p3 = 2 };

    std::string status;                  // Label8
    std::string buttonCaption;           // BitBtn1
    bool buttonEnabled = true;
    int page = p1;                       // Notebook1
    bool loginPanelVisible = true;       // Panel7
    std::string loggedInText;            // Label4
    std::vector<ListEntry> entries;      // ListView1
    int currentEntry = -1;               // the entry in focus
    int total = 0, successes = 0, failures = 0; // Label13, Label14, Label16
    int progressMax = 100, progressPos = 0;     // ProgressBar2
    int browserProgress = 0, browserProgressMax = 100; // ProgressBar1
    int gauge = 0, gaugeMax = 100;                     // Gauge1: browser load, or an order's stage
    std::vector<std::string> log;        // run log (GBK lines)
    std::string lastWritten;             // "id=" + row id of the last order written
    std::string copiedPage;              // Memo1: the page HTML a context-menu run hands over
    int launchMode = 0;                  // 0 downloaddata, 1 ticked orders, 2 all pages
    bool stopRequested = false;
    bool newListSearchSubmitted = false;
    text::DateTime runDate, runTime;
};

// The texts of the run states of the main button.
namespace caption {
const std::string& login();    // "登录下载"
const std::string& start();    // "开始下载"
const std::string& pause();    // "暂停下载"
const std::string& resume();   // "继续下载"
const std::string& finished(); // "下载完成"
} // namespace caption

// hostCommandLine: the quoted host program, then " gl", or, when exactly one order
// succeeded, a blank and the last written order ("id=" + row id, nothing when none).
std::string hostCommandLine(std::string_view hostProgram, int successes, std::string_view lastWritten);

// The orders of a list page's body HTML, block by block (each block runs from one
// marker to the next): the number after "value=", the flag colour of its flag image,
// "分销" for the distribution list's marker "class=dis". Blocks whose number is empty or
// holds "<" are skipped.
std::vector<ListEntry> readListBlocks(std::string_view bodyHtml, std::string_view marker);

// What the crawler shows and asks of its window while it runs.
class CrawlView {
public:
    virtual ~CrawlView() = default;
    // A warning box with the host's caption; the button pressed.
    virtual int warn(const std::string& text) = 0;
    // An error that ended a step, shown as the window shows any uncaught error.
    virtual void showError(const std::string& text) = 0;
    // The window handles the messages waiting (a long step gives it room).
    virtual void processMessages() = 0;
    // The model changed: entries (all anew on listReset), labels, buttons, the page shown.
    // A run without a window ignores them.
    virtual void listReset() {}
    virtual void entryAdded(int /*index*/) {}
    virtual void entryChanged(int /*index*/) {}
    virtual void modelChanged() {}
    virtual void pageChanged(int /*page*/) {}
};

class OrderCrawler : public QObject {
    Q_OBJECT
public:
    // view outlives the crawler; clock: null for the system clock (a test's moves the
    // download loop's timer).
    OrderCrawler(web::WebBrowser* browser, CrawlView& view, win::Clock* clock = nullptr, QObject* parent = nullptr);
    ~OrderCrawler() override;

    CrawlModel& model() { return m_; }
    const CrawlModel& model() const { return m_; }
    web::WebBrowser* browser() const { return browser_; }

    // Where the crawler gets what the user typed, and what it calls out to.
    std::function<LoginInputs()> loginInputs;
    std::function<SearchFilters()> searchFilters;
    Downloader downloaddd;
    std::function<void()> closeWindow;        // the window closes (its close step runs)
    std::function<void()> disconnectDatabase; // the order database lets go of its file
    std::function<std::string()> hostProgram; // the host program's path (context-menu runs)
    webpages::RememberedAccounts accounts;

    // Handlers.
    void BitBtn1Click(); // main button: logs in, searches, pauses, continues or ends the run
    // The browser's completed pages drive the login, the search, the count and the list.
    void WebBrowser1DocumentComplete(web::Document* doc, const std::string& url);
    void WebBrowser1ProgressChange(int progress, int progressMax); // the browser's progress bar
    void Timer1Timer();  // download loop: one pass over the waiting entries
    void Label12Click(); // "下载失败的订单" link: the failed orders as a run of their own
    // One order's download reached stage gauge (0 to 9): Gauge1 and the run's bar move.
    void stage(int gauge);
    void searchdd();
    bool hqddh(); // true when it asked for a further list page

    // Entries for a run whose orders are known (ticked orders): the list is replaced.
    void setEntries(std::vector<ListEntry> entries);
    // An all-pages run from a page the user had open: its HTML is the source of the
    // copied search form, url the list page to open (launchMode 2).
    void startAllPagesRun(std::string pageHtml, const std::string& url);
    // A run starts anew: counters, progress, last written order, stop flag.
    void resetRun();
    void startTimer();
    bool timerActive() const { return Timer1.running(); }
    void setPage(int page);
    // The model was edited from outside the crawler: the view hears of it.
    void changed() { view_.modelChanged(); }

    // Reads the host settings once per call: whether flags come from the list blocks.
    static bool xzqb();

private:
    void failedLogin();
    void unreachable(const std::string& url);
    void resultPage(web::Document* doc, const std::string& url);
    void countPage(web::Document* doc, const std::string& marker);
    void collectPage(web::Document* doc, const std::string& marker);
    void newerList(web::Document* doc);
    void copySearchForm(web::Document* doc, std::string_view formName, std::string_view anchor);
    void noOrders();
    void complete();
    void startHost();
    bool addEntry(ListEntry e);
    void logLine(std::string line); // a log line that is also the status text
    void note(std::string line);
    int warn(std::string_view text);
    // Clicks the first link of that text; true when it started a navigation.
    bool clickLink(web::Document* doc, std::string_view text);
    // A page that "下一页" led to and that added no order ends the list (with a log note).
    bool endOfList(bool fromNextPage, int added);

    web::WebBrowser* browser_;
    CrawlView& view_;
    CrawlModel m_;
    win::Timer Timer1; // the download loop: one pass over the waiting entries, started anew by startTimer
    webpages::LoginAutomaton login_;
    bool inPass_ = false;
    bool passAgain_ = false; // the timer fired while a pass ran
    int listGeneration_ = 0;
    bool moreClicked_ = false; // "显示更多页码" was clicked on the page now open
    bool followPages_ = false;   // the list's count cannot end the run (the supplier list)
    bool nextPageAsked_ = false; // "下一页" was clicked: its page is on its way
    bool hostStarted_ = false;
};

} // namespace dovrel
