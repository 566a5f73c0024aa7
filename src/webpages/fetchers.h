// The page fetchers of the download plug-ins: whole pages or their heads read in
// pieces of 1024 bytes with the process's cookies. A page that cannot be fetched reads
// as empty; a transfer that breaks off gives what was read before.
#pragma once

#include "platform/http/fetch.h"

#include <functional>
#include <string>
#include <string_view>

namespace webpages {

// The pump that the fetches below take is the caller's message processing (a window
// passes its own), run after every piece that does not stop and while the transfer
// waits; empty for none.
//
// The pause before a fetch that pauses (120 ms, the pacing of the marketplace's pages)
// is the caller's too: a window passes its wait that handles window messages meanwhile
// (win::pauseMs), so that it never freezes on a page; benchmarks and tests pass their
// own. Empty: a plain wait.
using Pause = std::function<void(int ms)>;

// Waits ms through pause, or plainly when it is empty.
void pauseFor(const Pause& pause, int ms);

// Order download: a pause of 120 ms, then the whole page.
std::string DownloadFile(const std::string& url, const http::Pump& pump = {}, const Pause& pause = {});

// The page up to the end of the first piece that holds stopMarker (the whole page when
// none does, or when the marker is empty); only each piece by itself is searched.
std::string downsource(const std::string& url, std::string_view stopMarker, const http::Pump& pump = {});

// Goods download: the pause of DownloadFile, then as downsource.
std::string DownloadFileGoods(const std::string& url, std::string_view stopMarker, const http::Pump& pump = {},
                              const Pause& pause = {});

// The goods id of an item page by goodsIdRules, read only as far as needed; empty when
// no rule yields one within the first 30000 characters. No window message is processed.
std::string downhpid(const std::string& url);

// The goods id that the first of goodsIdRules finds in a page text, or empty.
std::string goodsIdRules(std::string_view pageText);

} // namespace webpages
