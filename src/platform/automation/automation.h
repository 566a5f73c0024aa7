// What automation servers and their callers share: the result codes of the in-process
// server conventions, text arguments (by value or by reference), and the two
// interfaces an object and its class factory show. Every text is GBK.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// Result codes, with the values of the in-process server conventions.
enum class Status : std::int32_t {
    ok = 0,
    falseResult = 1,                              // S_FALSE: done, but "no" (e.g. cannot unload)
    notImplemented = std::int32_t(0x80004001),
    noInterface = std::int32_t(0x80004002),
    failed = std::int32_t(0x80004005),
    classNotRegistered = std::int32_t(0x80040154), // no class id or no library path registered
    classNotAvailable = std::int32_t(0x80040111),  // the library does not serve that class id
    invalidProgId = std::int32_t(0x800401F3),      // no such ProgID
    libraryNotFound = std::int32_t(0x800401F8),    // the registered library cannot be loaded
    entryNotFound = std::int32_t(0x800401F9),      // the library lacks a server export
    unknownName = std::int32_t(0x80020006),        // no method of that name
    typeMismatch = std::int32_t(0x80020005),       // an argument passed in the wrong form
    badParamCount = std::int32_t(0x8002000E),
    exception = std::int32_t(0x80020009),          // the method failed; the error text says why
    wrongThread = std::int32_t(0x8001010E),        // called outside the object's thread
    registrationFailed = std::int32_t(0x80040201),
};

// One argument of a late-bound call. A by-reference text may be changed by the method;
// the caller sees the new value in its argument list after the call.
struct Arg {
    std::string text;
    bool byRef = false;
};
inline Arg byVal(std::string_view s) { return {std::string(s), false}; }
inline Arg byRef(std::string_view s) { return {std::string(s), true}; }

// Reference counting, as every served interface has it.
class Unknown {
public:
    virtual void addRef() = 0;
    virtual void release() = 0;

protected:
    ~Unknown() = default;
};

// An object called late-bound: a method is found by name (case-insensitive) and then
// invoked by its dispatch id with the arguments in its declared order.
class Dispatch : public Unknown {
public:
    virtual Status idOfName(std::string_view name, int& dispId) = 0;
    // On Status::exception, error holds the method's error text.
    virtual Status invoke(int dispId, std::vector<Arg>& args, std::string& result, std::string& error) = 0;

protected:
    ~Dispatch() = default;
};

// Creates objects of one class, a new one for every request.
class ClassFactory : public Unknown {
public:
    virtual Status createInstance(Dispatch** out) = 0;

protected:
    ~ClassFactory() = default;
};

// The four exports of a serving library, looked up by these names.
inline constexpr const char* registerServerExport = "DllRegisterServer";
inline constexpr const char* unregisterServerExport = "DllUnregisterServer";
inline constexpr const char* getClassObjectExport = "DllGetClassObject";
inline constexpr const char* canUnloadNowExport = "DllCanUnloadNow";

extern "C" {
using RegisterServerFn = std::int32_t (*)();
using GetClassObjectFn = std::int32_t (*)(const char* clsid, ClassFactory** out);
using CanUnloadNowFn = std::int32_t (*)();
}

// Where registration keeps a class (registry store, local machine): the ProgID's key
// names its class id, the class id's key its ProgID, library path and threading model.
namespace keys {
std::string progIdKey(std::string_view progId);      // value "CLSID"
std::string classKey(std::string_view clsid);        // values "ProgID", "InprocServer32", "ThreadingModel"
inline constexpr const char* clsidValue = "CLSID";
inline constexpr const char* progIdValue = "ProgID";
inline constexpr const char* serverValue = "InprocServer32";
inline constexpr const char* threadingValue = "ThreadingModel";
} // namespace keys

// A short text for a status, for error messages (GBK).
std::string describe(Status s);

} // namespace automation
