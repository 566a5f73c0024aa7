// The marketplace's export files: any bytes as an order or item file, every value read
// as text, number and date.
#include "exportfile/exportfile.h"
#include "platform/text/text.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        ExportFile f = ExportFile::parse(bytes);
        const auto& headers = f.headers();
        // The caps of 64 rows and 64 columns hold a run to 4096 cells, however large a table the
        // input describes.
        for (std::size_t r = 0; r < f.rows() && r < 64; ++r) {
            (void)f.lineNumber(r);
            for (std::size_t c = 0; c < headers.size() && c < 64; ++c) {
                (void)f.cell(r, c);
                // Each reader has its own try, so a cell that fails as a number is still read as a
                // date.
                try {
                    (void)f.number(r, headers[c]);
                } catch (const ExportValueError&) {
                }
                try {
                    (void)f.dateTime(r, headers[c]);
                } catch (const ExportValueError&) {
                }
            }
            if (f.hasColumn("订单编号"_gbk)) (void)f.orderLines(f.value(r, "订单编号"_gbk));
        }
        // Runs even when the file has no rows, so row 0 may be missing as well as the column.
        try {
            (void)f.value(0, "no such column");
        } catch (const ExportValueError&) {
        }
    } catch (const ExportFileError&) {
    }
    return 0;
}
