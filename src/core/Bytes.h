/*
 * Copies text to bytes and back one for one, without checking any encoding, so embedded zero bytes
 * survive.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace hotstart {

using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] inline Bytes ToBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }
[[nodiscard]] inline std::string ToText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

}  // namespace hotstart
