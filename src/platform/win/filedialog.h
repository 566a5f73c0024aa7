// The file-open and file-save dialogs, each behind one call.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class QWidget;

namespace win {

// A chosen name that GBK cannot hold is refused with notGbkPathMessage() while the
// dialog stays open.
const std::string& notGbkPathMessage();

// filters: patterns such as "*.csv". Returns the chosen file's full path (GBK) or empty.
std::string openFileDialog(QWidget* owner, const std::vector<std::string>& filters,
                           std::string_view title = {});

// The file-save dialog, opening in folder (GBK, may be empty); filters as above. Returns
// the chosen file's full path (GBK) or empty.
std::string saveFileDialog(QWidget* owner, const std::vector<std::string>& filters, std::string_view folder = {},
                           std::string_view title = {});

} // namespace win
