#pragma once
// The asset-bundle configuration that the build tool writes into the text asset
// "assetbundleconfig": for every asset in a bundle its path, key, bundle, name and the
// bundles it needs. Stored as an [MS-NRBF] graph whose root is an AssetBundleConfig of the
// library "Resource"; the reader finds the members by name.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/foundation/NullableList.h>
#include <hotstart/foundation/SerializeMapping.h>
#include <hotstart/platform/Bytes.h>
#include <hotstart/platform/Result.h>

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

// Reads a root of class AssetBundleConfig holding a generic list of ABBase entries, members
// found by name, library names ignored. The error starts with "not a bundle
// configuration: " and says what was wrong.
[[nodiscard]] Result<AssetBundleConfig> ReadAssetBundleConfig(std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<Bytes> WriteAssetBundleConfig(const AssetBundleConfig& config);

template <>
struct NrbfMapping<AssetBundleConfig> {
  static constexpr std::string_view kTypeName = "AssetBundleConfig";
  static Result<Bytes> Write(const AssetBundleConfig& c) { return WriteAssetBundleConfig(c); }
  static Result<AssetBundleConfig> Read(std::span<const std::uint8_t> bytes) { return ReadAssetBundleConfig(bytes); }
};

}  // namespace hotstart
