#pragma once
// A scene for hot-patch tests: an engine on the real clock whose application folders lie in a
// fresh temporary folder, the settings object "VerInfo", a host component for the routines,
// and writers for the built-in resources ("Version", "ABMD5") and the packed bundles.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/VerInfo.h>
#include "support/PatchDocument.h"
#include "support/TempDir.h"

namespace hotstart::test {

// One packed bundle: its name, content, and the size recorded in the packed MD5 list.
struct PackedBundle {
  std::string name;
  std::string content;
  float sizeKb = 1;
  std::string md5;  // as listed; the content's MD5 text when empty
};

class HotPatchScene {
 public:
  // `withVerInfo` false leaves the scene without the settings object.
  explicit HotPatchScene(bool withVerInfo = true);
  ~HotPatchScene();

  [[nodiscard]] std::filesystem::path Persistent() const { return dir_.Path() / "persistent"; }
  [[nodiscard]] std::filesystem::path Streaming() const { return dir_.Path() / "StreamingAssets"; }
  [[nodiscard]] std::filesystem::path Root() const { return dir_.Path(); }
  [[nodiscard]] Engine& GetEngine() { return *engine_; }
  [[nodiscard]] Component* Host() const { return host_; }
  [[nodiscard]] VerInfo* Settings() const { return verInfo_; }

  // The manager, made on first use after the scene exists; lives longer than the engine.
  HotPatchManager& Manager();

  void WriteVersion(std::string_view text) const;
  // The packed MD5 list resource "ABMD5" for these records (MD5 of each content).
  void WritePackedList(const std::vector<PackedBundle>& bundles) const;
  // The bundles into the packed folder (scene bundles into its "AbScene/" sub-folder).
  void WritePackedFiles(const std::vector<PackedBundle>& bundles) const;

  // Runs frames until `done()` or `seconds` of real time; true when done.
  bool RunUntil(const std::function<bool()>& done, double seconds = 20);
  // Runs frames for about `seconds` of real time.
  void RunFor(double seconds);

 private:
  TempDir dir_;
  std::unique_ptr<HotPatchManager> manager_;  // destroyed after the engine
  std::unique_ptr<Engine> engine_;
  VerInfo* verInfo_ = nullptr;
  Component* host_ = nullptr;
};

}  // namespace hotstart::test
