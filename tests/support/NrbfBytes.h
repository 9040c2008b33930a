#pragma once
// Writes [MS-NRBF] records byte by byte, so that tests can spell out streams as the
// platform's binary serialiser lays them out and check the readers against them.

#include <cstdint>
#include <cstring>
#include <string_view>

#include <hotstart/core/Bytes.h>

namespace hotstart::test {

class NrbfBytes {
 public:
  NrbfBytes& U8(std::uint8_t v) {
    bytes_.push_back(v);
    return *this;
  }
  NrbfBytes& I32(std::int32_t v) { return Raw(v); }
  NrbfBytes& U32(std::uint32_t v) { return Raw(v); }
  NrbfBytes& F32(float v) { return Raw(v); }
  // A length-prefixed string (7-bit encoded length, then UTF-8).
  NrbfBytes& Str(std::string_view s) {
    auto n = static_cast<std::uint32_t>(s.size());
    do {
      std::uint8_t b = n & 0x7F;
      n >>= 7;
      U8(n ? (b | 0x80) : b);
    } while (n);
    bytes_.insert(bytes_.end(), s.begin(), s.end());
    return *this;
  }
  // SerializationHeaderRecord: root id, header id -1, version 1.0.
  NrbfBytes& Header(std::int32_t root = 1) { return U8(0x00).I32(root).I32(-1).I32(1).I32(0); }
  NrbfBytes& Library(std::int32_t id, std::string_view name) { return U8(0x0C).I32(id).Str(name); }
  NrbfBytes& String(std::int32_t id, std::string_view text) { return U8(0x06).I32(id).Str(text); }
  NrbfBytes& Reference(std::int32_t id) { return U8(0x09).I32(id); }
  NrbfBytes& End() { return U8(0x0B); }

  [[nodiscard]] const Bytes& Get() const { return bytes_; }

 private:
  template <typename T>
  NrbfBytes& Raw(T v) {
    auto at = bytes_.size();
    bytes_.resize(at + sizeof v);
    std::memcpy(bytes_.data() + at, &v, sizeof v);
    return *this;
  }
  Bytes bytes_;
};

}  // namespace hotstart::test
