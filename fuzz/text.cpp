// The GBK text helpers and the conversions at the edges: any bytes as GBK and as UTF-8,
// cut, searched, replaced, read as numbers and dates.
#include "platform/text/datetime.h"
#include "platform/text/text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

// Feeds one input through the text helpers, taking the bytes as GBK and as UTF-8 in turn. Most
// results are dropped; two are checked. The strict conversion has to succeed exactly when the
// bytes are valid GBK, and a cut may not be longer than the length asked for.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string s(reinterpret_cast<const char*>(data), size);
    std::string utf8 = text::toUtf8(s);
    (void)text::fromUtf8(utf8);
    (void)text::fromUtf8(s);
    auto strict = text::toUtf8Strict(s);
    if (strict.has_value() != text::isValidGbk(s)) std::abort();
    // The index moves on by what charLen returns, so a length of 0 would show here as a hang.
    for (std::size_t i = 0; i < s.size(); i += text::charLen(s, i)) {
    }
    (void)text::trim(s);
    (void)text::upper(s);
    (void)text::lower(s);
    for (std::size_t n : {std::size_t(0), std::size_t(1), size / 2, size}) {
        std::string c = text::cut(s, n);
        if (c.size() > n) std::abort();
    }
    // 0 to 4 bytes: a 7-byte input gives a 2-byte needle, a 10-byte input an empty one.
    std::string needle = s.substr(0, size % 5);
    (void)text::findChar(s, needle, size % 7);
    (void)text::replaceAll(s, needle, "[]");
    (void)text::replaceFirst(s, needle, "\\");
    (void)text::split(s, ',');
    (void)text::takenEntries(s, '|');
    (void)text::inCommaList(needle, s);
    if (auto v = text::toFloat(s)) {
        (void)text::formatNumber(*v);
        (void)text::formatFixed(*v, 2);
    }
    if (auto v = text::toInt(s)) (void)text::padInt(*v, 6);
    if (auto d = text::DateTime::parse(s)) {
        (void)d->text();
        (void)d->addDays(1);
        (void)d->dayNumber();
    }
    return 0;
}
