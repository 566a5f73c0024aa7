#include "qtext.h"

#include "platform/text/text.h"

namespace win {

QString toQt(std::string_view gbk) {
    std::string u = text::toUtf8(gbk);
    return QString::fromUtf8(u.data(), qsizetype(u.size()));
}

std::string fromQt(const QString& s) {
    QByteArray u = s.toUtf8();
    return text::fromUtf8(std::string_view(u.constData(), std::size_t(u.size())));
}

bool fitsGbk(const QString& s) { return toQt(fromQt(s)) == s; }

} // namespace win
