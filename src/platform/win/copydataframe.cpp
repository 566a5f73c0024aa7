/*
 * Packs and parses the two byte frames of one exchange: a request one way, an answer back.
 * readRequest judges the whole buffer gathered so far, so a reader can call it again with the same
 * bytes plus new ones for as long as it says incomplete. Integers pass through put and get byte by
 * byte, so neither the machine's byte order nor alignment matters.
 */
#include "copydataframe.h"

#include <cstring>

namespace win::frame {
namespace {

// Request: "CPYD", caption length (u32), caption, tag (u64), size (u32), bytes.
// Answer: "CPYA", status (u8), value (i64). Little-endian.
constexpr char requestMagic[4] = {'C', 'P', 'Y', 'D'};
constexpr char answerMagic[4] = {'C', 'P', 'Y', 'A'};

template <typename T>
void put(std::string& out, T v) {
    for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(char((std::uint64_t(v) >> (8 * i)) & 0xFF));
}
template <typename T>
T get(const char* p) {
    std::uint64_t v = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) v |= std::uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return static_cast<T>(v);
}

} // namespace

Read readRequest(std::string_view b, std::uint32_t maxSize, Request& out) {
    if (b.size() >= 4 && std::memcmp(b.data(), requestMagic, 4) != 0) return Read::bad;
    if (b.size() < 8) return Read::incomplete;
    auto captionLen = get<std::uint32_t>(b.data() + 4);
    // Refused from the length alone, without waiting for the bytes it announces.
    if (captionLen > maxCaption) return Read::bad;
    // The 12 bytes after the caption are the tag (8) and the size (4). A 5-byte caption gives head
    // = 25, with the tag at 13 and the size at 21.
    std::size_t head = 8 + std::size_t(captionLen) + 12;
    if (b.size() < head) return Read::incomplete;
    auto size = get<std::uint32_t>(b.data() + head - 4);
    if (size > maxSize) return Read::bad;
    if (b.size() < head + size) return Read::incomplete;
    if (b.size() > head + size) return Read::bad;
    // out is written only here, so a bad or incomplete read leaves it as it was.
    out.caption.assign(b.data() + 8, captionLen);
    out.tag = get<std::uint64_t>(b.data() + 8 + captionLen);
    out.bytes.assign(b.data() + head, size);
    return Read::complete;
}

std::string request(std::string_view caption, std::uint64_t tag, std::string_view bytes) {
    std::string f;
    f.reserve(24 + caption.size() + bytes.size());
    f.append(requestMagic, 4);
    put<std::uint32_t>(f, std::uint32_t(caption.size()));
    f.append(caption);
    put<std::uint64_t>(f, tag);
    put<std::uint32_t>(f, std::uint32_t(bytes.size()));
    f.append(bytes);
    return f;
}

std::string answer(std::uint8_t status, long value) {
    std::string f(answerMagic, 4);
    put<std::uint8_t>(f, status);
    put<std::int64_t>(f, std::int64_t(value));
    return f;
}

bool readAnswer(std::string_view data, std::uint8_t& status, long& value) {
    // The exact length is 4 bytes of magic, 1 of status and 8 of value, 13 in all; it is tested
    // first so that memcmp has its four bytes.
    if (data.size() != answerSize || std::memcmp(data.data(), answerMagic, 4) != 0) return false;
    status = static_cast<std::uint8_t>(data[4]);
    value = long(get<std::int64_t>(data.data() + 5));
    return true;
}

} // namespace win::frame
