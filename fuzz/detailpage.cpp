// The order detail page reader: any bytes as a trade order's page and as a distribution
// order's page, with every further page it asks for (goods ids, edit and refund pages)
// answered by a part of the input. A number out of range fails the order with the
// reader's user error, as it is meant to.
#include "plugins/orderdownload/detail/orderdetail.h"
#include "platform/text/usererror.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {
std::filesystem::path folder;
}

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A drive C of its own: the page hosts are read from the suite settings there.
    folder = std::filesystem::temp_directory_path() / ("fuzz_detail_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    ::setenv("DORRIT_DRIVE_C", folder.c_str(), 1);
    ::setenv("DORRIT_SUITE_SETTINGS", (folder / "suite.ini").c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(folder); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string page(reinterpret_cast<const char*>(data), size);
    std::string linked = page.substr(size / 2);
    dovrel::PageFetcher fetch{
        [&](const std::string&) { return linked; },
        [&](const std::string&, std::string_view) { return linked; },
        [&](const std::string&) { return linked.substr(0, 20); },
    };
    dovrel::ReaderOptions options;
    options.xzhhbm = size % 2 == 1;
    options.mcxzhhbm = size % 3 == 1;
    dovrel::DetailReader reader(fetch, options, [](const std::string& id) { return id.size() % 2 == 0; });
    try {
        (void)reader.readTrade(page, "555");
    } catch (const text::UserError&) {
    }
    try {
        (void)reader.readSupplier(page);
    } catch (const text::UserError&) {
    }
    return 0;
}
