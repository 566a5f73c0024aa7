#include "plugins/orderdownload/detail/downloadorder.h"

#include "platform/text/text.h"
#include "webpages/fetchers.h"

namespace dovrel {

PageFetcher PageFetcher::standard() {
    return PageFetcher{
        [](const std::string& url) { return webpages::DownloadFile(url); },
        [](const std::string& url, std::string_view stop) { return webpages::downsource(url, stop); },
        [](const std::string& url) { return webpages::downhpid(url); },
    };
}

OrderDownload::OrderDownload(DownloadSetup setup) : setup_(std::move(setup)) {}
OrderDownload::~OrderDownload() = default;

OrderDownload::Result OrderDownload::downloaddd(const std::string&, const std::string&, const std::string&) {
    return Result{"下载失败(0)"_gbk, 0, "订单下载尚未接通"_gbk};
}

} // namespace dovrel
