// The page fetchers of the download plug-ins: whole pages or their heads read in
// pieces of 1024 bytes with the process's cookies. A page that cannot be fetched reads
// as empty; a transfer that breaks off gives what was read before.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <string_view>

namespace webpages {

// The wait before a fetch that pauses (120 ms), the pacing of the marketplace's pages;
// window messages are handled during it, so the window never freezes on a page.
// Benchmarks and tests put their own in (null restores the window-friendly wait).
using Sleep = std::function<void(std::chrono::milliseconds)>;
void setFetchSleep(Sleep sleep);

// Order download: a pause of 120 ms, then the whole page; window messages are
// processed after every piece.
std::string DownloadFile(const std::string& url);

// The page up to the end of the first piece that holds stopMarker (the whole page when
// none does, or when the marker is empty); only each piece by itself is searched.
// Window messages are processed after every piece that does not stop.
std::string downsource(const std::string& url, std::string_view stopMarker);

// Goods download: the pause of DownloadFile, then as downsource.
std::string DownloadFileGoods(const std::string& url, std::string_view stopMarker);

// The goods id of an item page by goodsIdRules, read only as far as needed; empty when
// no rule yields one within the first 30000 characters. No window message is processed.
std::string downhpid(const std::string& url);

// The goods id that the first of goodsIdRules finds in a page text, or empty.
std::string goodsIdRules(std::string_view pageText);

} // namespace webpages
