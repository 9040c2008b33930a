#pragma once
// The nesting bound of JSON from outside (templates in downloaded bundles, the build tool's
// inputs). The JSON library parses any depth, but copying, walking and writing such a tree
// recurse once per level, so a document nested many thousands deep overflows the stack:
// text deeper than the bound is refused before it is parsed.

#include <string>
#include <string_view>

namespace hotstart {

// The deepest nesting of arrays and objects taken.
inline constexpr int kMaxJsonNesting = 256;

// Why `text` nests arrays and objects deeper than kMaxJsonNesting ("" when it does not): one
// pass over the bytes, brackets inside strings not counted. Whether it is JSON at all is left
// to its parser.
[[nodiscard]] std::string JsonNestingFault(std::string_view text);

}  // namespace hotstart
