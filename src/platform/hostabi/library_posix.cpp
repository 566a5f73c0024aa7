/*
 * Wraps the POSIX dl calls so that a Library object owns its handle and closes it at the end
 * unless keep_ is set.
 */
#include "platform/hostabi/library.h"

#include <dlfcn.h>

#include <filesystem>
#include <utility>

namespace hostabi {

namespace {
std::string lastError(const std::string& fallback) {
    const char* e = dlerror();
    return e ? e : fallback;
}
} // namespace

Library::Library(const std::string& path) : path_(path) {
    // Clears any older message, so lastError reports this load.
    dlerror();
    // RTLD_NOW resolves undefined functions here, so a missing one fails the load instead of a
    // later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) error_ = lastError("cannot load " + path);
}

Library::~Library() {
    if (!keep_) unload();
}

Library::Library(Library&& o) noexcept
    : path_(std::move(o.path_)), error_(std::move(o.error_)), handle_(std::exchange(o.handle_, nullptr)),
      keep_(o.keep_) {}

Library& Library::operator=(Library&& o) noexcept {
    if (this != &o) {
        // A kept library is not closed; only its handle is overwritten.
        if (!keep_) unload();
        path_ = std::move(o.path_);
        error_ = std::move(o.error_);
        // Emptying the source stops its destructor from closing the handle.
        handle_ = std::exchange(o.handle_, nullptr);
        keep_ = o.keep_;
    }
    return *this;
}

void* Library::symbol(const std::string& name) {
    if (!handle_) return nullptr;
    dlerror();
    void* sym = dlsym(handle_, name.c_str());
    if (!sym) error_ = "no export " + name + " in " + path_;
    return sym;
}

void Library::unload() {
    if (handle_) dlclose(handle_);
    handle_ = nullptr;
}

std::string libraryFileOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname || !*info.dli_fname) return {};
    std::error_code ec;
    auto file = std::filesystem::canonical(info.dli_fname, ec);
    // If the path cannot be resolved, the loader's own name is returned.
    return ec ? std::string(info.dli_fname) : file.string();
}

} // namespace hostabi
