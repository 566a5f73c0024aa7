/*
 * Turns tables of UTF-8 texts into the binary .xls format and reads such files back as tables. For
 * writing, workbookStream first collects the distinct texts with their indexes, then writes the
 * globals with the shared string table, and last appends the records of each sheet and patches its
 * position into the globals. writeWorkbook stores that stream in a compound document through
 * libgsf. WorkbookReader keeps an open FreeXL handle whose selected sheet is state, so sheet
 * selects before it reads. The serialised form at the end has nothing to do with .xls and shares
 * only the byte writer.
 */
#include "workbook.h"

#include "platform/text/text.h"

#include <freexl.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

#include <cstdint>
#include <map>
#include <memory>

namespace sms::xls {

namespace {

// Record types of the binary workbook format.
enum : std::uint16_t {
    // rBOF and rEOF bracket each part of the stream, once around the globals and once around each
    // sheet.
    rBOF = 0x0809,
    rEOF = 0x000A,
    rCODEPAGE = 0x0042,
    rWINDOW1 = 0x003D,
    rFONT = 0x0031,
    rXF = 0x00E0,
    rSTYLE = 0x0293,
    rBOUNDSHEET = 0x0085,
    rSST = 0x00FC,
    rCONTINUE = 0x003C,
    rDIMENSIONS = 0x0200,
    rLABELSST = 0x00FD,
    rWINDOW2 = 0x023E,
};

constexpr std::size_t maxRecordData = 8224; // the format's limit for one record's data
// Row and column numbers are written as 16-bit fields counted from 0, so the last row is 65535 and
// the last column 255.
constexpr std::size_t maxRows = 65536;
constexpr std::size_t maxColumns = 256;
// Counted in UTF-16 units, so a character beyond U+FFFF uses two; the limit also fits the 16-bit
// length in front of each shared string.
constexpr std::size_t maxCellChars = 32767;
constexpr std::uint16_t textCellXf = 16; // the cell format below with the number format "@"

// Appends numbers low byte first, whatever the machine's own order: u32(0x01020304) adds 04 03 02
// 01.
class Bytes {
public:
    void u8(unsigned v) { s_ += char(v & 0xFF); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(std::uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void raw(const std::string& b) { s_ += b; }
    const std::string& str() const { return s_; }
    std::size_t size() const { return s_.size(); }

private:
    std::string s_;
};

// The length field has 16 bits and nothing is split here, so the caller keeps data within
// maxRecordData; sst does this by starting new records.
void record(Bytes& out, std::uint16_t type, const Bytes& data) {
    out.u16(type);
    out.u16(unsigned(data.size()));
    out.raw(data.str());
}

// UTF-8 to UTF-16LE code units (invalid bytes become U+FFFD).
std::u16string utf16(const std::string& utf8) {
    std::u16string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        // These defaults serve a byte that starts no sequence, or whose sequence would run past
        // the end: it yields one U+FFFD and the scan moves on by one byte.
        std::uint32_t cp = 0xFFFD;
        std::size_t n = 1;
        if (c < 0x80) {
            cp = c;
        } else if ((c >> 5) == 6 && i + 1 < utf8.size()) {
            cp = ((c & 0x1F) << 6) | (utf8[i + 1] & 0x3F);
            n = 2;
        } else if ((c >> 4) == 14 && i + 2 < utf8.size()) {
            // The bytes E6 89 8B give 0x6000 | 0x240 | 0x0B = U+624B, a single unit.
            cp = ((c & 0x0F) << 12) | ((utf8[i + 1] & 0x3F) << 6) | (utf8[i + 2] & 0x3F);
            n = 3;
        } else if ((c >> 3) == 30 && i + 3 < utf8.size()) {
            cp = ((c & 0x07) << 18) | ((utf8[i + 1] & 0x3F) << 12) | ((utf8[i + 2] & 0x3F) << 6) | (utf8[i + 3] & 0x3F);
            n = 4;
        }
        i += n;
        // Beyond 16 bits a surrogate pair is needed: U+1F600 less 0x10000 is 0xF600, which becomes
        // D83D and DE00.
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return out;
}

void bof(Bytes& out, unsigned kind) {
    Bytes d;
    d.u16(0x0600); // the format's eighth version
    d.u16(kind);   // 0x0005 workbook globals, 0x0010 worksheet
    d.u16(0x0DBB);
    d.u16(0x07CC);
    d.u32(0);
    d.u32(0x00000006);
    record(out, rBOF, d);
}

void font(Bytes& out) {
    Bytes d;
    d.u16(200);    // height in twentieths of a point
    d.u16(0);      // no attributes
    d.u16(0x7FFF); // the window text colour
    d.u16(400);    // normal weight
    d.u16(0);      // no super- or subscript
    d.u8(0);       // no underline
    d.u8(0);       // family
    d.u8(0x86);    // character set GB2312
    d.u8(0);
    const std::string name = "Arial";
    d.u8(unsigned(name.size()));
    d.u8(0); // one byte per character
    d.raw(name);
    record(out, rFONT, d);
}

void xf(Bytes& out, bool style, unsigned numberFormat) {
    Bytes d;
    d.u16(0);                        // font 0
    d.u16(numberFormat);             // 0 General, 49 text ("@")
    d.u16(style ? 0xFFF5 : 0x0001);  // a style (no parent), or a cell of the Normal style, locked
    d.u16(0x0020);                   // aligned bottom, general
    d.u16(0);
    d.u32(0);
    d.u32(0);
    d.u16(0x20C0); // default pattern colours
    record(out, rXF, d);
}

// The shared strings, split over CONTINUE records where one record cannot hold them;
// a string's header never splits, its characters split at a character boundary and go on
// after a fresh option byte.
void sst(Bytes& out, const std::vector<std::u16string>& strings, std::uint32_t total) {
    std::vector<Bytes> records(1);
    records[0].u32(total);
    records[0].u32(std::uint32_t(strings.size()));
    // Cannot wrap below zero, because each write below stays within the room tested just before
    // it.
    auto room = [&] { return maxRecordData - records.back().size(); };
    for (const std::u16string& s : strings) {
        // The three header bytes must stay together, and a string that is not empty also keeps its
        // first unit beside them.
        if (room() < 3 + (s.empty() ? 0 : 2)) records.emplace_back();
        records.back().u16(unsigned(s.size()));
        records.back().u8(0x01); // two bytes per character
        std::size_t i = 0;
        while (i < s.size()) {
            if (room() < 2) {
                records.emplace_back();
                records.back().u8(0x01);
            }
            // For a string of 5000 units at the head of the table, 8224 - 8 - 3 leaves 8213 bytes:
            // 4106 units go here, one byte stays unused, and the other 894 units follow in a
            // CONTINUE record.
            const std::size_t n = std::min(s.size() - i, room() / 2);
            for (std::size_t k = 0; k < n; ++k) records.back().u16(s[i + k]);
            i += n;
        }
    }
    for (std::size_t r = 0; r < records.size(); ++r) record(out, r == 0 ? rSST : rCONTINUE, records[r]);
}

} // namespace

namespace {

std::size_t columnCount(const Table& cells) {
    std::size_t columns = 0;
    for (const auto& row : cells) columns = std::max(columns, row.size());
    return columns;
}

// The index must cover the texts of this table, as the one built by workbookStream does; at()
// throws for a text it lacks.
std::string sheetStream(const Table& cells, const std::map<std::string, std::uint32_t>& index) {
    Bytes s;
    bof(s, 0x0010);
    {
        Bytes d;
        // First row, last row plus one, first column, last column plus one: 3 rows of 2 columns
        // give 0, 3, 0, 2.
        d.u32(0);
        d.u32(std::uint32_t(cells.size()));
        d.u16(0);
        d.u16(unsigned(columnCount(cells)));
        d.u16(0);
        record(s, rDIMENSIONS, d);
    }
    for (std::size_t r = 0; r < cells.size(); ++r)
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            // An empty cell gets no record. workbookStream gives empty texts no index, so looking
            // one up here would throw.
            if (cells[r][c].empty()) continue;
            Bytes d;
            d.u16(unsigned(r));
            d.u16(unsigned(c));
            d.u16(textCellXf);
            d.u32(index.at(cells[r][c]));
            record(s, rLABELSST, d);
        }
    {
        Bytes d;
        d.u16(0x06B6); // grid lines, headers, zeros shown
        d.u16(0);
        d.u16(0);
        d.u16(0x40);
        d.u16(0);
        d.u16(0);
        d.u16(0);
        d.u32(0);
        record(s, rWINDOW2, d);
    }
    record(s, rEOF, Bytes{});
    return s.str();
}

} // namespace

std::string workbookStream(const std::vector<SheetData>& sheets) {
    if (sheets.empty()) throw WorkbookError("a workbook needs a sheet");
    // The shared strings, each once, in the order of their first cell.
    std::vector<std::u16string> strings;
    // Keyed by the UTF-8 text, so equal texts share one entry: the cells a, b, a give a total of
    // 3, two strings and the indexes 0, 1, 0.
    std::map<std::string, std::uint32_t> index;
    std::uint32_t total = 0;
    for (const SheetData& sheet : sheets) {
        // The limits are checked before any record is written, so the 16-bit row and column fields
        // in sheetStream lose nothing.
        if (sheet.cells.size() > maxRows)
            throw WorkbookError("too many rows for one sheet: " + std::to_string(sheet.cells.size()));
        if (columnCount(sheet.cells) > maxColumns)
            throw WorkbookError("too many columns for one sheet: " + std::to_string(columnCount(sheet.cells)));
        for (const auto& row : sheet.cells)
            for (const std::string& c : row) {
                if (c.empty()) continue;
                ++total;
                if (index.count(c)) continue;
                std::u16string u = utf16(c);
                if (u.size() > maxCellChars)
                    throw WorkbookError("a text of " + std::to_string(u.size()) + " characters does not fit a cell");
                index.emplace(c, std::uint32_t(strings.size()));
                strings.push_back(std::move(u));
            }
    }

    Bytes g;
    bof(g, 0x0005);
    {
        Bytes d;
        d.u16(1200); // texts in UTF-16
        record(g, rCODEPAGE, d);
    }
    {
        Bytes d;
        d.u16(0);
        d.u16(0);
        d.u16(0x4000);
        d.u16(0x2000);
        d.u16(0x0038);
        d.u16(0); // the active sheet
        d.u16(0);
        d.u16(1); // one sheet selected
        d.u16(0x0258);
        record(g, rWINDOW1, d);
    }
    for (int i = 0; i < 5; ++i) font(g); // readers skip font index 4, so five give 0 to 5
    // Cell formats are numbered by their order here: 0 to 14 are styles, and the next two must
    // stay at 15 and 16 because textCellXf refers to the last.
    for (int i = 0; i < 15; ++i) xf(g, true, 0);
    xf(g, false, 0);  // 15: the default cell format
    xf(g, false, 49); // 16: text cells
    {
        Bytes d;
        d.u16(0x8000); // the built-in style on format 0
        d.u8(0);       // Normal
        d.u8(0xFF);
        record(g, rSTYLE, d);
    }
    std::vector<std::size_t> offsetAt; // where each sheet's position is patched in
    for (const SheetData& sheet : sheets) {
        // Steps over the type and length of the record about to be added, two bytes each, to its
        // first data field, the four zero bytes written below.
        offsetAt.push_back(g.size() + 4);
        Bytes d;
        d.u32(0);
        d.u8(0); // visible
        d.u8(0); // a worksheet
        std::u16string name = utf16(sheet.name);
        // The format allows 31 characters for a sheet name; a longer one is cut, not refused.
        if (name.size() > 31) name.resize(31);
        d.u8(unsigned(name.size()));
        d.u8(0x01);
        for (char16_t c : name) d.u16(c);
        record(g, rBOUNDSHEET, d);
    }
    sst(g, strings, total);
    record(g, rEOF, Bytes{});

    std::string stream = g.str();
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        // The sheet starts at the present end of the stream, so the offset is taken before
        // appending. The four bytes are overwritten in place, low byte first, which leaves every
        // earlier position valid.
        const std::uint32_t offset = std::uint32_t(stream.size());
        for (int b = 0; b < 4; ++b) stream[offsetAt[i] + b] = char((offset >> (8 * b)) & 0xFF);
        stream += sheetStream(sheets[i].cells, index);
    }
    return stream;
}

namespace {

// Lets unique_ptr own GObject references; taking void* makes one deleter serve both GsfOutput and
// GsfOutfile.
struct GObjectUnref {
    void operator()(void* p) const {
        if (p) g_object_unref(p);
    }
};

} // namespace

void writeWorkbook(const std::string& nativePath, const std::vector<SheetData>& sheets) {
    // Built before the file is opened, so a table that breaks a limit throws without touching an
    // existing file.
    std::string stream = workbookStream(sheets);
    // Streams below 4096 bytes would go to the compound document's small-block store,
    // which some readers of the format do not follow; the stream is padded as the
    // spreadsheet programs themselves do.
    if (stream.size() < 4096) stream.resize(4096, '\0');

    // The static runs gsf_init once per process, at the first write, even if several threads
    // arrive together.
    static const bool initialised = [] {
        gsf_init();
        return true;
    }();
    (void)initialised;

    GError* err = nullptr;
    // Declared first and therefore released last, since ole writes through sink and child through
    // ole.
    std::unique_ptr<GsfOutput, GObjectUnref> sink(gsf_output_stdio_new(nativePath.c_str(), &err));
    if (!sink) {
        const std::string why = err ? err->message : "cannot create the file";
        if (err) g_error_free(err);
        throw WorkbookError(nativePath + ": " + why);
    }
    std::unique_ptr<GsfOutfile, GObjectUnref> ole(gsf_outfile_msole_new(sink.get()));
    std::unique_ptr<GsfOutput, GObjectUnref> child(gsf_outfile_new_child(ole.get(), "Workbook", FALSE));
    bool ok = child && gsf_output_write(child.get(), stream.size(), reinterpret_cast<const guint8*>(stream.data()));
    // The close stands before the && so that it happens even after a failed write. The child
    // closes before its container, which completes the document when it closes in turn.
    if (child) ok = gsf_output_close(child.get()) && ok;
    ok = gsf_output_close(GSF_OUTPUT(ole.get())) && ok; // closes the sink too
    if (!gsf_output_is_closed(sink.get())) ok = gsf_output_close(sink.get()) && ok;
    if (!ok) {
        const GError* e = gsf_output_error(sink.get());
        throw WorkbookError(nativePath + ": " + (e ? e->message : "cannot write the workbook"));
    }
}

WorkbookReader::WorkbookReader(const std::string& nativePath) : path_(nativePath) {
    const int rc = freexl_open(nativePath.c_str(), &handle_);
    if (rc != FREEXL_OK) {
        // A constructor that throws runs no destructor, so a handle already set is closed here.
        if (handle_) freexl_close(handle_);
        handle_ = nullptr;
        throw WorkbookError(nativePath + ": no workbook (" + std::to_string(rc) + ")");
    }
    unsigned int count = 0;
    if (freexl_get_info(handle_, FREEXL_BIFF_SHEET_COUNT, &count) != FREEXL_OK) count = 0;
    // Stops at the first name that cannot be read, so that a position in sheets_ remains FreeXL's
    // sheet number; a null name is kept as an empty text for the same reason.
    for (unsigned int i = 0; i < count && i <= 0xFFFF; ++i) {
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle_, static_cast<unsigned short>(i), &name) != FREEXL_OK) break;
        sheets_.emplace_back(name ? name : "");
    }
}

WorkbookReader::~WorkbookReader() {
    if (handle_) freexl_close(handle_);
}

Table WorkbookReader::sheet(std::size_t index) {
    if (index >= sheets_.size() || freexl_select_active_worksheet(handle_, static_cast<unsigned short>(index)) != FREEXL_OK)
        throw WorkbookError(path_ + ": sheet " + std::to_string(index) + " cannot be read");
    unsigned int rows = 0;
    unsigned short columns = 0;
    if (freexl_worksheet_dimensions(handle_, &rows, &columns) != FREEXL_OK)
        throw WorkbookError(path_ + ": sheet " + std::to_string(index) + " has no size");
    Table t(rows);
    for (unsigned int r = 0; r < rows; ++r) {
        std::vector<std::string>& row = t[r];
        for (unsigned short c = 0; c < columns; ++c) {
            FreeXL_CellValue v;
            // A cell that cannot be read counts as empty and does not fail the whole sheet.
            if (freexl_get_cell_value(handle_, r, c, &v) != FREEXL_OK) continue;
            std::string cell;
            switch (v.type) {
                case FREEXL_CELL_INT:
                    cell = std::to_string(v.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    cell = text::formatNumber(v.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME:
                    if (v.value.text_value) cell = v.value.text_value;
                    break;
                default:
                    break;
            }
            if (cell.empty()) continue;
            // The row grows only as far as a cell with content: texts in columns 0 and 2 give
            // three entries, the middle one empty, and blank cells after them add none.
            row.resize(std::size_t(c) + 1);
            row[c] = std::move(cell);
        }
    }
    return t;
}

// Each count or length stands in four bytes before what it counts: one row holding "ab" and an
// empty text takes 4 + 4 + (4 + 2) + 4 = 18 bytes.
std::string serialise(const Table& t) {
    Bytes b;
    b.u32(std::uint32_t(t.size()));
    for (const auto& row : t) {
        b.u32(std::uint32_t(row.size()));
        for (const std::string& c : row) {
            b.u32(std::uint32_t(c.size()));
            b.raw(c);
        }
    }
    return b.str();
}

std::optional<Table> deserialise(std::string_view bytes) {
    std::size_t pos = 0;
    auto u32 = [&](std::uint32_t& v) {
        // pos never passes the end of bytes, so the subtraction cannot wrap.
        if (bytes.size() - pos < 4) return false;
        v = 0;
        for (int i = 0; i < 4; ++i) v |= std::uint32_t(static_cast<unsigned char>(bytes[pos + i])) << (8 * i);
        pos += 4;
        return true;
    };
    std::uint32_t rows = 0;
    // Each row takes at least four bytes, so a count written by serialise never exceeds the size;
    // the test stops a wild count before Table allocates for it.
    if (!u32(rows) || rows > bytes.size()) return std::nullopt;
    Table t(rows);
    for (auto& row : t) {
        std::uint32_t cells = 0;
        if (!u32(cells) || cells > bytes.size() - pos) return std::nullopt;
        row.resize(cells);
        for (auto& c : row) {
            std::uint32_t n = 0;
            if (!u32(n) || n > bytes.size() - pos) return std::nullopt;
            c.assign(bytes.substr(pos, n));
            pos += n;
        }
    }
    // Bytes left over after the last row mean that the input is no table either.
    if (pos != bytes.size()) return std::nullopt;
    return t;
}

} // namespace sms::xls
