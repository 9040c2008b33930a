#pragma once
// A scene for bundle-manager tests: an engine whose persistent, packed and built-in
// resource folders are the same for the whole test program and are emptied for each scene,
// the settings object "VerInfo", a routine host, the hot-patch manager made anew for them,
// and writers for encrypted bundles.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include <hotstart/core/Bytes.h>
#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/resources/AssetBundleConfig.h>

namespace hotstart::test {

class BundleScene {
 public:
  // The engine runs on `clock` (a ManualClock drives time-budget tests).
  explicit BundleScene(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
  ~BundleScene();
  BundleScene(const BundleScene&) = delete;
  BundleScene& operator=(const BundleScene&) = delete;

  [[nodiscard]] Engine& GetEngine() { return *engine_; }
  [[nodiscard]] VerInfo* Settings() const { return verInfo_; }
  [[nodiscard]] Component* Host() const { return host_; }
  [[nodiscard]] static std::filesystem::path Root();
  [[nodiscard]] static std::filesystem::path CopyFolder() { return Root() / "persistent/Origin"; }
  [[nodiscard]] static std::filesystem::path DownloadFolder() { return Root() / "persistent/DownLoad"; }
  [[nodiscard]] static std::filesystem::path PackedFolder() { return Root() / "StreamingAssets/AssetBundle"; }

  // Writes `bundle` at `path` as an "AESEncrypt" container under the bundle pass phrase.
  static void WriteEncrypted(const std::filesystem::path& path, const Bytes& bundle);
  // A bundle whose text asset "assetbundleconfig.bytes" holds `config`.
  [[nodiscard]] static Bytes ConfigBundle(const AssetBundleConfig& config);
  // An entry of `config` for the asset `assetName` (key: the CRC of its path).
  static void AddEntry(AssetBundleConfig& config, std::string assetName, std::string abName,
                       std::vector<std::string> dependencies = {});

 private:
  std::unique_ptr<Engine> engine_;
  VerInfo* verInfo_ = nullptr;
  Component* host_ = nullptr;
};

}  // namespace hotstart::test
