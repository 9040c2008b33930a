/*
 * Sets up an engine on temporary folders with the objects a patch test needs, then lets the test
 * write resource files and run frames. The test writes the version, the packed list and the
 * bundles separately, so they can be made to disagree.
 */
#include "support/HotPatchScene.h"

#include <chrono>
#include <stdexcept>

#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/hotpatch/ABMD5.h>

namespace hotstart::test {
namespace {

// Adds nothing to Component; it gives AddComponent a concrete type.
class RoutineHost : public Component {};

}  // namespace

HotPatchScene::HotPatchScene(bool withVerInfo) : engine_(std::make_unique<Engine>()) {
  Application& app = engine_->App();
  app.persistentDataPath = Persistent().string();
  app.streamingAssetsPath = Streaming().string();
  app.dataPath = (dir_.Path() / "package").string();
  app.platform = RuntimePlatform::WindowsPlayer;
  std::filesystem::create_directories(Persistent());
  std::filesystem::create_directories(dir_.Path() / "Resources");
  engine_->Resources().SetFolder(dir_.Path() / "Resources");
  if (withVerInfo) {
    verInfo_ = engine_->CreateObject(VerInfo::kObjectName)->AddComponent<VerInfo>();
    verInfo_->hotResURL = "http://127.0.0.1:9";
    verInfo_->hotResDir = "/HotFix/";
  }
  host_ = engine_->CreateObject("HotFixUI")->AddComponent<RoutineHost>();
}

// The engine goes first, while the manager and the temporary folder still exist.
HotPatchScene::~HotPatchScene() { engine_.reset(); }

HotPatchManager& HotPatchScene::Manager() {
  if (!manager_) manager_ = std::make_unique<HotPatchManager>();
  return *manager_;
}

void HotPatchScene::WriteVersion(std::string_view text) const { dir_.Write("Resources/Version.txt", text); }

void HotPatchScene::WritePackedList(const std::vector<PackedBundle>& bundles) const {
  ABMD5 list;
  // An explicit md5 is listed as it stands, so a test can list a checksum that doesn't match the
  // content.
  for (const auto& b : bundles)
    list.ABMD5List.push_back({b.name, b.md5.empty() ? Md5Text(b.content) : b.md5, b.sizeKb});
  Result<Bytes> bytes = WriteABMD5(list);
  if (!bytes) throw std::runtime_error(bytes.Error());
  // Built from a byte range, so zero bytes inside the data are kept.
  dir_.Write("Resources/ABMD5.bytes", std::string(bytes->begin(), bytes->end()));
}

void HotPatchScene::WritePackedFiles(const std::vector<PackedBundle>& bundles) const {
  for (const auto& b : bundles) {
    // A name such as "main.scene" lands in "AbScene/main.scene"; the text may occur anywhere in
    // the name.
    std::string sub = b.name.find(".scene") != std::string::npos ? "AbScene/" : "";
    dir_.Write("StreamingAssets/AssetBundle/" + sub + b.name, b.content);
  }
}

bool HotPatchScene::RunUntil(const std::function<bool()>& done, double seconds) {
  return engine_->RunUntil(done, seconds);
}

void HotPatchScene::RunFor(double seconds) {
  // The predicate ends the run at this time; the limit passed below is five seconds longer, so it
  // doesn't cut in first.
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  (void)engine_->RunUntil([end] { return std::chrono::steady_clock::now() >= end; }, seconds + 5);
}

}  // namespace hotstart::test
