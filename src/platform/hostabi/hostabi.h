// The host program's calling form for plug-in exports: texts as pointers to
// NUL-terminated GBK characters with their 32-bit length in the four bytes before
// them (null for an empty text), results in the return register, lookup by name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#if defined(__i386__)
#define HOST_CALLCONV __attribute__((regparm(3)))
#else
#define HOST_CALLCONV
#endif

// Declares an export of a plug-in library, visible by name.
#define HOST_EXPORT extern "C" __attribute__((visibility("default"))) HOST_CALLCONV

namespace hostabi {

// A copy of a host text (the host owns the original).
std::string hostText(const char* p);

// A text in the host's form, as the host hands it to an export.
class HostString {
public:
    explicit HostString(std::string_view gbk);
    const char* get() const { return buf_.empty() ? nullptr : buf_.data() + 8; }

private:
    std::vector<char> buf_; // reference count, length, characters, NUL
};

// The three-text export form (intovani, downloaddata, downloadhwdata) and closeform.
using TextExport = HOST_CALLCONV int (*)(const char*, const char*, const char*);
using CloseExport = HOST_CALLCONV bool (*)();

} // namespace hostabi
