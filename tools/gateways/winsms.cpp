// Gateway three's client library: plain exports Remoney, Sendsms and Editpwd.
#include "gatewayhttp.h"

#include "gatewayabi/winsms.h"

#include <exception>
#include <string>

// C linkage keeps the export names unmangled, and default visibility exports them even when the
// library is built with hidden symbols.
#define WINSMS_EXPORT extern "C" __attribute__((visibility("default"))) WINSMS_CALL

namespace {

// The text a call returns lives here until the next call.
std::string lastReply;

// An exception must not cross the C boundary, so its message is returned where the reply would be.
// All three exports share the one buffer: a caller who needs a reply after another call must copy
// it first.
const char* answer(const char* path, const gateways::Fields& fields) {
    try {
        lastReply = gateways::post(path, fields);
    } catch (const std::exception& e) {
        lastReply = e.what();
    }
    return lastReply.c_str();
}

// Building a std::string from a null pointer is undefined, so null becomes an empty field; for an
// account or password the service answers that with "-04".
std::string text(const char* p) { return p ? p : ""; }

} // namespace

WINSMS_EXPORT const char* Remoney(const char* account, const char* password) {
    return answer("/winsms/Remoney", {{"account", text(account)}, {"password", text(password)}});
}

WINSMS_EXPORT const char* Sendsms(const char* account, const char* password, const char* numbers,
                                  const char* content, const char* extra1, const char* extra2) {
    return answer("/winsms/Sendsms", {{"account", text(account)},
                                      {"password", text(password)},
                                      {"numbers", text(numbers)},
                                      {"content", text(content)},
                                      {"extra1", text(extra1)},
                                      {"extra2", text(extra2)}});
}

WINSMS_EXPORT const char* Editpwd(const char* account, const char* oldPassword, const char* newPassword) {
    return answer("/winsms/Editpwd", {{"account", text(account)}, {"old", text(oldPassword)}, {"new", text(newPassword)}});
}
