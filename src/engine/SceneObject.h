#pragma once
// A node of the scene: name, placement, children in order, components.
//
// Scene objects are made by the Engine (CreateObject, Instantiate, LoadScene) and owned by
// their parent, or by the engine's scene for roots. A template (a stored object tree, see
// ObjectData.h) is a SceneObject tree that no engine runs: its components get no steps.
// Destroy (Engine::Destroy) takes effect at the end of the frame, so walking the children
// by position sees every child that was there when the walk began.

#include <memory>
#include <string>
#include <string_view>
#include <typeindex>
#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Quaternion.h>
#include <hotstart/engine/Vector3.h>

namespace hotstart {

class Engine;

class SceneObject final : public Object {
 public:
  // Use Engine::CreateObject or MakeDetached; public only for std::make_shared.
  SceneObject(std::string name, Engine* engine);
  ~SceneObject() override;

  // A tree outside any scene (a template asset). Its components never get steps.
  [[nodiscard]] static std::shared_ptr<SceneObject> MakeDetached(std::string name);

  [[nodiscard]] Engine* GetEngine() const { return engine_; }
  [[nodiscard]] bool InScene() const { return engine_ != nullptr; }

  // --- hierarchy
  [[nodiscard]] SceneObject* Parent() const { return parent_; }
  [[nodiscard]] int ChildCount() const { return static_cast<int>(children_.size()); }
  // The child at `index`, or nullptr when out of range. Children destroyed this frame are still listed.
  [[nodiscard]] SceneObject* Child(int index) const;
  [[nodiscard]] int SiblingIndex() const;
  // Moves this object under `parent` (nullptr: to the scene root) as its last child. With
  // `keepWorldPlacement` the world position, rotation and scale stay (the scale as far as the
  // new parent's rotation and scale allow), otherwise the local ones do. Refused (logged)
  // across scenes/templates or onto its own subtree.
  void SetParent(SceneObject* parent, bool keepWorldPlacement = true);
  void SetAsLastSibling();
  // Path of child names below this object ("a/b/c"); sees inactive objects too.
  [[nodiscard]] SceneObject* FindChild(std::string_view path) const;
  // Path from the scene root, e.g. "Canvas/WndRoot".
  [[nodiscard]] std::string PathInScene() const;

  // --- activity
  [[nodiscard]] bool ActiveSelf() const { return activeSelf_; }
  // Active itself and every ancestor active (a template is never active in a hierarchy).
  [[nodiscard]] bool ActiveInHierarchy() const;
  // Deactivating stops every routine hosted on this subtree's components.
  void SetActive(bool active);

  // --- placement, relative to the parent: scaled first, then rotated, then moved
  Vector3 localPosition{};
  Quaternion localRotation{};
  Vector3 localScale{1, 1, 1};
  // World placement, composed through the parents. The world scale is the product of the
  // local scales (exact while no rotated parent scales unevenly).
  [[nodiscard]] Vector3 Position() const;
  [[nodiscard]] Quaternion Rotation() const;
  [[nodiscard]] Vector3 LossyScale() const;
  void SetPosition(Vector3 world);
  void SetRotation(Quaternion world);
  // A point of this object's own space in world space, and back. On the way back an axis
  // whose scale is 0 is not divided.
  [[nodiscard]] Vector3 TransformPoint(Vector3 local) const;
  [[nodiscard]] Vector3 InverseTransformPoint(Vector3 world) const;

  // Survives Engine::LoadScene (roots only; a child goes with its root).
  void KeepAcrossSceneLoads() { keepAcrossLoads_ = true; }
  [[nodiscard]] bool KeptAcrossSceneLoads() const { return keepAcrossLoads_; }

  // --- components, in the order they were added
  template <class T>
  T* AddComponent() {
    auto component = std::make_shared<T>();
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  // Adds a component made elsewhere (the registry); runs its steps as AddComponent does.
  Component* Attach(std::shared_ptr<Component> component);

  // First component of type T (or derived), live ones only; nullptr when none.
  template <class T>
  [[nodiscard]] T* GetComponent() const {
    for (const auto& c : components_)
      if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->IsDestroyPending()) return typed;
    return nullptr;
  }
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponents() const {
    std::vector<T*> out;
    for (const auto& c : components_)
      if (auto* typed = dynamic_cast<T*>(c.get()); typed && !c->IsDestroyPending()) out.push_back(typed);
    return out;
  }
  // Depth first, this object first; inactive objects only with `includeInactive`.
  template <class T>
  [[nodiscard]] T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !ActiveInHierarchy() && InScene()) return nullptr;
    if (T* own = GetComponent<T>()) return own;
    for (const auto& child : children_)
      if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
    return nullptr;
  }
  // Every live component of type T on this object and below it, depth first in pre-order
  // (an object's own components, then each child's subtree in order); inactive objects
  // only with `includeInactive`.
  template <class T>
  [[nodiscard]] std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const {
    std::vector<T*> out;
    for (SceneObject* node : SelfAndDescendants(includeInactive))
      for (T* component : node->GetComponents<T>()) out.push_back(component);
    return out;
  }
  // This object and every object below it in the same order; objects being destroyed are
  // left out with their subtrees.
  [[nodiscard]] std::vector<SceneObject*> SelfAndDescendants(bool includeInactive = false) const;
  [[nodiscard]] const std::vector<std::shared_ptr<Component>>& Components() const { return components_; }
  [[nodiscard]] int ComponentIndex(const Component* component) const;

 private:
  friend class Engine;
  friend class Component;
  friend class ObjectData;
  void AwakeSubtree();  // runs Awake/OnEnable for newly active components, depth first
  void DisableSubtree(bool stopRoutines);
  void MarkDestroyPendingTree();
  void MarkDestroyedTree();
  void DestroyStepsTree();  // OnDestroy of every awoken component, this object first
  std::shared_ptr<SceneObject> DetachFromParent();
  bool IsAncestorOf(const SceneObject* other) const;

  Engine* engine_;
  SceneObject* parent_ = nullptr;
  std::vector<std::shared_ptr<SceneObject>> children_;
  std::vector<std::shared_ptr<Component>> components_;
  bool activeSelf_ = true;
  bool keepAcrossLoads_ = false;
  bool sceneRoot_ = false;  // listed in the engine's roots
};

}  // namespace hotstart
