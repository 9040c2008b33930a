#pragma once
// Rules for text from outside (packed lists, server documents, CDN lists) that becomes part
// of a file path or a request address.

#include <string_view>

namespace hotstart {

// True when `name` can stand as one file name inside a folder: not empty, not "." or "..",
// and free of "/", "\\", ":", NUL and other control characters.
[[nodiscard]] bool IsPlainSegment(std::string_view name);

// True when `text` is well-formed UTF-8: shortest forms only, no surrogates, nothing past
// U+10FFFF.
[[nodiscard]] bool IsValidUtf8(std::string_view text);

// True when every "/"-separated piece of `path` is a plain segment (no empty pieces, so no
// leading, trailing or doubled "/").
[[nodiscard]] bool IsPlainRelativePath(std::string_view path);

// True when `path` lies inside `folder` once both are made absolute and normalised.
[[nodiscard]] bool IsInsideFolder(std::string_view folder, std::string_view path);

}  // namespace hotstart
