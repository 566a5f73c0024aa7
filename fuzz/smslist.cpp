// The SMS client's list files: any bytes as an .xls workbook and as a comma-separated
// list, read as the import reads them.
#include "apps/sms/lists/listfile.h"
#include "platform/settings/paths.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// One folder for the run's input files, removed when the run ends.
const std::string& folder() {
    static const std::string dir = [] {
        char t[] = "/tmp/fuzz_smslist_XXXXXX";
        std::string d = ::mkdtemp(t) ? t : "/tmp";
        static const std::string removed = d;
        std::atexit([] {
            std::error_code ec;
            if (removed != "/tmp") std::filesystem::remove_all(removed, ec);
        });
        return d;
    }();
    return dir;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    for (const char* name : {"/list.xls", "/list.csv"}) {
        const std::string path = folder() + name;
        {
            std::ofstream out(path, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        }
        std::size_t rows = 0;
        (void)sms::importList(paths::fromNative(path), [&](const sms::ListRow&) { ++rows; });
    }
    return 0;
}
