#include "support/UIScene.h"

#include <filesystem>

#include <hotstart/platform/Canvas.h>
#include <hotstart/platform/HeadlessView.h>
#include <hotstart/ui/UIManager.h>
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
}

UIScene::~UIScene() { UIManager::Instance().CloseAllWnd(); }

void UIScene::WriteTemplate(std::string_view name, const nlohmann::json& tree) {
  const auto path = BundleScene::Root() / "Resources" / (std::string(name) + ".json");
  std::filesystem::create_directories(path.parent_path());
  WriteFile(path, tree.dump());
}

nlohmann::json UIScene::WindowTree(const std::string& name, const std::string& title) {
  return {{"name", name},
          {"children",
           {{{"name", "Title"}, {"components", {{{"type", "Text"}, {"fields", {{"text", title}}}}}}},
            {{"name", "Close"},
             {"components", {{{"type", "Button"}}}},
             {"children", {{{"name", "Label"}, {"components", {{{"type", "Text"}, {"fields", {{"text", "X"}}}}}}}}}}}}};
}

std::string UIScene::Render() const { return HeadlessView::Render(UIManager::Instance().View()); }

Result<Component*> UIScene::Click(std::string_view path) { return HeadlessView::Click(GetEngine(), path); }

}  // namespace hotstart::test
