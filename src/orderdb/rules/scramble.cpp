/*
 * Turns a text into hex and back by chaining bytes: each output byte depends on the one before it,
 * on a plain byte and on a key byte. EncrypKey starts the chain with a seed and writes it first,
 * so decoding needs only the text and the same key. tryUncrypKey runs the chain backwards, and
 * UncrypKey turns its failure into an exception. Both directions resolve an empty key through
 * effectiveKey and must keep the same arithmetic, or stored values become unreadable.
 */
#include "scramble.h"

#include "platform/settings/suitesettings.h"
#include "platform/text/text.h"

#include <random>

namespace orderdb {

namespace {

std::string effectiveKey(std::string_view key) {
    return key.empty() ? settings::defaultScramblingKey() : std::string(key);
}

// Key byte for plain byte j (from 0), the key used over and over from its first byte.
unsigned keyByte(const std::string& key, std::size_t j) {
    return key.empty() ? 0u : static_cast<unsigned char>(key[j % key.size()]);
}

void appendHex(std::string& out, unsigned v) {
    static const char digits[] = "0123456789ABCDEF";
    out += digits[(v >> 4) & 15];
    out += digits[v & 15];
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

unsigned char randomSeed() {
    static std::mt19937 gen{std::random_device{}()};
    return static_cast<unsigned char>(std::uniform_int_distribution<int>(0, 255)(gen));
}

} // namespace

std::string EncrypKey(std::string_view plain, std::string_view keyText, std::optional<unsigned char> seed) {
    const std::string key = effectiveKey(keyText);
    unsigned a = seed ? *seed : randomSeed();
    std::string out;
    out.reserve(2 + 2 * plain.size());
    appendHex(out, a);
    for (std::size_t j = 0; j < plain.size(); ++j) {
        const unsigned c = static_cast<unsigned char>(plain[j]);
        // The sum is reduced before the key byte is applied, and the result feeds the next byte.
        // Seed 200, "A" (65) and key byte 75: 265 % 255 = 10, 10 ^ 75 = 65, so the output is
        // "C841".
        a = ((a + c) % 255) ^ keyByte(key, j);
        appendHex(out, a);
    }
    return out;
}

std::optional<std::string> tryUncrypKey(std::string_view scrambled, std::string_view keyText) {
    if (scrambled.size() < 2 || scrambled.size() % 2 != 0) return std::nullopt;
    const std::string key = effectiveKey(keyText);
    auto pair = [&](std::size_t i) -> int {
        const int hi = hexValue(scrambled[i]), lo = hexValue(scrambled[i + 1]);
        return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    };
    int a = pair(0);
    if (a < 0) return std::nullopt;
    std::string out;
    out.reserve(scrambled.size() / 2 - 1);
    for (std::size_t i = 2, j = 0; i < scrambled.size(); i += 2, ++j) {
        const int b = pair(i);
        if (b < 0) return std::nullopt;
        const int c = int(unsigned(b) ^ keyByte(key, j));
        // Undoes the addition modulo 255. For "C841" with key byte 75: 65 ^ 75 = 10, not above
        // 200, so 10 - 200 + 255 = 65, "A".
        out += static_cast<char>(c > a ? c - a : c - a + 255);
        // The chain goes on from the scrambled byte as read, before the key was taken off, just as
        // EncrypKey carries it.
        a = b;
    }
    return out;
}

std::string UncrypKey(std::string_view scrambled, std::string_view key) {
    if (auto plain = tryUncrypKey(scrambled, key)) return *plain;
    throw ScrambleError("保存的密码已损坏，无法读出。"_gbk);
}

} // namespace orderdb
