// List files of the SMS client: one message per row, the first row naming the columns
// "手机号" (required), "主题" (optional) and "短信内容" (required), every value read as
// text. Read from comma-separated text (the export reader's rules) or from an .xls
// workbook; written as an .xls workbook of one sheet. Texts are GBK.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sms {

struct ListRow {
    std::string numbers, subject, content;
};

struct ListOutcome {
    bool ok = false;
    std::string message; // the box to show: a warning when !ok
};

// Reads the list file at path (a suite path) and hands each row to append, in file
// order; rows handed over before a failure stay with the caller. A path holding ".csv"
// anywhere (any case) is read as comma-separated text, any other as a workbook, whose
// first sheet in name order (as the old spreadsheet driver listed them) is read.
ListOutcome importList(const std::string& path, const std::function<void(const ListRow&)>& append);

// The part of a workbook's import above the workbook library: the first sheet's table
// as the reading child hands it over (xls::serialise, texts in UTF-8), its first row
// naming the columns; rows without any value are no rows. Damaged bytes fail as a file
// that cannot be read.
ListOutcome importSheet(std::string_view handedOver, const std::function<void(const ListRow&)>& append);

// Writes rows below the header "手机号", "主题", "短信内容" as texts into a new workbook
// at path. The file is written beside its target under a temporary name and takes the
// target's name only when complete, so a failure leaves an existing file as it was.
ListOutcome exportList(const std::string& path, const std::vector<ListRow>& rows);

// The messages of the two commands.
const std::string& importDoneMessage(); // "数据导入成功！"
const std::string& exportDoneMessage(); // "数据成功导出至Microsoft Excel!"

} // namespace sms
