#include "listfile.h"

#include "workbook.h"

#include "platform/settings/paths.h"
#include "platform/text/text.h"
#include "exportfile/exportfile.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sms {

namespace {

// Import looks these headings up and export writes them, so an exported list can be read back in.
const std::string& colNumbers() { return "手机号"_gbk; }
const std::string& colSubject() { return "主题"_gbk; }
const std::string& colContent() { return "短信内容"_gbk; }

ListOutcome fail(const std::string& message) { return {false, message}; }

// A table of texts with its header row, from either kind of file.
struct Sheet {
    // The functions may refer to locals of the importer that fills them, so a Sheet must not
    // outlive that importer's call.
    std::vector<std::string> headers;
    std::function<std::size_t()> rows;
    std::function<std::string(std::size_t row, std::size_t col)> cell;
};

ListOutcome readRows(const Sheet& sheet, const std::function<void(const ListRow&)>& append) {
    auto column = [&](const std::string& name) -> std::optional<std::size_t> {
        auto it = std::find(sheet.headers.begin(), sheet.headers.end(), name);
        if (it == sheet.headers.end()) return std::nullopt;
        return std::size_t(it - sheet.headers.begin());
    };
    // Columns are found by exact heading, so their order in the file does not matter and
    // additional ones are ignored.
    const auto numbers = column(colNumbers());
    const auto subject = column(colSubject());
    const auto content = column(colContent());
    const std::size_t n = sheet.rows();
    for (std::size_t r = 0; r < n; ++r) {
        // A missing required column ends the import at the first row, before anything has been
        // appended. The subject is optional and reads as empty when its column is absent.
        if (!numbers) return fail("excel文件表中找不到手机号字段！"_gbk);
        if (!content) return fail("excel文件表中找不到短信内容字段！"_gbk);
        append({sheet.cell(r, *numbers), subject ? sheet.cell(r, *subject) : std::string(), sheet.cell(r, *content)});
    }
    return {true, importDoneMessage()};
}

ListOutcome importCsv(const std::string& path, const std::function<void(const ListRow&)>& append) {
    std::optional<ExportFile> file;
    try {
        file.emplace(ExportFile::open(path));
    } catch (const ExportFileError& e) {
        if (e.stage() == ExportFileError::Encoding) return fail(e.message());
        return fail(e.stage() == ExportFileError::Connect ? "csv文件连接失败！"_gbk : "csv文件表连接失败！"_gbk);
    }
    Sheet sheet;
    sheet.headers = file->headers();
    sheet.rows = [&] { return file->rows(); };
    sheet.cell = [&](std::size_t r, std::size_t c) { return std::string(file->cell(r, c)); };
    return readRows(sheet, append);
}

// The sheet that comes first by name (as the old driver listed its tables), read by
// the workbook library in a child process: a file that breaks the library ends only the
// child. The table as the child handed it over (xls::serialise), or empty when the file
// cannot be read as a workbook.
std::optional<std::string> readFirstSheet(const std::string& nativePath) {
    int fds[2];
    if (::pipe(fds) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return std::nullopt;
    }
    if (child == 0) {
        ::close(fds[0]);
        // What the library may report as it breaks is no message for the user.
        if (const int null = ::open("/dev/null", O_WRONLY); null >= 0) ::dup2(null, 2);
        int code = 1;
        try {
            xls::WorkbookReader book(nativePath);
            if (!book.sheets().empty()) {
                std::vector<std::size_t> order(book.sheets().size());
                for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
                std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
                    return text::upper(book.sheets()[a]) < text::upper(book.sheets()[b]);
                });
                const std::string bytes = xls::serialise(book.sheet(order.front()));
                code = 0;
                for (std::size_t done = 0; done < bytes.size();) {
                    const ssize_t n = ::write(fds[1], bytes.data() + done, bytes.size() - done);
                    if (n <= 0) {
                        code = 1;
                        break;
                    }
                    done += std::size_t(n);
                }
            }
        } catch (...) {
            code = 1;
        }
        ::close(fds[1]);
        ::_exit(code);
    }
    ::close(fds[1]);
    std::string bytes;
    char buf[65536];
    for (;;) {
        const ssize_t n = ::read(fds[0], buf, sizeof buf);
        if (n > 0) bytes.append(buf, std::size_t(n));
        else if (n == 0 || errno != EINTR) break;
    }
    ::close(fds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return bytes;
}

ListOutcome importXls(const std::string& path, const std::function<void(const ListRow&)>& append) {
    std::optional<std::string> read;
    try {
        read = readFirstSheet(paths::toNative(path).string());
    } catch (const std::exception&) {
    }
    if (!read) return fail("excel文件表连接失败！"_gbk);
    return importSheet(*read, append);
}

} // namespace

ListOutcome importSheet(std::string_view handedOver, const std::function<void(const ListRow&)>& append) {
    std::optional<xls::Table> read = xls::deserialise(handedOver);
    if (!read) return fail("excel文件表连接失败！"_gbk);
    xls::Table& table = *read;
    // Values arrive as UTF-8; the first row names the columns; rows without any value
    // are no rows.
    std::vector<std::vector<std::string>> rows;
    for (std::size_t r = 1; r < table.size(); ++r)
        if (!table[r].empty()) rows.push_back(std::move(table[r]));
    Sheet sheet;
    if (!table.empty())
        for (const std::string& h : table[0]) sheet.headers.push_back(text::fromUtf8(h));
    sheet.rows = [&] { return rows.size(); };
    sheet.cell = [&](std::size_t r, std::size_t c) {
        return c < rows[r].size() ? text::fromUtf8(rows[r][c]) : std::string();
    };
    return readRows(sheet, append);
}

const std::string& importDoneMessage() { return "数据导入成功！"_gbk; }
const std::string& exportDoneMessage() { return "数据成功导出至Microsoft Excel!"_gbk; }

ListOutcome importList(const std::string& path, const std::function<void(const ListRow&)>& append) {
    // Upper-casing the path first lets "list.csv" and "LIST.CSV" both take the CSV reader.
    if (text::contains(text::upper(path), ".CSV")) return importCsv(path, append);
    return importXls(path, append);
}

ListOutcome exportList(const std::string& path, const std::vector<ListRow>& rows) {
    const std::string failed = "不能正确操作Excel文件。可能是该文件已被其他程序打开,或系统错误!"_gbk;
    xls::Table cells;
    cells.reserve(rows.size() + 1);
    cells.push_back({text::toUtf8(colNumbers()), text::toUtf8(colSubject()), text::toUtf8(colContent())});
    for (const ListRow& r : rows) cells.push_back({text::toUtf8(r.numbers), text::toUtf8(r.subject), text::toUtf8(r.content)});

    try {
        // The new file gets the permissions any new file of the user gets.
        paths::replaceFileWith(path, paths::newFileMode(), [&](const std::string& temp) {
            xls::writeWorkbook(temp, cells);
            return true;
        });
    } catch (const std::exception&) {
        return fail(failed);
    }
    return {true, exportDoneMessage()};
}

} // namespace sms
