// The part of a text between a start and an end marker, cut to a size: how short names,
// article numbers and customer-service names are taken from titles and memos.
#pragma once

#include <string>
#include <string_view>

namespace orderdb {

// Start marker words: "最前面" (the very beginning), "第一个空格", "第二个空格",
// "最后一个空格" (after that blank), "回车" (after the first carriage return); any other
// start marker is literal text, the result starting after its first occurrence. A start
// that the text does not hold starts at the beginning.
// End marker words: "空格" (before the first blank), "回车" (before the first carriage
// return), "最后面" (the very end); any other end marker is literal text. An end that the
// rest does not hold gives an empty result.
// size > 0 keeps the first size bytes, size < 0 the last -size bytes, 0 all; a cut never
// splits a double-byte character (it keeps one byte less instead).
// Any of the three texts empty gives an empty result. Texts are GBK.
std::string get_str(std::string_view text, std::string_view startMarker, std::string_view endMarker, long long size);

} // namespace orderdb
