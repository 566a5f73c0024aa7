// The caller's side of automation: objects created from a ProgID (registry lookup,
// library load, class factory), methods called late-bound by name with GBK texts,
// and the registration of a serving library ("regsvr32"). One thread: an object is
// used on the thread that created it.
#pragma once

#include "platform/automation/automation.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// Every failure of creation or of a call. status tells the kinds apart: invalidProgId
// or classNotRegistered (not registered), libraryNotFound (library missing or not
// loadable), unknownName (no such method), exception (the method failed), ...
class Error : public std::runtime_error {
public:
    Error(Status status, const std::string& message) : std::runtime_error(message), status_(status) {}
    Status status() const { return status_; }

private:
    Status status_;
};

// A created object; released when this goes (or by release()).
class Object {
public:
    Object() = default;
    ~Object();
    Object(Object&& o) noexcept;
    Object& operator=(Object&& o) noexcept;
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Throws Error.
    static Object create(std::string_view progId);

    // Calls method with args in its declared order and returns its text result; by-ref
    // arguments come back changed. Throws Error.
    std::string call(std::string_view method, std::vector<Arg>& args);
    std::string call(std::string_view method, std::vector<Arg>&& args) { return call(method, args); }

    void release();
    explicit operator bool() const { return dispatch_ != nullptr; }

private:
    explicit Object(Dispatch* d) : dispatch_(d) {}
    Dispatch* dispatch_ = nullptr;
};

// The class id registered for a ProgID, empty when none is.
std::string classIdOf(std::string_view progId);
// The library path registered for a class id, empty when none is.
std::string serverPathOf(std::string_view clsid);

// Loads the library (a suite path) and calls its DllRegisterServer or
// DllUnregisterServer. Returns the export's result, libraryNotFound or entryNotFound.
Status registerLibrary(std::string_view libraryPath);
Status unregisterLibrary(std::string_view libraryPath);

// Unloads every loaded serving library whose DllCanUnloadNow says it may go.
void freeUnusedLibraries();

} // namespace automation
