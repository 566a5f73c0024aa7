// The .xls workbook form of a table of texts: a small writer of the binary format (one
// sheet, every cell a text in the shared string table, inside a compound document) and a
// reader of any sheet's cells as texts. Texts are UTF-8 here; callers convert.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace sms::xls {

using Table = std::vector<std::vector<std::string>>;

class WorkbookError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SheetData {
    std::string name;
    Table cells;
};

// The workbook stream: the records of the workbook globals, then of each sheet.
std::string workbookStream(const std::vector<SheetData>& sheets);

// Writes the stream as the "Workbook" of a compound document at nativePath (which is
// created or replaced); throws WorkbookError.
void writeWorkbook(const std::string& nativePath, const std::vector<SheetData>& sheets);
inline void writeWorkbook(const std::string& nativePath, const Table& cells) {
    writeWorkbook(nativePath, {{"Sheet1", cells}});
}

// A workbook opened for reading: its sheets' names in the workbook's order, and one
// sheet's cells as texts (numbers in their shortest decimal form; a row ends at its last
// cell that holds something, so an empty row is an empty vector). Throws WorkbookError
// when the file is no workbook or a sheet cannot be read.
class WorkbookReader {
public:
    explicit WorkbookReader(const std::string& nativePath);
    ~WorkbookReader();
    WorkbookReader(const WorkbookReader&) = delete;
    WorkbookReader& operator=(const WorkbookReader&) = delete;

    const std::vector<std::string>& sheets() const { return sheets_; }
    Table sheet(std::size_t index);

private:
    std::string path_;
    const void* handle_ = nullptr;
    std::vector<std::string> sheets_;
};

// A table as bytes and back (how a child process hands a table over); deserialise gives
// nothing for bytes that are no table.
std::string serialise(const Table& t);
std::optional<Table> deserialise(std::string_view bytes);

} // namespace sms::xls
