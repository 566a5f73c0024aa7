/*
 * Checks the Chinese capital wording of whole numbers and of money amounts against tables written
 * out by hand. Each table row goes through the function under test, and both sides pass through
 * text::toUtf8 so that a mismatch prints as UTF-8 and not as GBK bytes. Money is checked in two
 * forms, the full wording and the overprint digits, and then at the edges of the accepted range.
 */
#include "orderdb/rules/chineseyuan.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <climits>

using orderdb::chn_intvalue;
using orderdb::chn_moneyvalue;

TEST(ChnIntValue, WordsOfIntegers) {
    struct Case {
        std::int32_t value;
        // A reference member is enough here: braces that initialise the local array directly
        // extend the life of any temporary bound to it. Filling a vector with such rows would not.
        const std::string& words;
    } cases[] = {
        {0, "零"_gbk},
        {5, "伍"_gbk},
        {10, "壹拾"_gbk},
        {15, "壹拾伍"_gbk},
        {105, "壹佰零伍"_gbk},
        {1010, "壹仟零壹拾"_gbk},
        {1001, "壹仟零壹"_gbk},
        {10000, "壹万"_gbk},
        {10500, "壹万零伍佰"_gbk},
        {100000, "壹拾万"_gbk},
        {100005, "壹拾万零伍"_gbk},
        {1000000, "壹佰万"_gbk},
        {100000000, "壹亿"_gbk},
        {100000005, "壹亿零伍"_gbk},
        {100001000, "壹亿零壹仟"_gbk},
        {100050000, "壹亿零伍万"_gbk},
        {150000000, "壹亿伍仟万"_gbk},
        {2147483647, "贰拾壹亿肆仟柒佰肆拾捌万叁仟陆佰肆拾柒"_gbk},
        {-1200, "负壹仟贰佰"_gbk},
        {-2147483647, "负贰拾壹亿肆仟柒佰肆拾捌万叁仟陆佰肆拾柒"_gbk},
    };
    for (const Case& c : cases) EXPECT_EQ(text::toUtf8(chn_intvalue(c.value)), text::toUtf8(c.words)) << c.value;
}

TEST(ChnIntValue, LowestIntegerHasWordsToo) {
    // The magnitude 2147483648 is one above INT_MAX, so negating the value as a 32-bit int would
    // overflow.
    EXPECT_EQ(chn_intvalue(INT_MIN), "负贰拾壹亿肆仟柒佰肆拾捌万叁仟陆佰肆拾捌"_gbk);
}

TEST(ChnMoneyValue, PlainAndOverprintForms) {
    struct Case {
        double amount;
        const std::string& plain;
        // Unit words are dropped but the jiao and fen digits stay, as zeros if need be: 100.1
        // gives 壹, 壹, 零, while 10000 gives the same text as 1.
        const std::string& overprint;
    } cases[] = {
        {0, "零元整"_gbk, "零零零"_gbk},
        {0.05, "零元零伍分"_gbk, "零零伍"_gbk},
        {0.5, "零元伍角整"_gbk, "零伍零"_gbk},
        {1, "壹元整"_gbk, "壹零零"_gbk},
        {10000, "壹万元整"_gbk, "壹零零"_gbk},
        {100.1, "壹佰元壹角整"_gbk, "壹壹零"_gbk},
        {1204.05, "壹仟贰佰零肆元零伍分"_gbk, "壹贰零肆零伍"_gbk},
        {1234.5, "壹仟贰佰叁拾肆元伍角整"_gbk, "壹贰叁肆伍零"_gbk},
        {1234.56, "壹仟贰佰叁拾肆元伍角陆分"_gbk, "壹贰叁肆伍陆"_gbk},
        {19.99, "壹拾玖元玖角玖分"_gbk, "壹玖玖玖"_gbk},
        {-3.5, "负叁元伍角整"_gbk, "负叁伍零"_gbk},
        // Rounding half up to whole fen, as far as double arithmetic resolves it.
        {0.995, "壹元整"_gbk, "壹零零"_gbk},
        {1.005, "壹元整"_gbk, "壹零零"_gbk},
        {1.015, "壹元零壹分"_gbk, "壹零壹"_gbk},
        {2.675, "贰元陆角柒分"_gbk, "贰陆柒"_gbk},
        // 亿 is no word that the overprint form deletes.
        {100000000, "壹亿元整"_gbk, "壹亿零零"_gbk},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(text::toUtf8(chn_moneyvalue(c.amount, false)), text::toUtf8(c.plain)) << c.amount;
        EXPECT_EQ(text::toUtf8(chn_moneyvalue(c.amount, true)), text::toUtf8(c.overprint)) << c.amount;
    }
}

TEST(ChnMoneyValue, AmountsOutOfRangeGiveEmptyText) {
    EXPECT_EQ(chn_moneyvalue(2147483647.0, false), "贰拾壹亿肆仟柒佰肆拾捌万叁仟陆佰肆拾柒元整"_gbk);
    // NaN compares false with every bound, so a check that only asks whether the amount is too
    // large or too small would let it pass.
    for (double bad : {2147483648.0, -3e12, 1e300, std::numeric_limits<double>::quiet_NaN(),
                       std::numeric_limits<double>::infinity()}) {
        EXPECT_EQ(chn_moneyvalue(bad, false), "") << bad;
        EXPECT_EQ(chn_moneyvalue(bad, true), "") << bad;
    }
}
