/*
 * Sets up UIManager and ObjectManager for one test scene and feeds them window templates, loose or
 * bundled. The constructor takes its engine from `bundles`, a member and therefore built before
 * the constructor's body runs. Static counters keep template folders and bundle names apart
 * between scenes of one process. Render and Click then hand over to HeadlessView.
 */
#include "support/UIScene.h"

#include <filesystem>
#include <stdexcept>

#include <hotstart/foundation/Crc32.h>

#include <hotstart/engine/Canvas.h>
#include <hotstart/engine/HeadlessView.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/ui/UIManager.h>
#include <hotstart/ui/UIView.h>
#include "support/TempDir.h"

namespace hotstart::test {

UIScene::UIScene() {
  Engine& engine = GetEngine();
  canvas_ = engine.CreateObject("Canvas");
  canvas_->AddComponent<hotstart::Canvas>();
  canvas_->AddComponent<CanvasScaler>();
  wndRoot_ = engine.CreateObject("WndRoot", canvas_);
  camera_ = engine.CreateObject("UICamera", canvas_)->AddComponent<Camera>();
  events_ = engine.CreateObject("EventSystem", canvas_)->AddComponent<EventSystem>();
  std::filesystem::copy_file(std::filesystem::path(HOTSTART_SOURCE_DIR) / "src/launcher/Resources/CommonConfirm.json",
                             BundleScene::Root() / "Resources/CommonConfirm.json",
                             std::filesystem::copy_options::overwrite_existing);
  UIManager::Instance().Init(canvas_, wndRoot_, camera_, events_);
  // Counts over all scenes of the process: the first gets "Assets/GameData/UI1/", the second
  // "Assets/GameData/UI2/".
  static int serial = 0;
  folder_ = "Assets/GameData/UI" + std::to_string(++serial) + "/";
  UIManager::Instance().SetUIPrefabPath(folder_);
  ObjectManager::Instance().Init(engine.CreateObject("RecyclePool"), engine.CreateObject("SceneRoot"));
}

void UIScene::WriteWindowBundle(std::initializer_list<std::string> names) { WriteWindowBundle(folder_, names); }

void UIScene::WriteWindowBundle(const std::string& folder, std::initializer_list<std::string> names) {
  static int serial = 0;  // a bundle once loaded stays loaded under its name
  const std::string bundle = "windows" + std::to_string(++serial);
  AssetBundleConfig config;
  AssetBundleWriter writer;
  for (const std::string& name : names) {
    const std::string path = folder + name + ".prefab";
    config.ABList.push_back({path, Crc32::GetCrc32(path), bundle, name + ".prefab", {}});
    // The asset name must equal the one in the configuration entry above: "Shop.prefab" for the
    // window "Shop".
    if (!writer.AddTemplate(name + ".prefab", WindowTree(name, name + " title")))
      throw std::runtime_error("cannot add " + name);
  }
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / "assetbundleconfig", BundleScene::ConfigBundle(config));
  BundleScene::WriteEncrypted(BundleScene::CopyFolder() / bundle, writer.Finish());
  // `config` started empty, so the configuration lists only this call's windows. Loading comes
  // last, to read the file just written.
  if (!AssetBundleManager::Instance().LoadAssetBundleConfig(true)) throw std::runtime_error("no configuration");
}

// `bundles` is destroyed after this body, so the engine it gives out is still there while the
// windows close.
UIScene::~UIScene() { UIManager::Instance().CloseAllWnd(); }

void UIScene::WriteTemplate(std::string_view name, const nlohmann::json& tree) {
  const auto path = BundleScene::Root() / "Resources" / (std::string(name) + ".json");
  // A name such as "Dialogs/Ask" needs the folder Resources/Dialogs before its file can be
  // written.
  std::filesystem::create_directories(path.parent_path());
  WriteFile(path, tree.dump());
}

// In these braces a list made up of pairs that start with a string becomes an object, and other
// lists become arrays; hence the extra brace level around a single child or component.
nlohmann::json UIScene::WindowTree(const std::string& name, const std::string& title) {
  return {{"name", name},
          {"children",
           {{{"name", "Title"}, {"components", {{{"type", "Text"}, {"fields", {{"text", title}}}}}}},
            {{"name", "Close"},
             {"components", {{{"type", "Button"}}}},
             {"children", {{{"name", "Label"}, {"components", {{{"type", "Text"}, {"fields", {{"text", "X"}}}}}}}}}}}}};
}

std::string UIScene::Render() const { return HeadlessView::Render(UIView(UIManager::Instance())); }

Result<Component*> UIScene::Click(std::string_view path) { return HeadlessView::Click(GetEngine(), path); }

}  // namespace hotstart::test
