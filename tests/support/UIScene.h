#pragma once
// A scene for window-framework tests: a bundle scene (see BundleScene.h) with the UI of the
// first scene, "Canvas" with "Canvas/WndRoot", "Canvas/UICamera" and "Canvas/EventSystem",
// handed to UIManager::Init, and ObjectManager initialised with the roots "RecyclePool" and
// "SceneRoot". Window templates are written into the built-in resource folder (the shipped
// dialog template is there too) or into a bundle under a template folder of this scene's own,
// so that no cached template of an earlier scene answers. Closing the scene closes every window.

#include <initializer_list>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include <hotstart/core/Result.h>
#include <hotstart/engine/Camera.h>
#include <hotstart/engine/EventSystem.h>
#include <hotstart/engine/SceneObject.h>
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
  // The template folder of this scene ("Assets/GameData/UI<n>/"), set with SetUIPrefabPath.
  [[nodiscard]] const std::string& Folder() const { return folder_; }
  // A bundle of window templates (WindowTree) at `folder` + name + ".prefab" in the bundle
  // configuration, which is loaded anew.
  void WriteWindowBundle(std::initializer_list<std::string> names);
  void WriteWindowBundle(const std::string& folder, std::initializer_list<std::string> names);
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
  std::string folder_;
};

}  // namespace hotstart::test
