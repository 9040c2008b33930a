#pragma once
// Asset keys: the CRC-32 (reflected polynomial 0xEDB88320, initial value all ones, final
// inversion; the checksum of zlib and PNG) of the UTF-8 bytes of a path, taken exactly as
// given. The build tool writes the same keys into the bundle configuration.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace hotstart {

class Crc32 {
 public:
  Crc32() = default;

  // Key of `msg` (UTF-8 bytes, no trimming or case change). The empty text gives 0.
  [[nodiscard]] static std::uint32_t GetCrc32(std::string_view msg);
  // CRC-32 of raw bytes; `crc` continues an earlier result (0 to start).
  [[nodiscard]] static std::uint32_t Update(std::uint32_t crc, const void* data, std::size_t size);

 private:
  // crcTable[0] is the standard byte table; crcTable[k] gives a byte's share when k zero
  // bytes follow it, so one step takes up to sixteen bytes, one look-up per byte. The
  // tables serve the tail of a text and processors without carry-less multiplication.
  static const std::array<std::array<std::uint32_t, 256>, 16> crcTable;
};

}  // namespace hotstart
