#include "orderdb/rules/scramble.h"

#include "platform/text/text.h"

#include "drivec.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

using orderdb::EncrypKey;
using orderdb::tryUncrypKey;
using orderdb::UncrypKey;

namespace {
const std::string key = "qwertyuiop";
}

TEST(Scramble, FixedVectors) {
    // Worked by hand: a := ((a + c) mod 255) xor k, the key cycling from its first byte.
    struct Case {
        std::string plain, key;
        unsigned char seed;
        std::string hex;
    } cases[] = {
        {"", "ab", 0x3C, "3C"},
        {"Hi", "ab", 0x10, "1039C0"},
        {"abc", "ab", 0xF0, "F033F73A"}, // 337 mod 255 = 0x52 ^ 'a'; the third byte takes 'a' again
        {"密码"_gbk, key, 0x00, "00B2F8DEB8"},
        {"\xff", "k", 0x7F, "7F14"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncrypKey(c.plain, c.key, c.seed), c.hex) << c.hex;
        EXPECT_EQ(UncrypKey(c.hex, c.key), c.plain) << c.hex;
    }
}

TEST(Scramble, RoundTripWithRandomSeeds) {
    const std::string plain = "Pass word 密码123456789012345"_gbk; // longer than the key
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        const std::string s = EncrypKey(plain, key);
        ASSERT_EQ(s.size(), 2 + 2 * plain.size());
        EXPECT_EQ(s.find_first_not_of("0123456789ABCDEF"), std::string::npos) << s;
        EXPECT_EQ(UncrypKey(s, key), plain);
        seen.insert(s);
    }
    EXPECT_GT(seen.size(), 1u); // each call draws its own seed
    // Every seed and every byte of a text comes back. (255, which is no GBK byte, comes
    // back as 0 after a written value 0xFF: (255 + 255) mod 255 = 0 reads as 0 - 255 + 255.)
    std::string all;
    for (int c = 1; c < 255; ++c) all += char(c);
    for (int seed = 0; seed < 256; ++seed)
        ASSERT_EQ(UncrypKey(EncrypKey(all, key, (unsigned char)seed), key), all) << seed;
}

TEST(Scramble, ByteZeroComesBackAs255) {
    EXPECT_EQ(UncrypKey(EncrypKey(std::string(1, '\0'), key, 9), key), "\xff");
}

TEST(Scramble, LowerCaseDigitsAreRead) { EXPECT_EQ(UncrypKey("1039c0", "ab"), "Hi"); }

TEST(Scramble, MalformedTextFailsOrIsNoValue) {
    for (const char* bad : {"", "1", "1039C", "10 9C0", "XY", "1039G0", "10-1", "0x10", "G139C0"}) {
        EXPECT_EQ(tryUncrypKey(bad, key), std::nullopt) << bad;
        EXPECT_THROW(UncrypKey(bad, key), orderdb::ScrambleError) << bad;
    }
    EXPECT_EQ(tryUncrypKey("3C", key), std::string()); // only the seed: an empty text, not a failure
}

TEST(Scramble, EmptyKeyMeansTheDefaultKeySetting) {
    DriveC env;
    const auto ini = env.suiteSettings();

    std::ofstream(ini) << "[suite]\r\ndefaultScramblingKey=ab\r\n";
    EXPECT_EQ(EncrypKey("Hi", "", 0x10), "1039C0");
    EXPECT_EQ(UncrypKey("1039C0", ""), "Hi");

    // No key configured at all: the text still scrambles and comes back, nothing fails.
    std::ofstream(ini) << "[suite]\r\n";
    EXPECT_EQ(EncrypKey("Hi", "", 0x10), "1058C1"); // key bytes 0: 0x10 + 'H' = 0x58, 0x58 + 'i' = 0xC1
    EXPECT_EQ(UncrypKey(EncrypKey("Hi", ""), ""), "Hi");
}
