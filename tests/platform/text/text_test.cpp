/*
 * Checks the GBK text functions and the date type with fixed inputs and exact results. Strings are
 * held as GBK bytes, where the second byte of a character may equal an ASCII letter or a
 * backslash, so the editing functions have to step by character. The later tests cover trimming,
 * comma lists, number formatting and dates, and the last one tries the whole double-byte range
 * both ways.
 */
#include "platform/text/datetime.h"
#include "platform/text/text.h"

#include <gtest/gtest.h>

namespace {

// 表 is 0xB1 0xED; 誠 (0xD5 0x5C) ends in the byte of '\'; 癩 (0xB0 0x5B) does not hold '['.
using namespace std::string_literals;
const std::string backslashTrail = "\xD5\x5C";

TEST(Gbk, ConversionsAndStrictness) {
    EXPECT_EQ(text::toUtf8("买家已付款"_gbk), "买家已付款");
    EXPECT_EQ(text::fromUtf8(text::toUtf8("ゴガ＇【】"_gbk)), "ゴガ＇【】"_gbk);
    EXPECT_EQ(text::fromUtf8("😀"), "?"); // outside GBK
    // 0x20 is too low for a second byte, so the strict form gives no result at all.
    EXPECT_FALSE(text::toUtf8Strict("\x81\x20").has_value());
    EXPECT_TRUE(text::isValidGbk("abc"_gbk + "订单"_gbk));
    // The lenient form puts U+FFFD (EF BF BD) in place of the bad byte. The literals are split
    // because "b" would otherwise be read as a hex digit.
    EXPECT_EQ(text::toUtf8("a\xFF" "b"), "a\xEF\xBF\xBD" "b");
}

TEST(Gbk, CharacterAwareEditing) {
    // The bytes are 61 D5 5C 5C 62: the character fills offsets 1 and 2, and the real backslash is
    // at 3.
    const std::string s = "a" + backslashTrail + "\\b";
    EXPECT_EQ(text::charLen(s, 1), 2u);
    // Only the real backslash is replaced, not the trail byte of the character.
    EXPECT_EQ(text::replaceAll(s, "\\", "/"), "a" + backslashTrail + "/b");
    EXPECT_EQ(text::findChar(s, "\\"), 3u);
    // Every match, the unchanged text between them kept whole, one at the very end too.
    EXPECT_EQ(text::replaceAll("订单"_gbk + ",," + backslashTrail + ",x,", ",", "；"_gbk),
              "订单；；"_gbk + backslashTrail + "；x；"_gbk);
    EXPECT_EQ(text::replaceAll("abab", "abc", "-"), "abab");
    // ASCII is told apart eight bytes at a time and in the bytes left over.
    EXPECT_TRUE(text::isAsciiOnly("0123456789abcdefg"));
    // Here 0x80 is the ninth byte, just past one block of eight; below, the lead byte follows two
    // whole blocks.
    EXPECT_FALSE(text::isAsciiOnly("01234567\x80"));
    EXPECT_FALSE(text::isAsciiOnly("0123456789abcdef" + backslashTrail));
    EXPECT_EQ(text::upper("ab" + "\xB0\x61"s + "c"), "AB\xB0\x61" "C"); // trail byte 'a' stays
    // The limit counts bytes: 3 would split the second character, so one character (2 bytes)
    // remains, while 4 holds two.
    EXPECT_EQ(text::cut("订单号"_gbk, 3), "订"_gbk); // never half a character
    EXPECT_EQ(text::cut("订单号"_gbk, 4), "订单"_gbk);
}

TEST(Gbk, TrimListsAndNumbers) {
    EXPECT_EQ(text::trim(" \t\r\n x y \x01"), "x y");
    EXPECT_TRUE(text::inCommaList("12", "5,12,7"));
    EXPECT_FALSE(text::inCommaList("12", "123,7"));
    // An empty name matches an empty entry, and an empty list counts as one such entry.
    EXPECT_TRUE(text::inCommaList("", "a,,b"));
    for (const char* list : {"12", "12,7", "7,12", "123,12"}) EXPECT_TRUE(text::inCommaList("12", list)) << list;
    for (const char* list : {"", "7,123", "112,7", "1"}) EXPECT_FALSE(text::inCommaList("12", list)) << list;
    EXPECT_TRUE(text::inCommaList("", ""));
    EXPECT_FALSE(text::inCommaList("", "a"));
    // An entry counts once a comma closes it, so the "c" at the end is left out.
    EXPECT_EQ(text::takenEntries("a,b,c"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text::takenEntries("a,b,"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(text::split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(text::toInt(" 42 "), 42);
    EXPECT_FALSE(text::toInt("4x2").has_value());
    EXPECT_FALSE(text::toFloat("1,5").has_value());
    EXPECT_EQ(text::formatNumber(11.8), "11.8");
    EXPECT_EQ(text::formatNumber(12), "12");
    // The sum is 0.30000000000000004 as a double; 15 significant digits round it to 0.3. By the
    // same limit 1e15, which has 16 digits, turns to exponent form.
    EXPECT_EQ(text::formatNumber(0.1 + 0.2), "0.3");
    EXPECT_EQ(text::padInt(7, 5), "00007");
    EXPECT_EQ(text::padInt(100000, 5), "100000");
    // The width includes the sign, and a longer number is not cut.
    EXPECT_EQ(text::padInt(-5, 5), "-0005");
    EXPECT_EQ(text::formatNumber(-3), "-3");
    EXPECT_EQ(text::formatNumber(-0.0), "0");
    EXPECT_EQ(text::formatNumber(999999999999999.0), "999999999999999");
    EXPECT_EQ(text::formatNumber(1e15), "1e+15");
    EXPECT_EQ(text::roundHalfEven(2.5), 2);
    EXPECT_EQ(text::roundHalfEven(3.5), 4);
}

TEST(DateTimes, ParseAndFormat) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"2010-01-05", "2010-01-05 00:00:00"},
        {"2010/1/5 9:07", "2010-01-05 09:07:00"},
        {"2010-01-05 10:11:12", "2010-01-05 10:11:12"},
        {"2010-01-05T10:11:12.345", "2010-01-05 10:11:12"},
    };
    for (const auto& c : cases) {
        auto d = text::DateTime::parse(c.in);
        ASSERT_TRUE(d.has_value()) << c.in;
        EXPECT_EQ(d->text(), c.out);
    }
    for (const char* bad : {"", "2010-13-01", "2010-02-30", "abc", "2010-01-05 25:00:00"})
        EXPECT_FALSE(text::DateTime::parse(bad).has_value()) << bad;
    text::DateTime d{2010, 3, 1};
    EXPECT_EQ(d.addDays(-1).dateText(), "2010-02-28");
    EXPECT_EQ(d.compactDate(), "20100301");
    text::FixedClock clock({2011, 2, 3, 4, 5, 6});
    // The clock is set for the whole process and points to a local object, so it must be reset
    // before the test returns.
    text::setClock(&clock);
    EXPECT_EQ(text::today().text(), "2011-02-03 00:00:00");
    text::setClock(nullptr);
}

} // namespace

namespace {
TEST(Gbk, EveryDoubleByteCharacterRoundTrips) {
    int characters = 0;
    // This tries 126 lead bytes with 191 trail bytes, 24066 pairs; unassigned ones are skipped,
    // and the count below makes sure that not too many were.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string c{char(lead), char(trail)};
            auto u = text::toUtf8Strict(c);
            if (!u) continue;
            ++characters;
            ASSERT_EQ(text::fromUtf8(*u), c) << std::hex << lead << " " << trail;
        }
    EXPECT_GT(characters, 21000); // the GBK repertoire
    EXPECT_EQ(text::toUtf8("\x80"), "€");
}
} // namespace
