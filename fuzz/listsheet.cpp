// The SMS client's .xls import above the workbook library, in this process (the library
// itself runs in a child): any bytes as the table the child hands over, and the lines of
// the bytes (cells split at tabs) as a sheet, handed over and read into list rows.
#include "apps/sms/lists/listfile.h"
#include "apps/sms/lists/workbook.h"

#include "input.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void import(std::string_view handedOver) {
    std::size_t rows = 0;
    const sms::ListOutcome r = sms::importSheet(handedOver, [&](const sms::ListRow&) { ++rows; });
    if (r.message.empty() || (!r.ok && rows > 0 && r.message == sms::importDoneMessage())) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view in = fuzzinput::bytes(data, size);
    import(in);
    sms::xls::Table table;
    while (!in.empty()) {
        std::string_view line = fuzzinput::takeLine(in);
        auto& row = table.emplace_back();
        for (std::size_t at = 0; at < line.size();) {
            std::size_t tab = line.find('\t', at);
            if (tab == std::string_view::npos) tab = line.size();
            row.emplace_back(line.substr(at, tab - at));
            at = tab + 1;
        }
    }
    const std::string handed = sms::xls::serialise(table);
    if (sms::xls::deserialise(handed) != table) __builtin_trap();
    import(handed);
    return 0;
}
