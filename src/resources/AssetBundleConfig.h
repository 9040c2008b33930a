#pragma once
// The asset-bundle configuration that the build tool writes into the text asset
// "assetbundleconfig": for every asset in a bundle its path, key, bundle, name and the
// bundles it needs. Stored as an [MS-NRBF] graph whose root is an AssetBundleConfig of the
// library "Resource"; the reader finds the members by name.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/foundation/NullableList.h>
#include <hotstart/foundation/SerializeMapping.h>

namespace hotstart {

struct ABBase {
  std::string Path;                      // the asset's project path
  std::uint32_t Crc = 0;                 // asset key of Path, taken as stored
  std::string ABName;                    // bundle that holds the asset
  std::string AssetName;                 // name inside the bundle, with its extension
  NullableList<std::string> ABDependce;  // bundles needed beside ABName; null when the graph holds none
  bool operator==(const ABBase&) const = default;
};

struct AssetBundleConfig {
  NullableList<ABBase> ABList;  // null when the graph holds none
  bool operator==(const AssetBundleConfig&) const = default;
};

// One entry of a configuration read by ReadAssetBundleConfigView: texts are views into the
// bytes read.
struct ABBaseView {
  std::string_view Path;
  std::uint32_t Crc = 0;
  std::string_view ABName;
  std::string_view AssetName;
  bool ABDependceNull = false;
  std::span<const std::string_view> ABDependce;
};

// The entries of a configuration, in list order, as views into the bytes it was read from
// (which must outlive it). Holds a few dozen bytes per entry.
class AssetBundleConfigView {
 public:
  struct Text {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  struct Entry {
    Text path, abName, assetName;
    std::uint32_t crc = 0;
    std::uint32_t firstDependce = 0;
    std::uint32_t dependceCount = 0;
    bool dependceNull = false;
  };

  AssetBundleConfigView(const std::uint8_t* base, bool listNull, std::vector<Entry> entries,
                        std::vector<std::string_view> dependces)
      : base_(base), listNull_(listNull), entries_(std::move(entries)), dependces_(std::move(dependces)) {}

  // The list itself is null (the configuration holds no list).
  [[nodiscard]] bool IsNull() const { return listNull_; }
  [[nodiscard]] std::size_t size() const { return entries_.size(); }
  [[nodiscard]] ABBaseView operator[](std::size_t i) const;

 private:
  [[nodiscard]] std::string_view View(Text text) const {
    return {reinterpret_cast<const char*>(base_) + text.offset, text.size};
  }

  const std::uint8_t* base_;
  bool listNull_;
  std::vector<Entry> entries_;
  std::vector<std::string_view> dependces_;
};

// Reads a root of class AssetBundleConfig holding a generic list of ABBase entries, members
// found by name, library names ignored. The records are bound as they stream by, so the
// memory it takes is a small multiple of the entries' count, not of the stream's objects.
// Objects that the configuration does not reach are checked as records only. The error
// starts with "not a bundle configuration: " and says what was wrong.
[[nodiscard]] Result<AssetBundleConfigView> ReadAssetBundleConfigView(std::span<const std::uint8_t> bytes);
// The same, copied into the data classes.
[[nodiscard]] Result<AssetBundleConfig> ReadAssetBundleConfig(std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<Bytes> WriteAssetBundleConfig(const AssetBundleConfig& config);

template <>
struct NrbfMapping<AssetBundleConfig> {
  static constexpr std::string_view kTypeName = "AssetBundleConfig";
  static Result<Bytes> Write(const AssetBundleConfig& c) { return WriteAssetBundleConfig(c); }
  static Result<AssetBundleConfig> Read(std::span<const std::uint8_t> bytes) { return ReadAssetBundleConfig(bytes); }
};

}  // namespace hotstart
