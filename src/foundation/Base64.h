#pragma once
// Standard Base64 (RFC 4648 alphabet, "=" padding) as the platform's converters write it.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <hotstart/core/Bytes.h>

namespace hotstart {

class Base64 {
 public:
  [[nodiscard]] static std::string Encode(std::span<const std::uint8_t> data);
  // Ignores white space; unused low bits of the last character are dropped, as the
  // platform does. Nullopt for characters outside the alphabet or a bad length.
  [[nodiscard]] static std::optional<Bytes> Decode(std::string_view text);
};

}  // namespace hotstart
