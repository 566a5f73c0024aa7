#include "goodswalk.h"

#include "orderdb/datamd3.h"
#include "orderdb/itemrules.h"
#include "orderdb/listindex.h"
#include "orderdb/picturecache.h"
#include "platform/db/batch.h"
#include "platform/settings/inifile.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "webpages/fetchers.h"
#include "webpages/pages.h"
#include "webpages/pagetext.h"

#include <cmath>

namespace dovkast {

namespace {

// Marks the start of a goods block for run and is also the anchor from which readGoods takes the
// id, so both change together.
const std::string_view selectedIds = "name=\"selectedIds\"";

} // namespace

// Rounds up to whole pages of 20. A total of 20 gives 1.49 and so 1 page; 21 gives 1.54 and so 2.
// The smallest remainder, 0.05, is just enough to pass one half.
long long goodsPageCount(long long total) {
    if (total <= 0) return 0;
    return std::llround(static_cast<double>(total) / 20.0 + 0.49);
}

// Gives one spelling for each id, since findRow compares ids as text: " 00123 " becomes "123" and
// "000" becomes "0". Empty text or any non-digit gives nullopt. Staying with text leaves no number
// to overflow.
std::optional<std::string> normaliseGoodsId(std::string_view raw) {
    const std::string t = text::trim(raw);
    if (t.empty()) return std::nullopt;
    for (char c : t)
        if (c < '0' || c > '9') return std::nullopt;
    const std::size_t first = t.find_first_not_of('0');
    return first == std::string::npos ? std::string("0") : t.substr(first);
}

GoodsValues readGoods(std::string_view block) {
    using webpages::midstr;
    GoodsValues v;
    v.id = midstr(block, selectedIds, "\"", "\"");
    const std::string labelId = midstr(block, "for=\"selectedIds\"", "\"", "\"");
    v.labelText = midstr(block, "selectedIds:" + labelId, ">", "</label>");
    const std::string label = v.labelText + "#@";
    v.merchantCode = midstr(label, "商家编码"_gbk, "："_gbk, "#@");
    v.title = midstr(block, "target=_blank", "title=\"", "\"");
    v.picture = midstr(block, "<img", "src=\"", "\"");
    v.price = midstr(block, "class=\"price-now\"", ">", "</span>");
    return v;
}

std::string articleNumber(std::string_view head, bool isbn) {
    return webpages::midstr(head, isbn ? "ISBN编号："_gbk : "货号："_gbk, "value=\"", "\"");
}

// Swaps quotes and square brackets for full-width or Chinese forms. Both ends of a quoted word get
// the same sign, so "A" becomes “A“, while [B] becomes 【B】.
std::string cleanGoodsTitle(std::string_view title) {
    std::string t = orderdb::stripVoicedKatakana(text::trim(title));
    t = text::replaceAll(t, "'", "＇"_gbk);
    t = text::replaceAll(t, "\"", "“"_gbk);
    t = text::replaceAll(t, "[", "【"_gbk);
    t = text::replaceAll(t, "]", "】"_gbk);
    return text::trim(t);
}

GoodsWalk::GoodsWalk(db::Connection& systemDb, std::string hostFolder, std::string hostSettingsFile, Fetch fetch)
    : hwQuery(&systemDb), systemDb_(systemDb), hostFolder_(std::move(hostFolder)),
      hostSettingsFile_(std::move(hostSettingsFile)), fetch_(std::move(fetch)) {
    if (!fetch_)
        fetch_ = [this](const std::string& url, std::string_view stop) {
            if (!view_) return webpages::DownloadFileGoods(url, stop);
            GoodsWalkView& view = *view_;
            return webpages::DownloadFileGoods(
                url, stop, [&view] { view.processMessages(); }, [&view](int ms) { view.pauseMs(ms); });
        };
    hwQuery.onNewRecord = [this](db::Query& q) { hwQueryNewRecord(q); };
    hwQuery.beforePost = [this](db::Query& q) { hwQueryBeforePost(q); };
}

void GoodsWalk::hwQueryNewRecord(db::Query& q) {
    settings::IniFile ini(hostSettingsFile_, settings::IniFile::Mode::Snapshot);
    q.set("数量单位"_gbk, ini.readString("system", "mrsldw", "件"_gbk));
    q.set("警戒数量"_gbk, ini.readInteger("system", "kcjjsl", 0));
    for (const auto* f : {&"供应商"_gbk, &"图片"_gbk, &"规格"_gbk, &"条形码"_gbk, &"货品ID"_gbk}) q.set(*f, std::string());
    q.set("销售价"_gbk, 0);
    q.set("成本价"_gbk, 0);
}

void GoodsWalk::hwQueryBeforePost(db::Query& q) {
    q.set("货品名称"_gbk, cleanGoodsTitle(q.str("货品名称"_gbk)));
    const std::string picture = q.str("图片"_gbk);
    if (!text::contains(picture, "http")) return;
    const std::string relative = orderdb::cachePicture(hostFolder_, picture);
    // A picture too large to be stored leaves the row without one.
    if (orderdb::pictures::tooLarge(paths::toNative(hostFolder_ + relative))) {
        q.set("图片"_gbk, std::string());
    } else {
        q.set("图片"_gbk, relative);
        pictures_.insert(relative);
    }
}

void GoodsWalk::clearTooLargePictures() {
    for (auto it = pictures_.begin(); it != pictures_.end();) {
        const auto file = paths::toNative(hostFolder_ + *it);
        if (orderdb::pictures::fetching(file)) {
            ++it;
            continue;
        }
        if (orderdb::pictures::tooLarge(file))
            systemDb_.execute("update houwu set 图片=? where 图片=?"_gbk, {std::string(), *it});
        it = pictures_.erase(it);
    }
}

std::optional<long long> GoodsWalk::findRow(const std::string& id) {
    // A row's 货品ID may list several ids; the goods belongs to it when the id is one
    // whole entry of that list.
    db::Query q(&systemDb_);
    // An exact match wins over the lists. It also finds goods added earlier in the same walk,
    // which listedIds_ does not know, as it is read once at the start.
    q.setSql("select id from houwu where 货品ID=?"_gbk, {id});
    q.open();
    if (!q.eof()) return q.integer("id");
    if (const auto it = listedIds_.find(id); it != listedIds_.end()) return it->second;
    return std::nullopt;
}

bool GoodsWalk::writeGoods(const GoodsValues& v, const GoodsWalkOptions& options) {
    const std::optional<std::string> id = normaliseGoodsId(v.id);
    if (!id) return false;
    const std::optional<long long> row = findRow(*id);
    if (row && options.skipPresent) return false;

    hwQuery.close();
    if (row) {
        hwQuery.setSql("select * from houwu where id=?", {*row});
        hwQuery.open();
        if (hwQuery.eof()) return false;
        hwQuery.edit(); // the row keeps its 店铺ID and its list of ids
    } else {
        hwQuery.setSql("select * from houwu where id=-1");
        hwQuery.open();
        hwQuery.append();
        hwQuery.set("店铺ID"_gbk, options.account);
        hwQuery.set("货品ID"_gbk, *id);
    }
    try {
        // A label without the merchant code, or an edit page that gives no article
        // number, empties the column: the row shows what the marketplace holds now.
        hwQuery.set("规格"_gbk, v.merchantCode);
        hwQuery.set("货品名称"_gbk, v.title);
        hwQuery.set("图片"_gbk, v.picture);
        if (options.articleNumbers) {
            const std::string url = webpages::itemEditPageUrl(*id);
            std::string number = articleNumber(fetch_(url, "宝贝数量："_gbk), false);
            if (number.empty()) number = articleNumber(fetch_(url, "宝贝数量："_gbk), true);
            hwQuery.set("货号"_gbk, number);
        }
        // A price out of the range of the suite's numbers ("1e300") reads as no number.
        if (const auto price = text::toFloat(text::trim(v.price)); price && std::isfinite(*price) && text::inNumberRange(*price))
            hwQuery.set("销售价"_gbk, *price);
        hwQuery.post();
    } catch (...) {
        hwQuery.cancel();
        throw;
    }
    return true;
}

GoodsWalkResult GoodsWalk::run(const GoodsWalkOptions& options, GoodsWalkView& view) {
    struct Viewing {
        GoodsWalkView*& v;
        ~Viewing() { v = nullptr; }
    } viewing{view_};
    view_ = &view;
    GoodsWalkResult result;
    const std::string first = fetch_(webpages::goodsOnSaleListUrl(options.merchantCode, options.name), {});
    result.total = text::toInt(webpages::midhtml(first, "page-nav", "共有"_gbk, "条"_gbk)).value_or(0);
    if (result.total <= 0) {
        result.total = 0;
        return result;
    }
    // Rows listing several ids are read once: a goods missing from the library then costs
    // one indexed look-up and no scan of the table.
    listedIds_ = orderdb::readListIndex(systemDb_, "houwu", "货品ID"_gbk);
    view.progressText("正在下载宝贝 0/"_gbk + std::to_string(result.total));
    view.progressMaximum(result.total);
    const long long pages = goodsPageCount(result.total);
    db::TimedBatch batch(systemDb_);
    long long writtenBefore = 0; // the count when the open batch began
    // A batch that cannot be stored because another program holds the database: its goods
    // are gone, and every further goods would wait and fail alike, so the walk stops.
    auto store = [&](bool due) {
        if (!batch.store(due).empty() && batch.busy()) {
            result.written = writtenBefore;
            result.busy = true;
        }
    };
    for (long long p = 1; p <= pages && !result.busy; ++p) {
        store(false); // no write lock is held while a page is fetched
        view.processMessages();
        if (view.shouldStop() || result.busy) break;
        const std::string page =
            fetch_(webpages::goodsOnSaleFetchUrl(options.merchantCode, options.name, static_cast<int>(p)), {});
        // Each goods' block runs from its 'name="selectedIds"' to the end of the page.
        for (std::size_t at = page.find(selectedIds); at != std::string::npos;
             at = page.find(selectedIds, at + selectedIds.size())) {
            if (!batch.open()) writtenBefore = result.written;
            batch.begin();
            if (batch.busy()) {
                result.busy = true;
                break;
            }
            try {
                if (writeGoods(readGoods(std::string_view(page).substr(at)), options)) ++result.written;
            } catch (const db::DbBusy&) {
                result.busy = true;
            } catch (const std::exception&) {
                // One goods that cannot be read or written is skipped; the walk goes on.
            }
            if (!result.busy) store(true);
            if (result.busy) break;
            view.progressText("正在下载宝贝 "_gbk + std::to_string(result.written) + "/" + std::to_string(result.total));
            view.progressStep();
            view.processMessages();
            if (view.shouldStop()) break;
        }
        store(false);
        if (result.busy) break;
        clearTooLargePictures();
        if (view.shouldStop()) break;
    }
    store(false);
    // The pictures still on their way: a row whose picture turns out too large to be
    // stored loses it, so that no row points at a file that never comes. (A database
    // held by another program takes no update: the walk has stopped.)
    while (!result.busy && !pictures_.empty() && !view.shouldStop()) {
        orderdb::pictures::waitUntilIdle(50);
        clearTooLargePictures();
        if (!pictures_.empty()) view.processMessages();
    }
    if (!result.busy) clearTooLargePictures();
    result.stopped = view.shouldStop();
    return result;
}

} // namespace dovkast
