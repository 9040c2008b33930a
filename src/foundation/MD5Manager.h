#pragma once
// MD5 texts of files: the 32 lower-case hexadecimal digits in which the packed MD5 list and
// the server information document store digests, compared as exact strings.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include <hotstart/foundation/Singleton.h>

namespace hotstart {

// Reached through Instance(), made on first use and kept for the process.
class MD5Manager : public Singleton<MD5Manager> {
 public:
  MD5Manager() = default;

  // MD5 text of the whole file, read as a stream in blocks. Any failure (no file, no
  // access, a read error) logs one error line naming the file and gives nullopt.
  [[nodiscard]] std::optional<std::string> BuildFileMd5(const std::string& filename) const;

  // Two lower-case hexadecimal digits per byte, no separators; empty input gives "".
  [[nodiscard]] static std::string FormatMD5(std::span<const std::uint8_t> data);
};

}  // namespace hotstart
