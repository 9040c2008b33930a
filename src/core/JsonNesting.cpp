/*
 * Counts open brackets in one pass, stopping at the first beyond the bound.
 */
#include <hotstart/core/JsonNesting.h>

namespace hotstart {

std::string JsonNestingFault(std::string_view text) {
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (const char c : text) {
    if (inString) {
      // In "\\" the second backslash clears the flag, so the quote after it ends the string.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      // Depth 256 passes; the 257th open bracket is refused.
      if (++depth > kMaxJsonNesting)
        return "arrays and objects nested deeper than " + std::to_string(kMaxJsonNesting) + " levels";
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return {};
}

}  // namespace hotstart
