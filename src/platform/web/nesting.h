// How deep a page nests, told before the HTML parser sees it. The parser's work grows
// with the depth of the open elements at every tag, so a page of many thousand unclosed
// elements would hold the window for minutes; the document reads such a page only up to
// the tag that would nest too deep.
#pragma once

#include <cstddef>
#include <string_view>

namespace web {

// The offset of the first tag at which the page (UTF-8) would hold more than maxDepth
// open elements, or npos. A light reading of the tags after the parser's own rules for
// the elements that close themselves (paragraphs, list items, cells, ...), for tables,
// for end tags and for formatting elements that the parser opens again. Where it cannot
// follow the parser exactly it counts more open elements, never fewer (the document's
// fuzz target checks the depth of what the parser built against the bound).
std::size_t nestingCut(std::string_view html, int maxDepth);

} // namespace web
