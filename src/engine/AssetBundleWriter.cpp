/*
 * Collects named payloads in memory and writes them out as one bundle: a header, a table with an
 * entry per asset, then the payloads. The typed Add methods turn their input into bytes and pass
 * it to Add, which checks it and keeps a copy. Finish changes nothing in the writer, so more
 * assets can be added and Finish called again.
 */
#include <hotstart/engine/AssetBundleWriter.h>

#include <algorithm>
#include <limits>

#include <hotstart/core/Log.h>

namespace hotstart {
namespace {

// Bytes of a table entry besides the name: name length (2), type (1), payload offset (4) and
// payload size (4). Size and the offsets in Finish rely on this sum, so it must change together
// with the fields written there.
constexpr std::uint64_t kEntryFixedSize = 2 + 1 + 4 + 4;

}  // namespace

bool AssetBundleWriter::AddText(std::string name, std::span<const std::uint8_t> bytes) {
  return Add(std::move(name), AssetType::Text, bytes);
}

bool AssetBundleWriter::AddText(std::string name, std::string_view text) {
  const auto* data = reinterpret_cast<const std::uint8_t*>(text.data());
  return Add(std::move(name), AssetType::Text, std::span<const std::uint8_t>(data, text.size()));
}

bool AssetBundleWriter::AddBytes(std::string name, std::span<const std::uint8_t> bytes) {
  return Add(std::move(name), AssetType::Bytes, bytes);
}

bool AssetBundleWriter::AddSprite(std::string name, std::uint32_t width, std::uint32_t height) {
  Bytes payload;
  AssetBundleFormat::AppendU32(payload, width);
  AssetBundleFormat::AppendU32(payload, height);
  return Add(std::move(name), AssetType::Sprite, payload);
}

bool AssetBundleWriter::AddTemplate(std::string name, const nlohmann::json& tree) {
  // The order matters: on a const tree, operator[] may only be used with a key that exists, so
  // contains has to be tested first.
  if (!tree.is_object() || !tree.contains("name") || !tree["name"].is_string()) {
    Log::Error("cannot add template '" + name + "' to the bundle: not an object tree with a \"name\"");
    return false;
  }
  return Add(std::move(name), AssetType::Template, ToBytes(tree.dump()));
}

bool AssetBundleWriter::Add(std::string name, AssetType type, std::span<const std::uint8_t> payload) {
  // Built up front because name is moved into the list at the end.
  const std::string subject = "cannot add asset '" + name + "' to the bundle: ";
  if (!AssetBundleFormat::IsValidAssetName(name)) {
    Log::Error(subject + "invalid name");
    return false;
  }
  if (std::any_of(assets_.begin(), assets_.end(), [&](const Pending& p) { return p.name == name; })) {
    Log::Error(subject + "the name is taken");
    return false;
  }
  if (type == AssetType::Sprite && payload.size() != AssetBundleFormat::kSpritePayloadSize) {
    Log::Error(subject + "a sprite is 8 bytes");
    return false;
  }
  // Summed in 64 bits so that the total cannot wrap before the comparison. Keeping the whole
  // bundle within 32 bits is what lets Finish narrow offsets and payload sizes without loss.
  const std::uint64_t grown = Size() + kEntryFixedSize + name.size() + payload.size();
  if (grown > std::numeric_limits<std::uint32_t>::max()) {
    Log::Error(subject + "the bundle would pass 4 GiB");
    return false;
  }
  assets_.push_back({std::move(name), type, Bytes(payload.begin(), payload.end())});
  return true;
}

std::uint64_t AssetBundleWriter::Size() const {
  std::uint64_t size = AssetBundleFormat::kHeaderSize;
  for (const auto& a : assets_) size += kEntryFixedSize + a.name.size() + a.payload.size();
  return size;
}

Bytes AssetBundleWriter::Finish() const {
  Bytes out(AssetBundleFormat::kMagic.begin(), AssetBundleFormat::kMagic.end());
  AssetBundleFormat::AppendU32(out, AssetBundleFormat::kVersion);
  AssetBundleFormat::AppendU32(out, static_cast<std::uint32_t>(assets_.size()));
  // Payloads start after the whole table, so the first loop adds up all entries before any offset
  // is written. With "a" (3 bytes) and "bc" (5 bytes) the entries take 12 and 13 bytes, which puts
  // the payloads at header size + 25 and + 28.
  std::uint64_t offset = AssetBundleFormat::kHeaderSize;
  for (const auto& a : assets_) offset += kEntryFixedSize + a.name.size();
  for (const auto& a : assets_) {
    AssetBundleFormat::AppendU16(out, static_cast<std::uint16_t>(a.name.size()));
    out.insert(out.end(), a.name.begin(), a.name.end());
    out.push_back(static_cast<std::uint8_t>(a.type));
    AssetBundleFormat::AppendU32(out, static_cast<std::uint32_t>(offset));
    AssetBundleFormat::AppendU32(out, static_cast<std::uint32_t>(a.payload.size()));
    offset += a.payload.size();
  }
  // Must follow the same order as the table loop, since the offsets were counted that way.
  for (const auto& a : assets_) out.insert(out.end(), a.payload.begin(), a.payload.end());
  return out;
}

}  // namespace hotstart
