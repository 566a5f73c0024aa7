#include "cmain.h"
#include "dovrel.h"

#include "platform/text/text.h"

namespace dovrel {

DownloadOutcome downloadOrder(TcmainForm&, const std::string&, const std::string&, const std::string&) {
    return {"下载失败(0)"_gbk, "订单读取尚未接入"_gbk};
}

} // namespace dovrel
