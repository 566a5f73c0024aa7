/*
 * Loads shared libraries, finds their exports and maps an address back to its library file, all
 * through the dynamic loader.
 */
#include "loader.h"

#include <dlfcn.h>

namespace automation::detail {

void* openLibrary(const std::filesystem::path& file, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here, not at its first call. RTLD_LOCAL keeps
    // equally named exports of several serving libraries apart.
    void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* e = dlerror();
        error = e ? e : "cannot load";
    }
    return h;
}

void* findExport(void* library, const char* name) { return library ? dlsym(library, name) : nullptr; }

void closeLibrary(void* library) {
    if (library) dlclose(library);
}

std::filesystem::path libraryOf(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_fname) return {};
    std::error_code ec;
    auto p = std::filesystem::canonical(info.dli_fname, ec);
    return ec ? std::filesystem::path(info.dli_fname) : p;
}

} // namespace automation::detail
