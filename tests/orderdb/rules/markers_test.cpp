#include "orderdb/rules/markers.h"

#include "platform/text/text.h"

#include <gtest/gtest.h>

#include <climits>

using orderdb::get_str;

TEST(GetStr, MarkerWordsAndLiterals) {
    const std::string memo = "客服:小王 请发顺丰"_gbk;
    const std::string three = "aa bb cc dd"; // three blanks
    struct Case {
        std::string text, start, end;
        long long size;
        std::string expected;
    } cases[] = {
        {memo, "客服:"_gbk, "空格"_gbk, 0, "小王"_gbk},
        {memo, "客服:"_gbk, "回车"_gbk, 0, ""},                 // no carriage return: no end
        {memo, "最前面"_gbk, "最后面"_gbk, 0, memo},
        {memo, "最前面"_gbk, "空格"_gbk, 0, "客服:小王"_gbk},
        {memo, "店长:"_gbk, "空格"_gbk, 0, "客服:小王"_gbk},   // start not held: from the beginning
        {memo, "客服:"_gbk, "顺丰"_gbk, 0, "小王 请发"_gbk},   // literal end
        {memo, "客服:"_gbk, "圆通"_gbk, 0, ""},                // literal end not held
        {three, "第一个空格"_gbk, "最后面"_gbk, 0, "bb cc dd"},
        {three, "第二个空格"_gbk, "最后面"_gbk, 0, "cc dd"},
        {three, "最后一个空格"_gbk, "最后面"_gbk, 0, "dd"},
        {three, "第一个空格"_gbk, "空格"_gbk, 0, "bb"},
        {"aa bb", "第二个空格"_gbk, "最后面"_gbk, 0, "bb"},     // one blank: after that one
        {"aabb", "第二个空格"_gbk, "最后面"_gbk, 0, "aabb"},
        {"aabb", "第一个空格"_gbk, "最后面"_gbk, 0, "aabb"},
        {"aabb", "最后一个空格"_gbk, "最后面"_gbk, 0, "aabb"},
        {"aa ", "最后一个空格"_gbk, "最后面"_gbk, 0, ""},        // nothing after the start
        {"x\r\nline2\rz", "回车"_gbk, "回车"_gbk, 0, "\nline2"}, // the line feed stays in front
        {"abc", "abc", "最后面"_gbk, 0, ""},
        // Marker words keep their meaning only on their own side.
        {"a最后面b"_gbk, "最后面"_gbk, "最后面"_gbk, 0, "b"},
        {"a空格b c"_gbk, "空格"_gbk, "空格"_gbk, 0, "b"},
        {"a最前面b"_gbk, "最前面"_gbk, "最前面"_gbk, 0, "a"},
        // Matching is exact: no case folding, no trimming.
        {"ID: Ab-1", "id:", "最后面"_gbk, 0, "ID: Ab-1"},
        {"ID: Ab-1", "ID:", "最后面"_gbk, 0, " Ab-1"},
        // Empty inputs.
        {"", "最前面"_gbk, "最后面"_gbk, 0, ""},
        {memo, "", "最后面"_gbk, 0, ""},
        {memo, "最前面"_gbk, "", 0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::toUtf8(get_str(c.text, c.start, c.end, c.size)), text::toUtf8(c.expected))
            << text::toUtf8(c.text) << " | " << text::toUtf8(c.start) << " | " << text::toUtf8(c.end);
}

TEST(GetStr, SizeCutsBytes) {
    const std::string t = "秋季新款T恤"_gbk; // 11 bytes: four characters, T, one character
    struct Case {
        long long size;
        std::string expected;
    } cases[] = {
        {0, t},
        {4, "秋季"_gbk},
        {9, "秋季新款T"_gbk},
        {-2, "恤"_gbk},
        {-5, "款T恤"_gbk},
        {100, t},
        {-100, t},
        {LLONG_MIN, t},
        // A cut never splits a character: one byte less is kept.
        {3, "秋"_gbk},
        {10, "秋季新款T"_gbk},
        {-4, "T恤"_gbk},
    };
    for (const Case& c : cases)
        EXPECT_EQ(text::toUtf8(get_str(t, "最前面"_gbk, "最后面"_gbk, c.size)), text::toUtf8(c.expected)) << c.size;
}

TEST(GetStr, LiteralMarkerIsNotFoundInsideADoubleByteCharacter) {
    // A character whose second byte is '[' must not count as the marker "[".
    std::string withTrail;
    for (int lead = 0x81; lead <= 0xFE && withTrail.empty(); ++lead) {
        std::string c{char(lead), '['};
        if (text::isValidGbk(c)) withTrail = c;
    }
    ASSERT_FALSE(withTrail.empty());
    const std::string title = withTrail + "款式[A01]";
    EXPECT_EQ(get_str(title, "[", "]", 0), "A01");
}
