#include "embedded.h"

// Each library's bytes, taken in by the assembler from the file the build made
// (PARLEN_<NAME>_FILE); empty where the build has none.
#define PARLEN_EMBED(sym, file)                                                                                   \
    __asm__(".section .rodata\n.balign 16\n.global " #sym "_begin\n" #sym "_begin:\n.incbin \"" file "\"\n"      \
            ".global " #sym "_end\n" #sym "_end:\n.previous\n");                                                   \
    extern "C" const char sym##_begin[], sym##_end[];

#if defined(PARLEN_WINSMS_FILE)
PARLEN_EMBED(parlen_winsms, PARLEN_WINSMS_FILE)
PARLEN_EMBED(parlen_ldwgsdk, PARLEN_LDWGSDK_FILE)
PARLEN_EMBED(parlen_ldsdk, PARLEN_LDSDK_FILE)
#endif

namespace sms {

const std::vector<EmbeddedFile>& embeddedLibraries() {
#if defined(PARLEN_WINSMS_FILE)
    static const std::vector<EmbeddedFile> files = {
        {"winsms", {parlen_winsms_begin, std::size_t(parlen_winsms_end - parlen_winsms_begin)}},
        {"ldwgsdk", {parlen_ldwgsdk_begin, std::size_t(parlen_ldwgsdk_end - parlen_ldwgsdk_begin)}},
        {"ldsdk", {parlen_ldsdk_begin, std::size_t(parlen_ldsdk_end - parlen_ldsdk_begin)}},
    };
#else
    static const std::vector<EmbeddedFile> files;
#endif
    return files;
}

} // namespace sms
