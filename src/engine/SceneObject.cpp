/*
 * Keeps a tree of named nodes, with shared pointers down to children and components and raw
 * pointers back up. Activity and world placement are not stored but computed through the parent
 * chain on request. A change of parent or active flag compares ActiveInHierarchy before and after,
 * and runs AwakeSubtree or DisableSubtree only when the result flipped. Those walks call component
 * steps through the engine, and since a step may alter the tree, they iterate over copied lists.
 * In destruction, DestroyStepsTree has to run before MarkDestroyedTree, whose flag suppresses
 * OnDestroy.
 */
#include <hotstart/engine/SceneObject.h>

#include <algorithm>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>

namespace hotstart {
namespace {

// Component-wise division that leaves a value over a zero divisor as it is.
Vector3 SafeDivide(Vector3 value, Vector3 by) {
  auto div = [](float v, float d) { return d == 0 ? v : v / d; };
  return {div(value.x, by.x), div(value.y, by.y), div(value.z, by.z)};
}

}  // namespace

SceneObject::SceneObject(std::string name, Engine* engine) : Object(std::move(name)), engine_(engine) {}

SceneObject::~SceneObject() {
  // Other holders may still share a child or component, so the raw back pointers are cleared
  // before this object's memory goes.
  for (auto& child : children_) child->parent_ = nullptr;
  for (auto& component : components_) component->owner_ = nullptr;
}

std::shared_ptr<SceneObject> SceneObject::MakeDetached(std::string name) {
  return std::make_shared<SceneObject>(std::move(name), nullptr);
}

SceneObject* SceneObject::Child(int index) const {
  if (index < 0 || index >= ChildCount()) return nullptr;
  return children_[static_cast<size_t>(index)].get();
}

int SceneObject::SiblingIndex() const {
  const auto& siblings = parent_ ? parent_->children_ : (engine_ && sceneRoot_ ? engine_->roots_ : children_);
  // A detached top node is in no sibling list and reports 0; the children_ chosen above is then
  // never searched.
  if (!parent_ && !sceneRoot_) return 0;
  for (size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == this) return static_cast<int>(i);
  return 0;
}

bool SceneObject::IsAncestorOf(const SceneObject* other) const {
  // Starts at `other` itself, so an object counts as its own ancestor and SetParent refuses to put
  // it under itself.
  for (const SceneObject* p = other; p; p = p->parent_)
    if (p == this) return true;
  return false;
}

std::shared_ptr<SceneObject> SceneObject::DetachFromParent() {
  auto& siblings = parent_ ? parent_->children_ : engine_->roots_;
  std::shared_ptr<SceneObject> self;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& s) { return s.get() == this; });
  if (it != siblings.end()) {
    // Copied before the erase because the list may hold the last owning pointer; the caller must
    // hold the result to keep this object alive.
    self = *it;
    siblings.erase(it);
  }
  parent_ = nullptr;
  sceneRoot_ = false;
  return self;
}

void SceneObject::SetParent(SceneObject* parent, bool keepWorldPlacement) {
  // Under an unchanged parent only the sibling order changes. The sceneRoot_ test lets a
  // parentless object that is not yet a root go on and be added as one.
  if (parent == parent_ && (parent || sceneRoot_)) {
    SetAsLastSibling();
    return;
  }
  if (!engine_ || (parent && parent->engine_ != engine_) || (parent && IsAncestorOf(parent))) {
    Log::Error("cannot move '" + Name() + "' under '" + (parent ? parent->Name() : std::string("the scene root")) +
               "'");
    return;
  }
  // These are computed through the old parent chain, so they must be read before the detach.
  const Vector3 worldPosition = Position();
  const Quaternion worldRotation = Rotation();
  const Vector3 worldScale = LossyScale();
  const bool wasActive = ActiveInHierarchy();
  std::shared_ptr<SceneObject> self = DetachFromParent();
  // Nothing comes back when the object was in no list, so ownership is taken from the object
  // itself.
  if (!self) self = std::static_pointer_cast<SceneObject>(shared_from_this());
  if (parent) {
    parent_ = parent;
    parent->children_.push_back(std::move(self));
  } else {
    engine_->AddRoot(std::move(self));
  }
  if (keepWorldPlacement) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    const Vector3 parentScale = parent_ ? parent_->LossyScale() : Vector3{1, 1, 1};
    // World scale 6 under a parent of scale 2 gives a local scale of 3; on an axis where the
    // parent's scale is 0, the world value is taken over.
    localScale = SafeDivide(worldScale, parentScale);
  }
  // Checked after linking and placement, so the steps run below already see the new parent and
  // position.
  const bool nowActive = ActiveInHierarchy();
  if (!wasActive && nowActive) AwakeSubtree();
  if (wasActive && !nowActive) DisableSubtree(true);
}

void SceneObject::SetAsLastSibling() {
  if (!parent_ && !sceneRoot_) return;
  auto& siblings = parent_ ? parent_->children_ : engine_->roots_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [this](const auto& s) { return s.get() == this; });
  // Moves only this entry: with A in [A, B, C] the result is [B, C, A], and the others keep their
  // order.
  if (it != siblings.end()) std::rotate(it, it + 1, siblings.end());
}

SceneObject* SceneObject::FindChild(std::string_view path) const {
  const SceneObject* current = this;
  while (!path.empty() && current) {
    const size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    // Empty segments are skipped, so "a//b" equals "a/b", and an empty path returns this object.
    // The first child with a matching name is taken at each level, with no return to a later
    // namesake.
    if (segment.empty()) continue;
    const SceneObject* next = nullptr;
    for (const auto& child : current->children_)
      if (!child->IsDestroyed() && child->Name() == segment) {
        next = child.get();
        break;
      }
    current = next;
  }
  return const_cast<SceneObject*>(current);
}

std::string SceneObject::PathInScene() const {
  std::string path = Name();
  for (const SceneObject* p = parent_; p; p = p->parent_) path = p->Name() + "/" + path;
  return path;
}

bool SceneObject::ActiveInHierarchy() const {
  const SceneObject* p = this;
  for (; p->parent_; p = p->parent_)
    if (!p->activeSelf_) return false;
  // `p` is now the top of the tree, which must also be a listed root of an engine; a detached tree
  // fails here.
  return p->activeSelf_ && p->sceneRoot_ && p->engine_ != nullptr;
}

void SceneObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  // Must be read before the flag changes. Below an inactive ancestor both readings are false, so
  // only the flag is stored and no step runs.
  const bool wasActive = ActiveInHierarchy();
  activeSelf_ = active;
  const bool nowActive = ActiveInHierarchy();
  if (!wasActive && nowActive) AwakeSubtree();
  if (wasActive && !nowActive) DisableSubtree(true);
}

Vector3 SceneObject::Position() const { return parent_ ? parent_->TransformPoint(localPosition) : localPosition; }

Quaternion SceneObject::Rotation() const { return parent_ ? parent_->Rotation() * localRotation : localRotation; }

Vector3 SceneObject::LossyScale() const { return parent_ ? parent_->LossyScale() * localScale : localScale; }

Vector3 SceneObject::TransformPoint(Vector3 local) const {
  const Vector3 inParent = localPosition + localRotation * (localScale * local);
  return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 SceneObject::InverseTransformPoint(Vector3 world) const {
  const Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  // Undoes TransformPoint in reverse order: move, rotation, scale. With position 1, scale 2 and no
  // rotation, local 3 maps to 7, and (7 - 1) / 2 gives 3 again.
  return SafeDivide(Inverse(localRotation) * (inParent - localPosition), localScale);
}

void SceneObject::SetPosition(Vector3 world) {
  localPosition = parent_ ? parent_->InverseTransformPoint(world) : world;
}

void SceneObject::SetRotation(Quaternion world) {
  // Cancels the parent's share from the left: for a world turn of 120 degrees under a parent
  // turned 90 about the same axis, 30 remain.
  localRotation = parent_ ? Inverse(parent_->Rotation()) * world : world;
}

std::vector<SceneObject*> SceneObject::SelfAndDescendants(bool includeInactive) const {
  std::vector<SceneObject*> out;
  if (IsDestroyPending() || (!includeInactive && InScene() && !ActiveInHierarchy())) return out;
  std::vector<const SceneObject*> stack{this};
  while (!stack.empty()) {
    const SceneObject* node = stack.back();
    stack.pop_back();
    out.push_back(const_cast<SceneObject*>(node));
    // Pushed in reverse so that the first child is popped first, which yields pre-order. A child's
    // own active flag is enough here, as its ancestors have already passed.
    for (auto it = node->children_.rbegin(); it != node->children_.rend(); ++it) {
      const SceneObject* child = it->get();
      if (child->IsDestroyPending() || (!includeInactive && InScene() && !child->activeSelf_)) continue;
      stack.push_back(child);
    }
  }
  return out;
}

Component* SceneObject::Attach(std::shared_ptr<Component> component) {
  Component* raw = component.get();
  raw->owner_ = this;
  components_.push_back(std::move(component));
  if (engine_) {
    engine_->Register(*raw);
    // Covers the whole subtree, but the per-component flags keep steps that have already run from
    // running again.
    if (ActiveInHierarchy()) AwakeSubtree();
  }
  return raw;
}

int SceneObject::ComponentIndex(const Component* component) const {
  for (size_t i = 0; i < components_.size(); ++i)
    if (components_[i].get() == component) return static_cast<int>(i);
  return -1;
}

void SceneObject::AwakeSubtree() {
  auto keep = shared_from_this();  // a step may destroy or move this object
  const auto components = components_;
  for (const auto& component : components) {
    if (component->IsDestroyPending() || !ActiveInHierarchy()) continue;
    if (!component->awoken_) {
      // Set before the call, so a nested walk started from inside Awake cannot call it a second
      // time. It is not reset on disabling, unlike enabledCalled_, so reactivation repeats
      // OnEnable but not Awake.
      component->awoken_ = true;
      engine_->Call(*component, "Awake", [&] { component->Awake(); });
    }
    // Activity is tested again because Awake may have deactivated or destroyed the object.
    if (component->enabled_ && !component->enabledCalled_ && ActiveInHierarchy() && !component->IsDestroyPending()) {
      component->enabledCalled_ = true;
      engine_->Call(*component, "OnEnable", [&] { component->OnEnable(); });
    }
  }
  const auto children = children_;
  for (const auto& child : children)
    if (child->parent_ == this && child->activeSelf_ && ActiveInHierarchy() && !child->IsDestroyPending())
      child->AwakeSubtree();
}

void SceneObject::DisableSubtree(bool stopRoutines) {
  auto keep = shared_from_this();
  const auto components = components_;
  for (const auto& component : components) {
    // Pairs OnDisable with an earlier OnEnable; a component that was never enabled gets neither.
    if (component->enabledCalled_) {
      component->enabledCalled_ = false;
      engine_->Call(*component, "OnDisable", [&] { component->OnDisable(); });
    }
    if (stopRoutines) engine_->StopRoutinesOf(*component);
  }
  const auto children = children_;
  // A child switched off by itself was already inactive before this change, so its subtree is left
  // out.
  for (const auto& child : children)
    if (child->activeSelf_) child->DisableSubtree(stopRoutines);
}

}  // namespace hotstart

namespace hotstart {

void SceneObject::MarkDestroyPendingTree() {
  destroyPending_ = true;
  for (auto& component : components_) component->destroyPending_ = true;
  for (auto& child : children_) child->MarkDestroyPendingTree();
}

void SceneObject::MarkDestroyedTree() {
  // Sets the pending flag too, since lookups such as GetComponent test only that one.
  destroyPending_ = true;
  destroyed_ = true;
  for (auto& component : components_) component->destroyPending_ = component->destroyed_ = true;
  for (auto& child : children_) child->MarkDestroyedTree();
}

void SceneObject::DestroyStepsTree() {
  const auto components = components_;
  for (const auto& component : components) {
    if (!engine_) break;
    engine_->StopRoutinesOf(*component);
    component->CancelInvoke();
    // A component that never awoke gets no OnDestroy, though its routines and invokes are still
    // cancelled above.
    if (component->awoken_ && !component->destroyed_)
      engine_->Call(*component, "OnDestroy", [&] { component->OnDestroy(); });
  }
  const auto children = children_;
  for (const auto& child : children) child->DestroyStepsTree();
}

}  // namespace hotstart
