#pragma once
// Supplementary metadata images: what the code runtime is told about code that was built
// into the application ahead of time, so that a code library loaded later can use it.
//
// Format (integers little-endian), nothing before or after:
//   magic           8 bytes  "HSMI\r\n\x1a\n"
//   format version  u32      1
//   name length     u16      1 to 255
//   name            bytes    the image name (UTF-8); no NUL or other control characters
//   payload length  u32
//   payload         bytes    opaque to the runtime

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <hotstart/core/Bytes.h>

namespace hotstart {

// The outcome of one metadata load, one value per reason.
enum class MetadataResult {
  OK,
  BAD_IMAGE_FORMAT,            // not an image: wrong magic, cut short, lengths that disagree, a bad name
  UNSUPPORTED_FORMAT_VERSION,  // an image of a format version this runtime does not read
  ALREADY_LOADED,              // an image of the same name is loaded; the new one is not taken
};
// "OK", "BAD_IMAGE_FORMAT", ...
[[nodiscard]] std::string_view MetadataResultName(MetadataResult result);

// How an image is matched against the code built into the application. SuperSet: the image
// may describe more than the application holds; what it adds is taken as given.
enum class MetadataMode { SuperSet };
// "SuperSet".
[[nodiscard]] std::string_view MetadataModeName(MetadataMode mode);

struct MetadataImage {
  static constexpr std::array<std::uint8_t, 8> kMagic = {'H', 'S', 'M', 'I', '\r', '\n', 0x1A, '\n'};
  static constexpr std::uint32_t kFormatVersion = 1;
  static constexpr std::size_t kMaxNameBytes = 255;

  std::string name;
  Bytes payload;

  // The image's bytes; empty when the name cannot stand in an image (see the format).
  [[nodiscard]] Bytes Write() const;

  // Reads one image; the result is OK, BAD_IMAGE_FORMAT or UNSUPPORTED_FORMAT_VERSION.
  [[nodiscard]] static struct MetadataRead Read(std::span<const std::uint8_t> bytes);
  // Whether `name` may stand as an image name.
  [[nodiscard]] static bool ValidName(std::string_view name);
};

struct MetadataRead {
  MetadataResult result = MetadataResult::BAD_IMAGE_FORMAT;
  std::string why;      // what is wrong, when result is not OK
  MetadataImage image;  // filled when result is OK
};

}  // namespace hotstart
