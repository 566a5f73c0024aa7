#include "gatewayhttp.h"

#include "platform/http/fetch.h"
#include "platform/http/url.h"
#include "platform/settings/inifile.h"
#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

#include <algorithm>
#include <stdexcept>

namespace gateways {

namespace {
constexpr std::size_t leadingLineMax = 256;
}

std::string post(std::string_view path, const Fields& fields) {
    settings::IniFile suite(settings::suiteSettingsFile());
    std::string address = suite.readString(settingsSection, addressKey, defaultAddress);
    long timeout = long(suite.readInteger(settingsSection, timeoutKey, defaultTimeoutMs));
    timeout = std::max(1L, timeout);
    // This library's own bounds: nothing else in it fetches.
    http::limits().connectTimeoutMs = std::min(timeout, 15000L);
    http::limits().stallTimeoutMs = timeout;
    http::limits().totalTimeoutMs = timeout;
    http::limits().maxBytes = 1u << 20;

    http::Request req("http://" + address + std::string(path));
    req.method = "POST";
    req.contentType = "application/x-www-form-urlencoded";
    req.body = http::formQuery(fields);
    std::string body;
    http::Response res = http::fetch(req, [&](std::string_view piece) {
        body.append(piece);
        return false;
    });
    std::string why = text::lower(res.error);
    if (text::contains(why, "timed out") || text::contains(why, "too slow"))
        throw std::runtime_error("短信网关无应答（超时）"_gbk);
    if (res.status == 0) throw std::runtime_error("连接短信网关失败"_gbk);
    // A reply cut only because it is longer than the bound is an answer: its code leads
    // it, on its first line. Taking it as no answer would send the message again; reading
    // all of it could find other codes in what follows.
    const bool onlyTooLong = res.status == 200 && body.size() >= http::limits().maxBytes;
    if (!res.completed && !onlyTooLong) throw std::runtime_error("短信网关应答不完整"_gbk);
    if (res.status != 200) throw std::runtime_error("短信网关拒绝了请求"_gbk);
    if (onlyTooLong) body = body.substr(0, std::min<std::size_t>(body.find_first_of("\r\n"), leadingLineMax));
    return body;
}

} // namespace gateways
