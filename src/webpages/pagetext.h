// Reading values out of page HTML: values between markers, marker counts, flag
// colours, number texts, and page HTML as plain text. All texts are GBK byte strings;
// every search is byte-wise and finds the first occurrence.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace webpages {

// The value after anchor (the whole source when anchor is empty), after beginMarker, up
// to endMarker, trimmed; empty when any of them does not occur. midstr gives it as
// plain text (HtmlToTxt), midhtml as it stands.
std::string midstr(std::string_view source, std::string_view anchor, std::string_view beginMarker,
                   std::string_view endMarker);
std::string midhtml(std::string_view source, std::string_view anchor, std::string_view beginMarker,
                    std::string_view endMarker);

// Non-overlapping occurrences of marker; 0 for an empty marker.
int getcount(std::string_view text, std::string_view marker);

// The blocks of a list page: each from one occurrence of marker up to the next, so that
// a value one block lacks is never taken from the block after it; none for an empty
// marker.
std::vector<std::string_view> listBlocks(std::string_view html, std::string_view marker);

// The flag colour ("灰旗" ... "粉旗") of the first flag image name the text holds, or empty.
std::string getqb(std::string_view text);

// A number text in its shortest form ("12.50" -> "12.5"); nzyb gives empty and nzfloat
// "0" for a text that is no number.
std::string nzyb(std::string_view numberText);
std::string nzfloat(std::string_view numberText);

// True when the text converts to a 64-bit integer.
bool isInt64Text(std::string_view s);

// Page HTML as plain text: entities, line and cell breaks, list bullets, link targets in
// "[ ... ]"; styles and scripts dropped.
std::string HtmlToTxt(std::string_view html);

// The address of a link tag ("<A HREF=...>") as HtmlToTxt shows it; empty for none,
// for "#..." and for "javascript:...".
std::string linkTarget(std::string_view tag);

} // namespace webpages
