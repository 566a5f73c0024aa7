// One marketplace order downloaded into the order database: its detail page fetched and
// read, its order row opened or joined, its items written and matched against the goods
// library. The download window's loop makes one call per listed order; this class holds
// no window code, so that tests drive it directly.
#pragma once

#include "platform/http/fetch.h"
#include "platform/text/datetime.h"

#include <functional>
#include <optional>
#include <unordered_map>
#include <string>
#include <string_view>

namespace orderdb {
class TDataModule3;
}

namespace dovrel {

// How pages are fetched. The defaults are the order download's fetchers (webpages):
// download is DownloadFile (its pause of 120 ms included), headUpTo is downsource,
// goodsId is downhpid. standard(sleep, pump) hands them the pause (sleep; a plain wait
// when empty) and the message processing they run between pieces (none when empty). A
// member left empty in DownloadSetup::fetch is the standard one with the setup's sleep and
// pump, so a caller that replaces the download's sleep (a benchmark, a test) replaces that
// pause too.
struct PageFetcher {
    std::function<std::string(const std::string& url)> download;
    std::function<std::string(const std::string& url, std::string_view stopMarker)> headUpTo;
    std::function<std::string(const std::string& url)> goodsId;

    static PageFetcher standard();
    static PageFetcher standard(std::function<void(int ms)> sleep, http::Pump pump = {});
};

// What one download needs from its window and its run.
struct DownloadSetup {
    // The data module of the library (its ADOQuery1 and ADOQuery3 are the datasets written).
    orderdb::TDataModule3* module = nullptr;
    // The host settings file, opened afresh at each order; empty: orderdb::hostSettingsFile().
    std::string hostSettingsPath;
    // Empty members: the standard fetchers (above). Since the first version: the default is
    // no longer standard() itself, so that the fetch pause follows sleep.
    PageFetcher fetch;
    // The pauses: before the one retry of a page without a delivery address (1000 ms) and,
    // with the standard fetcher, before each page (120 ms). Empty: a plain wait.
    std::function<void(int ms)> sleep;
    // The message processing of the standard fetchers between pieces (the window's); empty:
    // none.
    http::Pump pump;
    // The Yes/No question before an order joins a printed row (GBK); true for Yes.
    std::function<bool(const std::string& question)> ask;
    // Called at each stage of an order with the stage gauge's new position (0 to 9, of 9);
    // the window moves Gauge1, advances ProgressBar2 by one and processes pending messages.
    std::function<void(int gauge)> stage;

    // The run's stamp, carried by the new order rows (runDate, runTime).
    text::DateTime runDate, runTime;
    // The text of the account box wwh (a main:sub account gives the main account).
    std::string shopAccount;
    // "不下载重复的订单": an order already in the order database is not fetched.
    bool skipDuplicates = false;
};

class OrderDownload {
public:
    explicit OrderDownload(DownloadSetup setup);
    ~OrderDownload();
    OrderDownload(const OrderDownload&) = delete;
    OrderDownload& operator=(const OrderDownload&) = delete;

    DownloadSetup& setup() { return setup_; }

    struct Result {
        // "无需下载", "id=" + the row's id, "下载失败(1)" or "下载失败(0)".
        std::string downloadResult;
        long long rowId = 0;  // the order row written; 0 when none
        // For the run log (GBK): links the reading did not follow, and why the order
        // failed; empty when there is nothing to say.
        std::string logLine;
        // Another program held the order database beyond the busy wait: nothing of the
        // order was written, and the run should stop rather than fail every order alike.
        bool busy = false;
    };

    // orderId: the marketplace order number (a blank one fails at once, nothing fetched);
    // flagColour: the flag colour the list showed (empty: none); orderKind: "分销" for a
    // distribution order, else empty.
    Result downloaddd(const std::string& orderId, const std::string& flagColour, const std::string& orderKind);

private:
    // Whether an order row lists the order number as one entry of its 物流订单号.
    bool alreadyStored(orderdb::TDataModule3& dm, const std::string& orderId);

    DownloadSetup setup_;
    std::optional<std::unordered_map<std::string, long long>> listedOrders_; // entry -> row id (orderdb::ListIndex)
};

} // namespace dovrel
