// The suite's reversible scrambling of remembered passwords into hex text and back.
// The same routine and key are used by all five programs, so a value scrambled by one
// is read by every other. Texts are handled as bytes.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orderdb {

// Two hex digits of a random seed byte, then two upper-case hex digits per byte of
// plain. An empty key means settings::defaultScramblingKey(); callers pass
// settings::scramblingKey(). seed: the first byte, drawn at random when absent (tests
// pass one). With no key at all (both settings empty) the key bytes count as 0.
std::string EncrypKey(std::string_view plain, std::string_view key, std::optional<unsigned char> seed = std::nullopt);

// Text that is no scrambled value. what() is a GBK text that may be shown to the user.
class ScrambleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The plain text back from EncrypKey's output (hex digits of either case). Text that is
// no scrambled value (empty, an odd number of digits, a seed or pair that is no two hex
// digits) makes UncrypKey throw ScrambleError; tryUncrypKey gives nullopt instead, for
// callers that treat a damaged stored password as no stored password.
std::optional<std::string> tryUncrypKey(std::string_view scrambled, std::string_view key);
std::string UncrypKey(std::string_view scrambled, std::string_view key);

} // namespace orderdb
