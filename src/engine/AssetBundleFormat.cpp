/*
 * Reads and writes the little-endian numbers of the bundle container and checks its asset table.
 * ReadTable goes through the table once with a Cursor, testing the length before it reads, and
 * checks payload ranges in a second loop once the end of the table is known. The first fault ends
 * the reading with a message, so a returned table has payload ranges that lie inside the buffer.
 */
#include <hotstart/engine/AssetBundleFormat.h>

#include <algorithm>
#include <unordered_set>

#include <hotstart/core/Text.h>

namespace hotstart {
namespace {

// Smallest table entry: a one-byte name.
constexpr std::size_t kMinEntrySize = 2 + 1 + 1 + 4 + 4;

// The reads do no bounds checks themselves; call Has for the full size first. Each read moves the
// position on, so the order of calls must be the order of the fields.
class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] std::size_t Position() const { return at_; }
  [[nodiscard]] std::size_t Left() const { return bytes_.size() - at_; }
  [[nodiscard]] bool Has(std::size_t n) const { return Left() >= n; }
  std::uint8_t U8() { return bytes_[at_++]; }
  std::uint16_t U16() {
    auto v = static_cast<std::uint16_t>(bytes_[at_] | (bytes_[at_ + 1] << 8));
    at_ += 2;
    return v;
  }
  std::uint32_t U32() {
    std::uint32_t v = AssetBundleFormat::ReadU32(bytes_, at_);
    at_ += 4;
    return v;
  }
  std::string Text(std::size_t n) {
    std::string s(reinterpret_cast<const char*>(bytes_.data() + at_), n);
    at_ += n;
    return s;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

using Table = Result<std::vector<AssetEntry>>;

// Tells the entry by its number, for faults found before its name is accepted; the overload below
// quotes a name that has passed IsValidAssetName.
Table Fail(std::size_t index, const std::string& why) {
  return Table::Failure("asset " + std::to_string(index) + ": " + why);
}

Table Fail(const AssetEntry& entry, const std::string& why) {
  return Table::Failure("asset '" + entry.name + "': " + why);
}

}  // namespace

std::uint32_t AssetBundleFormat::ReadU32(std::span<const std::uint8_t> bytes, std::size_t at) {
  // Widened before shifting: a byte of 0x80 or more, promoted to int and shifted by 24, would
  // reach the sign bit. Bytes 01 02 00 00 give 1 + 512 = 513.
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

void AssetBundleFormat::AppendU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void AssetBundleFormat::AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>((value >> shift) & 0xFF));
}

bool AssetBundleFormat::IsValidAssetName(std::string_view name) {
  // 0xFFFF is the most the two-byte length field can hold.
  if (name.empty() || name.size() > 0xFFFF) return false;
  return !text::HasControl(name);
}

std::string_view AssetBundleFormat::TypeName(AssetType type) {
  switch (type) {
    case AssetType::Text: return "text";
    case AssetType::Template: return "template";
    case AssetType::Sprite: return "sprite";
    case AssetType::Bytes: return "bytes";
  }
  return "unknown";
}

std::optional<AssetType> AssetBundleFormat::TypeFromCode(std::uint8_t code) {
  if (code < 1 || code > 4) return std::nullopt;
  return static_cast<AssetType>(code);
}

std::string_view AssetBundleFormat::StripExtension(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? name : name.substr(0, dot);
}

Table AssetBundleFormat::ReadTable(std::span<const std::uint8_t> bytes) {
  Cursor in(bytes);
  if (!in.Has(kHeaderSize) || !std::equal(kMagic.begin(), kMagic.end(), bytes.begin()))
    return Table::Failure("not a bundle");
  // Steps over the magic, already compared above.
  in.U32();
  if (const std::uint32_t version = in.U32(); version != kVersion)
    return Table::Failure("unsupported bundle version " + std::to_string(version));
  const std::uint32_t count = in.U32();
  // Checked before reserve, so a false count cannot ask for a huge allocation: with 36 bytes left,
  // at most 36 / 12 = 3 entries fit and a count of 4 is refused.
  if (count > in.Left() / kMinEntrySize)
    return Table::Failure("asset count " + std::to_string(count) + " does not fit the bundle");

  std::vector<AssetEntry> entries;
  entries.reserve(count);
  std::unordered_set<std::string> names;
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!in.Has(2)) return Fail(i, "table cut short");
    const std::uint16_t nameLength = in.U16();
    // The 9 bytes after the name are type (1), offset (4) and length (4).
    if (!in.Has(std::size_t{nameLength} + 9)) return Fail(i, "table cut short");
    AssetEntry entry;
    entry.name = in.Text(nameLength);
    const auto type = TypeFromCode(in.U8());
    entry.offset = in.U32();
    entry.length = in.U32();
    if (!IsValidAssetName(entry.name)) return Fail(i, "invalid name");
    if (!type) return Fail(i, "unknown type");
    entry.type = *type;
    if (!names.insert(entry.name).second) return Fail(i, "duplicate name '" + entry.name + "'");
    entries.push_back(std::move(entry));
  }

  const std::uint64_t tableEnd = in.Position();
  for (const AssetEntry& e : entries) {
    if (e.offset < tableEnd) return Fail(e, "payload inside the header or table");
    // Added in 64 bits: offset 0xFFFFFFF0 with length 0x20 would wrap to 0x10 in 32 bits and pass.
    if (std::uint64_t{e.offset} + e.length > bytes.size()) return Fail(e, "payload past the end");
    if (e.type == AssetType::Sprite && e.length != kSpritePayloadSize) return Fail(e, "sprite payload is not 8 bytes");
  }
  return entries;
}

}  // namespace hotstart
