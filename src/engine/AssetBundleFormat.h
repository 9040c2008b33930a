#pragma once
// The asset bundle container: our own format, read by AssetBundle and written by
// AssetBundleWriter. All numbers are unsigned little-endian.
//
//   offset  size  field
//   0       4     magic "HSAB"
//   4       4     version: 1
//   8       4     asset count N
//   12      ...   N table entries, each:
//                   2   name length L (at least 1)
//                   L   name, UTF-8, with its extension ("ui.prefab"); no NUL or control
//                       characters; unique within the bundle
//                   1   type: 1 text, 2 template, 3 sprite, 4 bytes
//                   4   payload offset from the start of the bundle
//                   4   payload length
//   ...           payloads, each wholly after the table and inside the bundle
//
// Payloads: text and bytes: the raw bytes, kept exactly; template: the object tree's data
// form (ObjectData.h) as UTF-8 JSON; sprite: width and height in pixels, 4 bytes each.
// A bundle usually travels inside the "AESEncrypt" file container (AES.h).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Result.h>

namespace hotstart {

enum class AssetType : std::uint8_t { Text = 1, Template = 2, Sprite = 3, Bytes = 4 };

struct AssetEntry {
  std::string name;
  AssetType type = AssetType::Bytes;
  std::uint32_t offset = 0;
  std::uint32_t length = 0;
};

class AssetBundleFormat {
 public:
  static constexpr std::array<std::uint8_t, 4> kMagic = {'H', 'S', 'A', 'B'};
  static constexpr std::uint32_t kVersion = 1;
  static constexpr std::size_t kHeaderSize = 12;
  static constexpr std::uint32_t kSpritePayloadSize = 8;

  // The asset table of `bytes`, every length and offset checked against the buffer; the
  // reason ("not a bundle", "asset 3: payload past the end") when the bytes are no bundle.
  [[nodiscard]] static Result<std::vector<AssetEntry>> ReadTable(std::span<const std::uint8_t> bytes);

  // True when `name` may name an asset: not empty, at most 65535 bytes, no NUL or control
  // characters.
  [[nodiscard]] static bool IsValidAssetName(std::string_view name);
  // "text", "template", "sprite", "bytes".
  [[nodiscard]] static std::string_view TypeName(AssetType type);
  [[nodiscard]] static std::optional<AssetType> TypeFromCode(std::uint8_t code);
  // The name without its last extension ("a.b.prefab" -> "a.b"); the name itself when it has none.
  [[nodiscard]] static std::string_view StripExtension(std::string_view name);

  [[nodiscard]] static std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t at);
  static void AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value);
  static void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value);
};

}  // namespace hotstart
