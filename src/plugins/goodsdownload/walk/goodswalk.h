// The goods walk of the goods download: reads the seller's goods-on-sale list page by
// page (20 goods a page, plain page fetches) and inserts or updates one goods-library
// row (houwu) per goods, optionally with the article number from its edit page. The
// window that runs it supplies the progress, the message pump and the stop flag.
#pragma once

#include "platform/db/db.h"

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>

namespace dovkast {

// List pages for a total of goods: total / 20 + 0.49 rounded to the nearest integer.
long long goodsPageCount(long long total);

// A goods id as integer text: digits only, leading zeros dropped, any length kept
// exactly ("000123" -> "123", "0" -> "0"); none for an empty text or anything that is
// not a plain run of digits ("1.5", "-3", "12a").
std::optional<std::string> normaliseGoodsId(std::string_view raw);

// The values of one goods, read from its block (the page from this goods'
// 'name="selectedIds"' to the page end, so a value this goods lacks is taken from a
// later goods on the page, as the list has always been read).
struct GoodsValues {
    std::string id;               // as the page has it
    std::string labelText;
    std::string merchantCode; // 规格; empty when the label names no "商家编码"
    std::string title;        // 货品名称
    std::string picture;      // 图片
    std::string price;        // 销售价, as text
};
GoodsValues readGoods(std::string_view block);

// The article number in the head of an item edit page: the value after "货号：", or
// with isbn the value after "ISBN编号：".
std::string articleNumber(std::string_view editPageHead, bool isbn);

// Title cleaning of the before-post rule: trimmed, voiced katakana dropped, "'" "\"" "["
// "]" replaced by their full-width forms, trimmed again.
std::string cleanGoodsTitle(std::string_view title);

// What the walk needs of its window.
class GoodsWalkView {
public:
    virtual ~GoodsWalkView() = default;
    virtual void progressText(const std::string& text) = 0; // Label8
    virtual void progressMaximum(long long max) = 0;        // ProgressBar2
    virtual void progressStep() = 0;                        // one more, while below the maximum
    virtual void processMessages() = 0;
    // Waits ms while the window goes on: the pause before each page of the standard fetch.
    virtual void pauseMs(int ms) = 0;
    virtual bool shouldStop() const = 0;
};

// What the user chose in the window.
struct GoodsWalkOptions {
    std::string merchantCode;  // mjnc, sent as outerId
    std::string name;          // Edit1, sent as searchKeyword
    std::string account;       // the account box: 店铺ID of new rows
    bool articleNumbers = false; // CheckBox1
    bool skipPresent = true;     // CheckBox2: goods already in the library are left alone
};

struct GoodsWalkResult {
    long long total = 0;   // the list's total; 0 when the first page could not be read
    long long written = 0; // goods rows posted
    bool stopped = false;
    // Another program held the goods library's database beyond the busy wait: the walk
    // stopped at the first goods it could not write (written counts what was stored).
    bool busy = false;
};

class GoodsWalk {
public:
    // A page fetch: the page (or its head up to the piece that holds stopMarker); empty
    // when it cannot be fetched.
    using Fetch = std::function<std::string(const std::string& url, std::string_view stopMarker)>;

    // systemDb holds houwu; hostFolder receives the pictures; fetch defaults to the
    // goods download's page fetcher (with its pause).
    GoodsWalk(db::Connection& systemDb, std::string hostFolder, std::string hostSettingsFile, Fetch fetch = {});

    GoodsWalkResult run(const GoodsWalkOptions& options, GoodsWalkView& view);

    db::Query hwQuery;
    void hwQueryNewRecord(db::Query& q);
    void hwQueryBeforePost(db::Query& q);

private:
    // Writes one goods; true when a row was posted.
    bool writeGoods(const GoodsValues& v, const GoodsWalkOptions& options);
    std::optional<long long> findRow(const std::string& id);
    // Rows whose picture fetch has ended with a picture too large to be stored lose
    // their picture; pictures still being fetched are kept for the next call.
    void clearTooLargePictures();

    db::Connection& systemDb_;
    std::string hostFolder_;
    std::string hostSettingsFile_;
    Fetch fetch_;
    GoodsWalkView* view_ = nullptr; // while run() goes: the standard fetch pumps and pauses through it
    std::unordered_map<std::string, long long> listedIds_; // entry of a listing row -> its id
    std::set<std::string> pictures_; // "images\..." of this walk's rows, fetch outcome not yet seen
};

} // namespace dovkast
