// The wire form of one copy-data message between programs, read and written without
// any socket: a request {caption, tag, bytes} and the receiver's answer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace win::frame {

inline constexpr std::uint32_t maxCaption = 4096;
inline constexpr std::size_t answerSize = 13;

struct Request {
    std::string caption;
    std::uint64_t tag = 0;
    std::string bytes;
};

// incomplete: more bytes may complete it; bad: no request (wrong start, a caption or a
// size beyond the limits, bytes after its end).
enum class Read { incomplete, complete, bad };
Read readRequest(std::string_view data, std::uint32_t maxSize, Request& out);

std::string request(std::string_view caption, std::uint64_t tag, std::string_view bytes);
std::string answer(std::uint8_t status, long value);
// The answer's status (0 handled, 1 not this caption) and value; false when it is none.
bool readAnswer(std::string_view data, std::uint8_t& status, long& value);

} // namespace win::frame
