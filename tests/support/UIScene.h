#pragma once
// A scene for window-framework tests: a bundle scene (see BundleScene.h) with the UI of the
// first scene, "Canvas" with "Canvas/WndRoot", "Canvas/UICamera" and "Canvas/EventSystem",
// handed to UIManager::Init. Window templates are written into the built-in resource folder;
// the shipped dialog template is there too. Closing the scene closes every window.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <hotstart/platform/Camera.h>
#include <hotstart/platform/EventSystem.h>
#include <hotstart/platform/Result.h>
#include <hotstart/platform/SceneObject.h>
#include "support/BundleScene.h"

namespace hotstart::test {

class UIScene {
 public:
  UIScene();
  ~UIScene();
  UIScene(const UIScene&) = delete;
  UIScene& operator=(const UIScene&) = delete;

  [[nodiscard]] Engine& GetEngine() { return bundles.GetEngine(); }
  [[nodiscard]] SceneObject* Canvas() const { return canvas_; }
  [[nodiscard]] SceneObject* WndRoot() const { return wndRoot_; }
  [[nodiscard]] Camera* UICamera() const { return camera_; }
  [[nodiscard]] EventSystem* Events() const { return events_; }

  // Writes the built-in template `name` (name.json; a name may hold folders).
  static void WriteTemplate(std::string_view name, const nlohmann::json& tree);
  // A window template: root `name` with a text "Title" and a button "Close" labelled "X".
  [[nodiscard]] static nlohmann::json WindowTree(const std::string& name, const std::string& title);

  // What UIManager's roots show, rendered (HeadlessView::Render).
  [[nodiscard]] std::string Render() const;
  Result<Component*> Click(std::string_view path);

  BundleScene bundles;

 private:
  SceneObject* canvas_ = nullptr;
  SceneObject* wndRoot_ = nullptr;
  Camera* camera_ = nullptr;
  EventSystem* events_ = nullptr;
};

}  // namespace hotstart::test
