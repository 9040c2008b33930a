/*
 * Sets up an engine on emptied folders, with a settings object and a host component, and writes
 * encrypted bundles for tests to load. The constructor clears and recreates the folders, points
 * the application at them, and only then renews the hot-patch manager, which depends on those
 * paths and settings. The static helpers build configuration entries and bundle files and throw
 * when encryption or writing a graph fails.
 */
#include "support/BundleScene.h"

#include <stdexcept>

#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "support/ProcessState.h"
#include "support/TempDir.h"

namespace hotstart::test {
namespace {

// Adds nothing to Component; it only gives AddComponent a concrete type to create.
class BundleHost : public Component {};

}  // namespace

std::filesystem::path BundleScene::Root() {
  // Created on the first call and shared by later ones, so scenes reuse the same paths and only
  // one may be in use at a time.
  static const TempDir dir;
  return dir.Path();
}

BundleScene::BundleScene(std::shared_ptr<Clock> clock) : engine_(std::make_unique<Engine>(std::move(clock))) {
  namespace fs = std::filesystem;
  // Leftovers must go before the folders are made again, or one scene could load bundles written
  // by the one before it. A folder that does not exist yet is no error here.
  for (const auto& folder : {Root() / "persistent", Root() / "StreamingAssets", Root() / "Resources"})
    fs::remove_all(folder);
  for (const auto& folder : {CopyFolder(), DownloadFolder(), PackedFolder(), Root() / "Resources"})
    fs::create_directories(folder);
  Application& app = engine_->App();
  app.persistentDataPath = (Root() / "persistent").string();
  app.streamingAssetsPath = (Root() / "StreamingAssets").string();
  app.dataPath = (Root() / "package").string();
  app.platform = RuntimePlatform::WindowsPlayer;
  engine_->Resources().SetFolder(Root() / "Resources");
  verInfo_ = engine_->CreateObject(VerInfo::kObjectName)->AddComponent<VerInfo>();
  // A loopback host, so requests stay on this machine.
  verInfo_->hotResURL = "http://127.0.0.1:9";
  verInfo_->hotResDir = "/HotFix/";
  host_ = engine_->CreateObject("HotFixUI")->AddComponent<BundleHost>();
  // Made anew here, as a new process makes it with these folders and settings (its
  // construction stays out of the tests' logs).
  Renew<HotPatchManager>();
}

BundleScene::~BundleScene() { engine_.reset(); }

void BundleScene::WriteEncrypted(const std::filesystem::path& path, const Bytes& bundle) {
  auto cipher = AES::AESEncrypt(bundle, CryptoSettings::BundlePassPhrase());
  if (!cipher) throw std::runtime_error(cipher.Error());
  // The tag goes first, in plain form, followed by the cipher bytes.
  std::string file(AES::kTag);
  file.append(cipher->begin(), cipher->end());
  std::filesystem::create_directories(path.parent_path());
  WriteFile(path, file);
}

Bytes BundleScene::ConfigBundle(const AssetBundleConfig& config) {
  auto graph = WriteAssetBundleConfig(config);
  if (!graph) throw std::runtime_error(graph.Error());
  AssetBundleWriter writer;
  if (!writer.AddText("assetbundleconfig.bytes", graph.Value()))
    throw std::runtime_error("cannot add the configuration");
  return writer.Finish();
}

void BundleScene::AddEntry(AssetBundleConfig& config, std::string assetName, std::string abName,
                           std::vector<std::string> dependencies) {
  std::string path = "Assets/GameData/" + assetName;
  // The key is computed before the path is moved into the entry; the line below leaves `path`
  // unspecified.
  const std::uint32_t crc = Crc32::GetCrc32(path);
  config.ABList.push_back({std::move(path), crc, std::move(abName), std::move(assetName), std::move(dependencies)});
}

}  // namespace hotstart::test
