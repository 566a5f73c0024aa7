#include "client.h"

#include "loader.h"

#include "platform/settings/paths.h"
#include "platform/settings/registry.h"
#include "platform/text/text.h"

#include <map>

namespace automation {
namespace {

// Serving libraries loaded for objects, by native path; they stay loaded until
// freeUnusedLibraries finds them unused.
std::map<std::string, void*>& loaded() {
    static std::map<std::string, void*> libs;
    return libs;
}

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

void* loadServer(const std::string& path) {
    std::string native = paths::toNative(path).string();
    auto& libs = loaded();
    if (auto it = libs.find(native); it != libs.end()) return it->second;
    std::string why;
    void* h = detail::openLibrary(native, why);
    if (!h) throw error(Status::libraryNotFound, path);
    libs[native] = h;
    return h;
}

Status callRegistration(std::string_view libraryPath, const char* exportName) {
    std::string why;
    void* h = detail::openLibrary(paths::toNative(libraryPath), why);
    if (!h) return Status::libraryNotFound;
    auto fn = reinterpret_cast<RegisterServerFn>(detail::findExport(h, exportName));
    Status s = fn ? Status(fn()) : Status::entryNotFound;
    detail::closeLibrary(h);
    return s;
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
    void* lib = loadServer(path);
    auto get = reinterpret_cast<GetClassObjectFn>(detail::findExport(lib, getClassObjectExport));
    if (!get) throw error(Status::entryNotFound, getClassObjectExport);
    ClassFactory* factory = nullptr;
    Status s = Status(get(clsid.c_str(), &factory));
    if (s != Status::ok || !factory) throw error(s == Status::ok ? Status::classNotAvailable : s, progId);
    Dispatch* d = nullptr;
    s = factory->createInstance(&d);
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
    if (s == Status::exception) throw Error(s, why.empty() ? describe(s) : why);
    if (s != Status::ok) throw error(s, method);
    return result;
}

void Object::release() {
    if (dispatch_) dispatch_->release();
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
        auto can = reinterpret_cast<CanUnloadNowFn>(detail::findExport(it->second, canUnloadNowExport));
        if (can && Status(can()) == Status::ok) {
            detail::closeLibrary(it->second);
            it = libs.erase(it);
        } else {
            ++it;
        }
    }
}

} // namespace automation
