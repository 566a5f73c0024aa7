#include "gateway.h"
#include "gatewayabi/winsms.h"

#include "platform/automation/client.h"
#include "platform/hostabi/library.h"
#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <memory>
#include <optional>

namespace sms {
namespace {

// Unset differs from set-to-empty here: only an unset folder is replaced by the program folder
// when libraryFolder first reads it.
std::optional<std::string>& folderSetting() {
    static std::optional<std::string> folder;
    return folder;
}

// Gateway three's library: loaded on first use and kept until the program ends; a
// failed load is tried again by the next operation.
struct Winsms {
    hostabi::Library library;
    winsms::RemoneyFn remoney = nullptr;
    winsms::SendsmsFn sendsms = nullptr;
    winsms::EditpwdFn editpwd = nullptr;
};

// The static is filled last, after the library has loaded and all three exports were found. A
// throw on the way leaves it null, so the next operation starts afresh and no caller ever sees a
// half-bound library. Once it is filled, the folder setting is no longer consulted.
Winsms& winsmsLibrary() {
    static std::unique_ptr<Winsms> bound;
    if (bound) return *bound;
    std::string file = libraryFolder() + gatewayLibraryFile(getwgywm(gatewayThree()));
    auto w = std::make_unique<Winsms>();
    w->library = hostabi::Library(paths::toNative(file).string());
    if (!w->library.loaded()) throw GatewayError("找不到网关程序库 "_gbk + file);
    w->remoney = w->library.function<winsms::RemoneyFn>(winsms::remoneyExport);
    w->sendsms = w->library.function<winsms::SendsmsFn>(winsms::sendsmsExport);
    w->editpwd = w->library.function<winsms::EditpwdFn>(winsms::editpwdExport);
    if (!w->remoney || !w->sendsms || !w->editpwd) throw GatewayError("网关程序库缺少入口 "_gbk + file);
    w->library.keep();
    bound = std::move(w);
    return *bound;
}

// The copy must be made before the library is called again, since the reply's memory belongs to
// the library. A null reply becomes an empty text, because building a std::string from null is
// undefined.
std::string copied(const char* reply) { return reply ? std::string(reply) : std::string(); }

// One late-bound call on a new object of the gateway's class, released at once.
std::string automationCall(std::string_view gateway, std::string_view method, std::vector<automation::Arg> args) {
    // Creation and call share one try, so callers need to handle only GatewayError, whichever of
    // the two steps failed.
    try {
        auto object = automation::Object::create(gatewayProgId(gateway));
        return object.call(method, args);
    } catch (const automation::Error& e) {
        throw GatewayError(e.what());
    }
}

bool automationGateway(std::string_view gateway) { return gateway == gatewayOne() || gateway == gatewayTwo(); }

} // namespace

void setLibraryFolder(std::string folder) { folderSetting() = std::move(folder); }

const std::string& libraryFolder() {
    auto& f = folderSetting();
    if (!f) f = paths::programFolder();
    return *f;
}

std::vector<std::string> presentGateways() {
    std::vector<std::string> present;
    for (const auto& g : gatewayNames())
        if (paths::fileExists(libraryFolder() + gatewayLibraryFile(getwgywm(g)))) present.push_back(g);
    return present;
}

// An empty stem means that the name is not in the table. A stored name that is in the table wins
// even when its library file is absent; presence counts only for the fallback.
std::string defaultGateway(std::string_view defaultzhlx) {
    if (!getwgywm(defaultzhlx).empty()) return std::string(defaultzhlx);
    const std::vector<std::string> present = presentGateways();
    return present.empty() ? gatewayOne() : present.front();
}

GatewayResult loginzh(std::string_view gateway, std::string_view account, std::string_view password) {
    std::string reply;
    if (automationGateway(gateway)) {
        reply = automationCall(gateway, "getblance", {automation::byVal(account), automation::byVal(password)});
    } else if (gateway == gatewayThree()) {
        Winsms& w = winsmsLibrary();
        // The views need not end in a zero, so each is copied into a temporary string. The
        // temporaries live until the end of the full expression, which covers both the call and
        // the copying of its reply.
        reply = copied(w.remoney(std::string(account).c_str(), std::string(password).c_str()));
    }
    return readReply(gateway, reply, opBalance());
}

std::string getsms(std::string_view gateway, std::string_view account, std::string_view password,
                   std::string_view numbers, std::string_view content, std::string_view extra1,
                   std::string_view extra2) {
    using automation::byRef;
    using automation::byVal;
    // The automation gateways take the numbers separated by bars, so "111,222" is sent as
    // "111|222". Gateway three gets the commas unchanged.
    std::string barred = text::replaceAll(numbers, ",", "|");
    if (gateway == gatewayOne())
        return automationCall(gateway, "smssend",
                              {byRef(account), byRef(password), byVal(barred), byRef(content), byVal("")});
    if (gateway == gatewayTwo())
        return automationCall(gateway, "smssend", {byRef(account), byRef(password), byVal(barred), byRef(content)});
    if (gateway == gatewayThree()) {
        Winsms& w = winsmsLibrary();
        return copied(w.sendsms(std::string(account).c_str(), std::string(password).c_str(),
                                std::string(numbers).c_str(), std::string(content).c_str(),
                                std::string(extra1).c_str(), std::string(extra2).c_str()));
    }
    return {};
}

std::string rpass(std::string_view gateway, std::string_view account, std::string_view oldPassword,
                  std::string_view newPassword) {
    if (automationGateway(gateway))
        return automationCall(gateway, "changepassword",
                              {automation::byVal(account), automation::byRef(oldPassword),
                               automation::byRef(newPassword)});
    if (gateway == gatewayThree()) {
        Winsms& w = winsmsLibrary();
        return copied(w.editpwd(std::string(account).c_str(), std::string(oldPassword).c_str(),
                                std::string(newPassword).c_str()));
    }
    return {};
}

} // namespace sms
