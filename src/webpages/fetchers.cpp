#include "webpages/fetchers.h"

#include "platform/http/fetch.h"
#include "platform/text/datetime.h"
#include "platform/text/text.h"
#include "webpages/pagetext.h"

namespace webpages {

namespace {

// The pause before a page.
constexpr int pageGapMs = 120;

std::string fetchUpTo(const std::string& url, std::string_view stopMarker, const http::Pump& pump) {
    std::string page;
    http::fetch(
        http::Request{url},
        [&](std::string_view piece) {
            page.append(piece);
            return !stopMarker.empty() && piece.find(stopMarker) != std::string_view::npos;
        },
        pump);
    return page;
}

} // namespace

void pauseFor(const Pause& pause, int ms) {
    if (pause) pause(ms);
    else text::systemClock().sleepMs(ms);
}

std::string DownloadFile(const std::string& url, const http::Pump& pump, const Pause& pause) {
    pauseFor(pause, pageGapMs);
    return fetchUpTo(url, {}, pump);
}

std::string downsource(const std::string& url, std::string_view stopMarker, const http::Pump& pump) {
    return fetchUpTo(url, stopMarker, pump);
}

std::string DownloadFileGoods(const std::string& url, std::string_view stopMarker, const http::Pump& pump,
                              const Pause& pause) {
    pauseFor(pause, pageGapMs);
    return fetchUpTo(url, stopMarker, pump);
}

std::string goodsIdRules(std::string_view page) {
    struct Rule {
        std::string_view anchor, begin, end;
    };
    const Rule rules[] = {
        {"pageId:", "\"", "\""},
        {"pageId:", "'", "'"},
        {"item_num_id", "=", "&"},
        {"product-number", "商品ID:"_gbk, "</span>"},
        {"已被编辑"_gbk, "id=", "\""},
    };
    // The order is the priority. A candidate that is not a number of 9 to 15 characters does not
    // end the search: pageId:"0" gives "0", which is too short, and the next rule is tried.
    for (const Rule& r : rules) {
        std::string id = midhtml(page, r.anchor, r.begin, r.end);
        if (id.size() >= 9 && id.size() <= 15 && isInt64Text(id)) return id;
    }
    return {};
}

std::string downhpid(const std::string& url) {
    std::string page, id;
    http::fetch(
        http::Request{url},
        [&](std::string_view piece) {
            page.append(piece);
            // Searches the whole text again, so an id split between two pieces is still found. A
            // number cut off by the end of a piece has no end marker yet and is not taken.
            id = goodsIdRules(page);
            return !id.empty() || page.size() > 30000;
        });
    return id;
}

} // namespace webpages
