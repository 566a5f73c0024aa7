// What the SMS client's windows share: Qt texts from UTF-8 literals, the warning box,
// the supplier's contact text, and the row of buttons at a dialog's foot.
#pragma once

#include "platform/text/text.h"
#include "platform/win/msgbox.h"

#include <QHBoxLayout>
#include <QString>

#include <initializer_list>
#include <string>

namespace sms {

inline QString q(const char* utf8) { return QString::fromUtf8(utf8); }

inline void warn(const std::string& text, QWidget* owner) { win::messageBox(text, {}, win::MB_ICONWARNING, owner); }

inline const std::string& contactText() { return "请联系软件供应商：电话 400-000-0000，邮箱 support@vexlo.example"_gbk; }

// The buttons, right-aligned in one row.
inline QHBoxLayout* buttonRow(std::initializer_list<QWidget*> buttons) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    for (QWidget* b : buttons) row->addWidget(b);
    return row;
}

} // namespace sms
