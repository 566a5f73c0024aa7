// GBK texts to and from Qt's strings: the one edge between the suite's texts and widgets.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace win {

QString toQt(std::string_view gbk);
std::string fromQt(const QString& s);

} // namespace win
