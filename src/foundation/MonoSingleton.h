#pragma once
// A scene component class with one registered instance: the first component of class T
// whose registration step (Awake) ran, for as long as it is alive. A second component stays
// unregistered, enabled and alive; once the registered one is destroyed, the next one to
// register takes its place. Nothing here keeps the object across scene loads.
//
// As with Singleton, the registration's storage is defined in SingletonStorage.h and
// instantiated once, by the source file owning T (`template class MonoSingleton<T>;`).

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

template <class T>
class MonoSingleton : public Component {
 public:
  // The registered component; nullptr before any registered, and after it was destroyed.
  [[nodiscard]] static T* Instance();

 protected:
  // The registration step. A derived class that overrides it calls this first.
  void Awake() override;

 private:
  static Handle<T> instance_;
};

}  // namespace hotstart
