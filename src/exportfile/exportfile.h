// The marketplace's export files (the order file and the order-item file): GBK text,
// values separated by commas, the first line naming the columns. Every value is kept as
// the text the file holds; numbers and dates are read only where asked for, so a long
// order number never passes through a floating-point number. Headers are matched
// exactly as written, final blanks included ("收货地址 " is not "收货地址").
#pragma once

#include "platform/text/datetime.h"
#include "platform/text/text.h"
#include "platform/text/usererror.h"

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// A file that cannot be opened as an export:
// - Connect: the folder that should hold the file cannot be reached;
// - Query: the file is missing or unreadable, or it is no comma-separated table (empty,
//   binary data, a quote that is never closed; an item file without the column
//   "订单编号", by which its lines are selected);
// - Encoding: the file is text, but not in GBK (a file saved as UTF-8, say);
// - Column: the column that proves the kind of file is missing.
// message() is the text to show the user (GBK), set by openOrderFile and openItemFile;
// detail() (also what()) says what was wrong, for logs.
class ExportFileError : public text::UserError {
public:
    enum Stage { Connect, Query, Column, Encoding };
    ExportFileError(Stage stage, std::string message, const std::string& detail);
    Stage stage() const { return stage_; }
    const std::string& message() const { return userText(); }
    std::string detail() const { return what(); }

private:
    Stage stage_;
};

// A value that cannot be read as asked: a column the file lacks, a text that is no
// number (or one out of range) or no date. userText() says so in Chinese, what() for logs;
// both name the line, the column and the value (GBK).
class ExportValueError : public text::UserError {
public:
    using text::UserError::UserError;
};

class ExportFile {
public:
    // The messages of the three opening failures of each kind of file.
    static const std::string& orderConnectMessage(); // "不是有效的订单文件!"
    static const std::string& orderQueryMessage();   // "连接订单文件出错！"
    static const std::string& orderColumnMessage();  // "不是有效的淘宝订单文件！" (no "收货地址 ")
    static const std::string& itemConnectMessage();  // "不是有效的订单文件!"
    static const std::string& itemQueryMessage();    // "不是有效的淘宝订单文件！"
    static const std::string& itemColumnMessage();   // "不是有效的淘宝订单宝贝文件！" (no "标题")
    // Either kind of file, and any other list read with open(), that is not GBK text.
    static const std::string& notGbkMessage();

    // Any export file at path (a suite path, GBK); throws ExportFileError with an empty
    // message, or notGbkMessage() for the stage Encoding. openOrderFile and openItemFile also test their proving column and give
    // their messages.
    static ExportFile open(const std::string& path);
    static ExportFile openOrderFile(const std::string& path);
    static ExportFile openItemFile(const std::string& path);
    // The bytes of a file; throws ExportFileError (Query or Encoding) as open does.
    static ExportFile parse(std::string_view bytes);

    const std::vector<std::string>& headers() const { return headers_; }
    bool hasColumn(std::string_view header) const { return column(header).has_value(); }
    std::optional<std::size_t> column(std::string_view header) const;

    // Lines after the header, in file order (lines that hold nothing are not counted).
    std::size_t rows() const { return rowLines_.size(); }
    // The line of the file where a row starts (the header is line 1).
    std::size_t lineNumber(std::size_t row) const { return rowLines_.at(row); }

    // The text of a row's column as the file holds it (quotes undone, nothing trimmed);
    // a row shorter than the header has empty texts at its end. value() throws
    // ExportValueError for a column the file lacks; cell() takes a column index.
    std::string value(std::size_t row, std::string_view header) const;
    std::string_view cell(std::size_t row, std::size_t column) const;

    // A number column: an empty or blank value reads as 0; any other text that is no
    // decimal number, or one out of text::inNumberRange, throws ExportValueError.
    double number(std::size_t row, std::string_view header) const;
    // A date-time column ("YYYY-MM-DD HH:MM:SS", "YYYY/M/D H:MM" and the like): an empty
    // or blank value reads as the zero date-time (1899-12-30 00:00:00); any other text
    // that is no date (years 1 to 9999) throws ExportValueError.
    text::DateTime dateTime(std::size_t row, std::string_view header) const;

    // The rows whose "订单编号" is orderNumber (blanks around either side ignored), in
    // file order; none when the file has no such column. Indexed once when the file is read.
    const std::vector<std::size_t>& orderLines(std::string_view orderNumber) const;

private:
    ExportFile() = default;
    std::size_t requireColumn(std::size_t row, std::string_view header) const;

    std::vector<std::string> headers_;
    std::unordered_map<std::string, std::size_t, text::ViewHash, std::equal_to<>> columns_;
    std::string cells_;                   // every value, one after the other
    std::vector<std::size_t> offsets_;    // per row headers_.size() + 1 offsets into cells_
    std::vector<std::size_t> rowLines_;
    std::unordered_map<std::string, std::vector<std::size_t>> byOrder_;
};
