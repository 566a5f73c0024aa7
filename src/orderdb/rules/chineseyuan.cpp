#include "chineseyuan.h"

#include "platform/text/text.h"

#include <array>
#include <cmath>
#include <limits>

namespace orderdb {

namespace {

struct Words {
    std::array<std::string, 10> digit;
    std::array<std::string, 4> place;  // ones, tens, hundreds, thousands
    std::array<std::string, 3> group;  // lowest group, ten thousands, hundred millions
    std::string zero, minus, yuan, jiao, fen, whole;
};

// A named function, not a lambda called in place: clang 14 crashes on a text literal
// of the suite (_gbk) inside a lambda that initialises a static.
Words makeWords() {
    Words t;
    t.digit = {"零"_gbk, "壹"_gbk, "贰"_gbk, "叁"_gbk, "肆"_gbk,
               "伍"_gbk, "陆"_gbk, "柒"_gbk, "捌"_gbk, "玖"_gbk};
    t.place = {"", "拾"_gbk, "佰"_gbk, "仟"_gbk};
    t.group = {"", "万"_gbk, "亿"_gbk};
    t.zero = "零"_gbk;
    t.minus = "负"_gbk;
    t.yuan = "元"_gbk;
    t.jiao = "角"_gbk;
    t.fen = "分"_gbk;
    t.whole = "整"_gbk;
    return t;
}

const Words& words() {
    static const Words w = makeWords();
    return w;
}

// The words of one group of up to four digits (digits: at most 4, the highest group may
// be shorter). Built from the ones digit upwards; a zero puts one 零 before what is
// built, unless that is empty or already begins with 零.
std::string groupWords(unsigned value, int digits) {
    const Words& w = words();
    std::string s;
    for (int p = 0; p < digits; ++p) {
        unsigned d = value % 10;
        value /= 10;
        if (d != 0)
            s = w.digit[d] + w.place[p] + s;
        else if (!s.empty() && !text::startsWith(s, w.zero))
            s = w.zero + s;
    }
    return s;
}

std::string magnitudeWords(std::uint32_t v) {
    const Words& w = words();
    std::string result;
    for (int g = 0; g < 3 && v != 0; ++g) {
        unsigned part = v % 10000;
        v /= 10000;
        int digits = 4;
        if (v == 0) // the highest group: only its own digits
            digits = part >= 1000 ? 4 : part >= 100 ? 3 : part >= 10 ? 2 : 1;
        std::string gw = groupWords(part, digits);
        if (!gw.empty())
            result = gw + w.group[g] + result;
        else if (!result.empty() && !text::startsWith(result, w.zero))
            result = w.zero + result;
    }
    if (text::startsWith(result, w.zero)) result.erase(0, w.zero.size());
    return result;
}

} // namespace

std::string chn_intvalue(std::int32_t value) {
    const Words& w = words();
    if (value == 0) return w.zero;
    if (value < 0) // through 64 bits, so that the lowest value has a magnitude too
        return w.minus + magnitudeWords(std::uint32_t(-std::int64_t(value)));
    return magnitudeWords(std::uint32_t(value));
}

std::string chn_moneyvalue(double amount, bool overprint) {
    const Words& w = words();
    if (!std::isfinite(amount)) return {};
    const bool negative = amount < 0;
    if (negative) amount = -amount;
    const double sum = amount + 0.005;
    const double yuan = std::trunc(sum);
    if (yuan > double(std::numeric_limits<std::int32_t>::max())) return {};
    const double tenths = (sum - yuan) * 10;
    const int jiao = int(tenths);
    const int fen = int((tenths - jiao) * 10);

    std::string s = chn_intvalue(std::int32_t(yuan)) + w.yuan;
    if (jiao == 0 && fen == 0)
        s += w.whole;
    else if (fen == 0)
        s += w.digit[jiao] + w.jiao + w.whole;
    else if (jiao == 0)
        s += w.zero + w.digit[fen] + w.fen;
    else
        s += w.digit[jiao] + w.jiao + w.digit[fen] + w.fen;

    if (overprint) {
        if (text::contains(s, w.yuan + w.whole)) s += w.zero + w.jiao + w.zero + w.fen;
        if (text::contains(s, w.jiao + w.whole)) s += w.zero + w.fen;
        for (const std::string* cut : {&w.group[1], &w.place[3], &w.place[2], &w.place[1], &w.yuan, &w.whole,
                                       &w.jiao, &w.fen})
            s = text::replaceAll(s, *cut, "");
    }
    return negative ? w.minus + s : s;
}

} // namespace orderdb
