/*
 * Turns a ProgID into a live object and forwards calls to it by method name. Creation goes from
 * ProgID to class id to library path in the registry, then through the library's class factory to
 * the object. Libraries loaded on the way are kept in one shared map, because an object's code
 * lives in its library and must stay loaded as long as the object does. Failures of creation and
 * calls are thrown as Error, while registration hands back a Status.
 */
#include "client.h"

#include "platform/hostabi/library.h"
#include "platform/settings/paths.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <map>

namespace automation {
namespace {

// Serving libraries loaded for objects, by native path; they stay loaded until
// freeUnusedLibraries finds them unused, else until the process ends (never unloaded
// while it ends: what they hold stays theirs).
std::map<std::string, hostabi::Library>& loaded() {
    static auto* libs = new std::map<std::string, hostabi::Library>;
    return *libs;
}

// A key that does not open gives an empty text, which the callers take as "not registered".
std::string registryValue(const std::string& key, const char* name) {
    settings::Registry reg(settings::Registry::Root::LocalMachine);
    if (!reg.openKey(key, false)) return {};
    return reg.readString(name);
}

Error error(Status s, std::string_view detail) {
    std::string msg = describe(s);
    if (!detail.empty()) msg += ": " + std::string(detail);
    return Error(s, msg);
}

// The native path is the map key, so classes served by one library share one entry. A failed load
// throws before anything is stored, so the next request tries again. The returned reference stays
// valid until freeUnusedLibraries erases that entry.
hostabi::Library& loadServer(const std::string& path) {
    std::string native = paths::toNative(path).string();
    auto& libs = loaded();
    if (auto it = libs.find(native); it != libs.end()) return it->second;
    hostabi::Library lib(native);
    if (!lib.loaded()) throw error(Status::libraryNotFound, path);
    return libs.emplace(native, std::move(lib)).first->second;
}

Status callRegistration(std::string_view libraryPath, const char* exportName) {
    hostabi::Library lib(paths::toNative(libraryPath).string());
    if (!lib.loaded()) return Status::libraryNotFound;
    auto fn = lib.function<RegisterServerFn>(exportName);
    return fn ? Status(fn()) : Status::entryNotFound;
}

} // namespace

std::string classIdOf(std::string_view progId) {
    if (progId.empty()) return {};
    return registryValue(keys::progIdKey(progId), keys::clsidValue);
}

std::string serverPathOf(std::string_view clsid) {
    if (clsid.empty()) return {};
    return registryValue(keys::classKey(clsid), keys::serverValue);
}

Object Object::create(std::string_view progId) {
    std::string clsid = classIdOf(progId);
    if (clsid.empty()) throw error(Status::invalidProgId, progId);
    std::string path = serverPathOf(clsid);
    if (path.empty()) throw error(Status::classNotRegistered, progId);
    auto get = loadServer(path).function<GetClassObjectFn>(getClassObjectExport);
    if (!get) throw error(Status::entryNotFound, getClassObjectExport);
    ClassFactory* factory = nullptr;
    Status s = Status(get(clsid.c_str(), &factory));
    // An export can report ok and still leave the factory null; that becomes classNotAvailable, so
    // the thrown error never carries the status ok.
    if (s != Status::ok || !factory) throw error(s == Status::ok ? Status::classNotAvailable : s, progId);
    Dispatch* d = nullptr;
    s = factory->createInstance(&d);
    // The factory is needed for one object only. Releasing it before the result is checked gives
    // its reference back on the failure path too.
    factory->release();
    if (s != Status::ok || !d) throw error(s == Status::ok ? Status::failed : s, progId);
    return Object(d);
}

std::string Object::call(std::string_view method, std::vector<Arg>& args) {
    if (!dispatch_) throw error(Status::failed, method);
    int id = 0;
    if (Status s = dispatch_->idOfName(method, id); s != Status::ok) throw error(s, method);
    std::string result, why;
    Status s = dispatch_->invoke(id, args, result, why);
    // A failed method's own text is passed on unchanged, without the method name; the other
    // failures get the status text followed by the name.
    if (s == Status::exception) throw Error(s, why.empty() ? describe(s) : why);
    if (s != Status::ok) throw error(s, method);
    return result;
}

void Object::release() {
    if (dispatch_) dispatch_->release();
    // Clearing the pointer lets the destructor run after an explicit release without giving the
    // same reference back twice.
    dispatch_ = nullptr;
}

Object::~Object() { release(); }

Object::Object(Object&& o) noexcept : dispatch_(o.dispatch_) { o.dispatch_ = nullptr; }

Object& Object::operator=(Object&& o) noexcept {
    if (this != &o) {
        release();
        dispatch_ = o.dispatch_;
        o.dispatch_ = nullptr;
    }
    return *this;
}

Status registerLibrary(std::string_view libraryPath) { return callRegistration(libraryPath, registerServerExport); }

Status unregisterLibrary(std::string_view libraryPath) {
    return callRegistration(libraryPath, unregisterServerExport);
}

void freeUnusedLibraries() {
    auto& libs = loaded();
    for (auto it = libs.begin(); it != libs.end();) {
        auto can = it->second.function<CanUnloadNowFn>(canUnloadNowExport);
        // A library lacking the export is never unloaded here. One that still has a live object or
        // factory answers S_FALSE and stays for a later pass.
        if (can && Status(can()) == Status::ok) {
            it = libs.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace automation
