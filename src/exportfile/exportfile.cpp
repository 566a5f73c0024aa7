#include "exportfile.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"

#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace {

ExportFileError queryError(const std::string& detail) { return {ExportFileError::Query, "", detail}; }

// Line breaks as the reader counts them: CR LF, LF or a lone CR.
bool isBreakAt(std::string_view b, std::size_t i) {
    return b[i] == '\n' || (b[i] == '\r' && (i + 1 == b.size() || b[i + 1] != '\n'));
}

std::size_t lineOf(std::string_view b, std::size_t pos) {
    std::size_t line = 1;
    for (std::size_t i = 0; i < pos && i < b.size(); ++i)
        if (isBreakAt(b, i)) ++line;
    return line;
}

std::size_t firstLineNotGbk(std::string_view b) {
    std::size_t line = 1, start = 0;
    for (std::size_t i = 0; i <= b.size(); ++i) {
        if (i == b.size() || isBreakAt(b, i)) {
            if (!text::isValidGbk(b.substr(start, i - start))) return line;
            ++line;
            start = i + 1;
        }
    }
    return line - 1;
}

std::string lineText(std::size_t line) { return "line " + std::to_string(line) + ": "; }

} // namespace

ExportFileError::ExportFileError(Stage stage, std::string message, const std::string& detail)
    : text::UserError(std::move(message), detail), stage_(stage) {}

const std::string& ExportFile::orderConnectMessage() { return "不是有效的订单文件!"_gbk; }
const std::string& ExportFile::orderQueryMessage() { return "连接订单文件出错！"_gbk; }
const std::string& ExportFile::orderColumnMessage() { return "不是有效的淘宝订单文件！"_gbk; }
const std::string& ExportFile::itemConnectMessage() { return "不是有效的订单文件!"_gbk; }
const std::string& ExportFile::itemQueryMessage() { return "不是有效的淘宝订单文件！"_gbk; }
const std::string& ExportFile::itemColumnMessage() { return "不是有效的淘宝订单宝贝文件！"_gbk; }
const std::string& ExportFile::notGbkMessage() {
    static const std::string m = "文件不是 GBK 编码的文本（可能是 UTF-8 等其他编码），不能读取。"_gbk +
                                 "\r\n请把该文件另存为 GBK（ANSI）编码后再试。"_gbk;
    return m;
}

ExportFile ExportFile::open(const std::string& path) {
    const std::filesystem::path native = paths::toNative(path);
    std::filesystem::path folder = native.parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    if (path.empty() || !std::filesystem::is_directory(folder, ec))
        throw ExportFileError(ExportFileError::Connect, "", "the folder of " + path + " cannot be reached");
    if (!std::filesystem::is_regular_file(native, ec)) throw queryError("no file " + path);
    std::string bytes;
    try {
        bytes = paths::readFile(path);
    } catch (const std::exception& e) {
        throw queryError(e.what());
    }
    try {
        return parse(bytes);
    } catch (const ExportFileError& e) {
        throw ExportFileError(e.stage(), e.message(), path + ": " + e.what());
    }
}

namespace {

// open(), its failures given the messages of one kind of file.
ExportFile openWith(const std::string& path, const std::string& connectMessage, const std::string& queryMessage) {
    try {
        return ExportFile::open(path);
    } catch (const ExportFileError& e) {
        if (e.stage() == ExportFileError::Encoding) throw;
        throw ExportFileError(e.stage(), e.stage() == ExportFileError::Connect ? connectMessage : queryMessage,
                              e.what());
    }
}

} // namespace

ExportFile ExportFile::openOrderFile(const std::string& path) {
    ExportFile f = openWith(path, orderConnectMessage(), orderQueryMessage());
    if (!f.hasColumn("收货地址 "_gbk))
        throw ExportFileError(ExportFileError::Column, orderColumnMessage(), path + ": no column " + "收货地址 "_gbk);
    return f;
}

ExportFile ExportFile::openItemFile(const std::string& path) {
    ExportFile f = openWith(path, itemConnectMessage(), itemQueryMessage());
    if (!f.hasColumn("订单编号"_gbk))
        throw ExportFileError(ExportFileError::Query, itemQueryMessage(), path + ": no column " + "订单编号"_gbk);
    if (!f.hasColumn("标题"_gbk))
        throw ExportFileError(ExportFileError::Column, itemColumnMessage(), path + ": no column " + "标题"_gbk);
    return f;
}

ExportFile ExportFile::parse(std::string_view b) {
    if (b.empty()) throw queryError("the file is empty");
    if (std::size_t nul = b.find('\0'); nul != std::string_view::npos)
        throw queryError(lineText(lineOf(b, nul)) + "binary data (a NUL byte)");
    if (!text::isValidGbk(b))
        throw ExportFileError(ExportFileError::Encoding, notGbkMessage(),
                              lineText(firstLineNotGbk(b)) + "not GBK text");

    ExportFile f;
    f.cells_.reserve(b.size());
    std::size_t pos = 0, line = 1;
    std::vector<std::size_t> bounds; // start of each field of the record, then its end

    // Reads one record into cells_; false at the end of the file. Runs of plain bytes
    // are found with memchr or a byte table and copied at once.
    const char* const data = b.data();
    const std::size_t size = b.size();
    static const auto stops = [] {
        std::array<bool, 256> t{};
        t[','] = t['\r'] = t['\n'] = true;
        return t;
    }();
    auto countBreaks = [&](std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (isBreakAt(b, i)) ++line;
    };
    auto readRecord = [&](std::size_t& startLine) -> bool {
        bounds.assign(1, f.cells_.size());
        if (pos >= size) return false;
        startLine = line;
        for (;;) {
            if (pos < size && data[pos] == '"') {
                const std::size_t openLine = line;
                ++pos;
                for (;;) {
                    const void* q = pos < size ? std::memchr(data + pos, '"', size - pos) : nullptr;
                    if (!q) throw queryError(lineText(openLine) + "a quoted value that is never closed");
                    const std::size_t at = std::size_t(static_cast<const char*>(q) - data);
                    countBreaks(pos, at);
                    f.cells_.append(data + pos, at - pos);
                    pos = at + 1;
                    if (pos < size && data[pos] == '"') { // a doubled quote stands for one
                        f.cells_ += '"';
                        ++pos;
                        continue;
                    }
                    break;
                }
            }
            // An unquoted value, or what follows a closing quote up to the separator.
            std::size_t end = pos;
            while (end < size && !stops[static_cast<unsigned char>(data[end])]) ++end;
            f.cells_.append(data + pos, end - pos);
            pos = end;
            bounds.push_back(f.cells_.size());
            if (pos >= size) return true;
            if (data[pos] == ',') {
                ++pos;
                continue;
            }
            pos += (data[pos] == '\r' && pos + 1 < size && data[pos + 1] == '\n') ? 2 : 1;
            ++line;
            return true;
        }
    };
    auto blank = [&] { return bounds.size() == 2 && bounds[0] == bounds[1]; };

    std::size_t startLine = 0;
    bool any = false;
    while ((any = readRecord(startLine)) && blank()) {
    }
    if (!any) throw queryError("no line names the columns");
    for (std::size_t i = 0; i + 1 < bounds.size(); ++i)
        f.headers_.emplace_back(f.cells_.substr(bounds[i], bounds[i + 1] - bounds[i]));
    f.cells_.clear();
    for (std::size_t i = 0; i < f.headers_.size(); ++i) f.columns_.emplace(f.headers_[i], i); // the first of equal names

    const std::size_t n = f.headers_.size();
    while (readRecord(startLine)) {
        if (blank()) continue;
        if (bounds.size() > n + 1) { // values beyond the named columns are not kept
            bounds.resize(n + 1);
            f.cells_.resize(bounds.back());
        }
        while (bounds.size() < n + 1) bounds.push_back(bounds.back());
        f.offsets_.insert(f.offsets_.end(), bounds.begin(), bounds.end());
        f.rowLines_.push_back(startLine);
    }
    f.cells_.shrink_to_fit();

    if (auto c = f.column("订单编号"_gbk))
        for (std::size_t r = 0; r < f.rows(); ++r) f.byOrder_[text::trim(f.cell(r, *c))].push_back(r);
    return f;
}

std::optional<std::size_t> ExportFile::column(std::string_view header) const {
    auto it = columns_.find(header);
    if (it == columns_.end()) return std::nullopt;
    return it->second;
}

std::string_view ExportFile::cell(std::size_t row, std::size_t col) const {
    if (row >= rows() || col >= headers_.size()) return {};
    const std::size_t* o = offsets_.data() + row * (headers_.size() + 1) + col;
    return std::string_view(cells_).substr(o[0], o[1] - o[0]);
}

namespace {
std::string lineGbk(std::size_t line) { return "第"_gbk + std::to_string(line) + "行："_gbk; }
std::string quoted(std::string_view header) { return "“"_gbk + std::string(header) + "”"_gbk; }
} // namespace

std::size_t ExportFile::requireColumn(std::size_t row, std::string_view header) const {
    auto c = column(header);
    const std::size_t line = row < rows() ? lineNumber(row) : 0;
    if (!c)
        throw ExportValueError(lineGbk(line) + "缺少列"_gbk + quoted(header),
                               lineText(line) + "no column " + std::string(header));
    return *c;
}

std::string ExportFile::value(std::size_t row, std::string_view header) const {
    return std::string(cell(row, requireColumn(row, header)));
}

double ExportFile::number(std::size_t row, std::string_view header) const {
    const std::string_view v = cell(row, requireColumn(row, header));
    if (text::trim(v).empty()) return 0;
    const std::size_t line = lineNumber(row);
    auto d = text::toFloat(v);
    if (!d)
        throw ExportValueError(lineGbk(line) + quoted(header) + "的值不是数字："_gbk + std::string(v),
                               lineText(line) + std::string(header) + " is no number: " + std::string(v));
    if (!text::inNumberRange(*d))
        throw ExportValueError(lineGbk(line) + quoted(header) + "的值超出范围："_gbk + std::string(v),
                               lineText(line) + std::string(header) + " is out of range: " + std::string(v));
    return *d;
}

text::DateTime ExportFile::dateTime(std::size_t row, std::string_view header) const {
    const std::string t = text::trim(cell(row, requireColumn(row, header)));
    if (t.empty()) return text::DateTime{};
    if (auto d = text::DateTime::parse(t)) return *d;
    const std::size_t line = lineNumber(row);
    throw ExportValueError(lineGbk(line) + quoted(header) + "的值不是有效的日期："_gbk + t,
                           lineText(line) + std::string(header) + " is no date: " + t);
}

const std::vector<std::size_t>& ExportFile::orderLines(std::string_view orderNumber) const {
    static const std::vector<std::size_t> none;
    auto it = byOrder_.find(text::trim(orderNumber));
    return it == byOrder_.end() ? none : it->second;
}
