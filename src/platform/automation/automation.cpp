/*
 * Builds the registry key paths under which classes are stored, and turns status codes into short
 * GBK texts. Registration and object creation both take their keys from here, so a caller looks
 * exactly where a library wrote.
 */
#include "automation.h"

#include "platform/text/text.h"

namespace automation {

namespace keys {
std::string progIdKey(std::string_view progId) { return "Software\\Classes\\" + std::string(progId); }
std::string classKey(std::string_view clsid) { return "Software\\Classes\\CLSID\\" + std::string(clsid); }
} // namespace keys

std::string describe(Status s) {
    switch (s) {
    case Status::ok: return "";
    case Status::falseResult: return "S_FALSE";
    case Status::notImplemented: return "未实现"_gbk;
    case Status::noInterface: return "不支持此接口"_gbk;
    case Status::failed: return "未指定的错误"_gbk;
    case Status::classNotRegistered: return "没有注册类"_gbk;
    case Status::classNotAvailable: return "类工厂不提供此类"_gbk;
    case Status::invalidProgId: return "无效的类别字符串"_gbk;
    case Status::libraryNotFound: return "找不到指定的模块"_gbk;
    case Status::entryNotFound: return "找不到指定的程序"_gbk;
    case Status::unknownName: return "未知名称"_gbk;
    case Status::typeMismatch: return "类型不匹配"_gbk;
    case Status::badParamCount: return "参数数目无效"_gbk;
    case Status::exception: return "发生意外"_gbk;
    case Status::wrongThread: return "对象只能在创建它的线程中调用"_gbk;
    case Status::registrationFailed: return "注册失败"_gbk;
    }
    // Reached by numbers outside the enumeration: callers cast an export's raw 32-bit result to
    // Status, so a library can return a value that no case lists.
    return "未指定的错误"_gbk;
}

} // namespace automation
