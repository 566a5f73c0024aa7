// For libraries that serve automation objects: a class is a ProgID, a class id and the
// methods of its objects; AUTOMATION_SERVER(table) defines the library's four server
// exports over such a table. Objects are apartment-threaded: each answers only on the
// thread that created it.
#pragma once

#include "platform/automation/automation.h"

#include <functional>
#include <string>
#include <vector>

namespace automation {

enum class Pass { value, ref };

struct Method {
    std::string name;
    std::vector<Pass> params; // the form of each argument, in order
    // Runs with the arguments already checked against params; by-reference texts may be
    // changed. An exception it throws becomes Status::exception with its what() text.
    std::function<std::string(std::vector<Arg>& args)> run;
};

struct ServedClass {
    std::string progId;
    std::string clsid;                           // "{........-....-....-....-............}"
    std::function<std::vector<Method>()> methods; // the methods of one new object
};

namespace server {
// anchor: any address inside the serving library, which finds the library's own path.
std::int32_t registerServer(const std::vector<ServedClass>& classes, const void* anchor);
std::int32_t unregisterServer(const std::vector<ServedClass>& classes, const void* anchor);
std::int32_t getClassObject(const std::vector<ServedClass>& classes, const char* clsid, ClassFactory** out);
// S_OK once no object or factory of this library is alive, S_FALSE before.
std::int32_t canUnloadNow();
} // namespace server

} // namespace automation

#define AUTOMATION_SERVER_EXPORT extern "C" __attribute__((visibility("default")))

// tableFn: a function returning const std::vector<automation::ServedClass>&.
#define AUTOMATION_SERVER(tableFn)                                                             \
    AUTOMATION_SERVER_EXPORT std::int32_t DllRegisterServer() {                                \
        return automation::server::registerServer(tableFn(), reinterpret_cast<const void*>(&tableFn)); \
    }                                                                                          \
    AUTOMATION_SERVER_EXPORT std::int32_t DllUnregisterServer() {                              \
        return automation::server::unregisterServer(tableFn(), reinterpret_cast<const void*>(&tableFn)); \
    }                                                                                          \
    AUTOMATION_SERVER_EXPORT std::int32_t DllGetClassObject(const char* clsid, automation::ClassFactory** out) { \
        return automation::server::getClassObject(tableFn(), clsid, out);                      \
    }                                                                                          \
    AUTOMATION_SERVER_EXPORT std::int32_t DllCanUnloadNow() { return automation::server::canUnloadNow(); }
