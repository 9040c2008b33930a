#pragma once
// Base of everything the engine owns: scene objects, components and loaded assets.
//
// Every Object is owned through a std::shared_ptr by exactly one owner (the engine's scene,
// a parent object, a bundle). Code that keeps a reference keeps a Handle, never a raw
// pointer: a Handle counts as absent once its object is destroyed, even while something
// still holds the memory.

#include <cassert>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace hotstart {

class Object : public std::enable_shared_from_this<Object> {
 public:
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  // Unique among live objects; still readable while the object is being destroyed.
  [[nodiscard]] int InstanceId() const { return instanceId_; }
  [[nodiscard]] const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  // True once destruction has been applied (see Engine::Destroy). A destroyed object fails
  // every Handle's liveness test.
  [[nodiscard]] bool IsDestroyed() const { return destroyed_; }
  // True from the Destroy request until it is applied.
  [[nodiscard]] bool IsDestroyPending() const { return destroyPending_ || destroyed_; }

  // For owners that end an object's life themselves (a bundle unloading its assets).
  void MarkDestroyed() { destroyed_ = true; }

 protected:
  explicit Object(std::string name = {});

 private:
  friend class Engine;
  friend class SceneObject;
  int instanceId_;
  std::string name_;
  bool destroyed_ = false;
  bool destroyPending_ = false;
};

// A weak, typed reference to an Object. Empty, expired and destroyed all read as absent.
// Copy freely; it never keeps the object alive.
template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(std::nullptr_t) {}  // NOLINT: reads like a null pointer
  Handle(T* object) {        // NOLINT: objects are always owned by a shared_ptr
    if (object) {
      weak_ = object->weak_from_this();
      raw_ = object;
    }
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Handle(const std::shared_ptr<U>& object)
      : Handle(static_cast<T*>(object.get())) {}  // NOLINT
  template <class U>
  requires std::is_convertible_v<U*, T*> Handle(const Handle<U>& other)
      : weak_(other.weak_), raw_(other.raw_) {}  // NOLINT

  // The object while it is alive, else nullptr.
  [[nodiscard]] T* Get() const {
    if (!raw_ || weak_.expired()) return nullptr;
    return static_cast<const Object*>(raw_)->IsDestroyed() ? nullptr : raw_;
  }
  [[nodiscard]] explicit operator bool() const { return Get() != nullptr; }
  T* operator->() const {
    T* p = Get();
    assert(p && "dereferencing an absent handle");
    return p;
  }
  T& operator*() const { return *operator->(); }

  // Identity of the referenced object, alive or not.
  [[nodiscard]] const void* Identity() const { return raw_; }
  // Same object (two absent handles of destroyed objects still compare by identity).
  template <class U>
  bool operator==(const Handle<U>& other) const {
    return static_cast<const void*>(raw_) == static_cast<const void*>(other.raw_);
  }
  bool operator==(std::nullptr_t) const { return Get() == nullptr; }

  void Reset() {
    weak_.reset();
    raw_ = nullptr;
  }

 private:
  template <class U>
  friend class Handle;
  template <class To, class From>
  friend Handle<To> HandleCast(const Handle<From>& from);
  std::weak_ptr<const Object> weak_;
  T* raw_ = nullptr;
};

// Dynamic cast of a handle; absent when the object is absent or of another type.
template <class To, class From>
[[nodiscard]] Handle<To> HandleCast(const Handle<From>& from) {
  return Handle<To>(dynamic_cast<To*>(from.Get()));
}

}  // namespace hotstart
