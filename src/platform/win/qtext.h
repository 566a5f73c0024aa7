// GBK texts to and from Qt's strings: the one edge between the suite's texts and widgets.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace win {

QString toQt(std::string_view gbk);
std::string fromQt(const QString& s);
// Whether a GBK text can hold s unchanged (fromQt changes a character that GBK lacks).
bool fitsGbk(const QString& s);

} // namespace win
