#pragma once
// A scripted component on a scene object. The engine runs its steps on the main thread:
//   Awake      once, when the component is made on an object that is active in the hierarchy,
//              or else when its object first becomes active;
//   OnEnable   after Awake and whenever it becomes enabled and active again;
//   Start      once, in the first frame phase before its first Update;
//   Update     every frame while enabled and its object is active in the hierarchy;
//   OnGUI      every frame after the routines while enabled and active (Gui.h);
//   OnDisable  when it stops being enabled-and-active (also before OnDestroy);
//   OnDestroy  when its destruction is applied (only if Awake ran).
// Routines and named calls run on a component as their host (see StartRoutine, Invoke).

#include <functional>
#include <string>
#include <string_view>

#include <hotstart/engine/Object.h>
#include <hotstart/engine/Routine.h>

namespace hotstart {

class Engine;
class FieldVisitor;
class SceneObject;

class Component : public Object {
 public:
  Component() = default;

  // The object this component is on; nullptr only before it is attached.
  [[nodiscard]] SceneObject* Owner() const { return owner_; }
  [[nodiscard]] Engine* GetEngine() const;

  [[nodiscard]] bool Enabled() const { return enabled_; }
  // Turns the per-frame step on or off. Running routines are not affected.
  void SetEnabled(bool enabled);
  [[nodiscard]] bool IsActiveAndEnabled() const;

  // Starts `routine` with this component as its host: it runs at once up to its first wait.
  // It stops for good when this component is destroyed or its object deactivated (not when the
  // component is disabled). On an inactive host: logs an error and starts nothing (the handle
  // reads as ended).
  RoutineHandle StartRoutine(Routine routine);
  void StopRoutine(const RoutineHandle& routine);
  void StopAllRoutines();

  // Named calls on game time: after `delay` seconds, and then every `rate` seconds for a
  // repeating one. Cancelled by name, or all at once; dropped when the component is destroyed.
  void Invoke(std::string name, std::function<void()> call, double delay);
  void InvokeRepeating(std::string name, std::function<void()> call, double delay, double rate);
  void CancelInvoke(std::string_view name);
  void CancelInvoke();
  [[nodiscard]] bool IsInvoking(std::string_view name) const;

  // The fields stored in templates and scene data (see ComponentRegistry). Derived classes
  // list theirs; the default stores nothing.
  virtual void BindFields(FieldVisitor& fields);

 protected:
  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

 private:
  friend class Engine;
  friend class SceneObject;
  SceneObject* owner_ = nullptr;
  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool enabledCalled_ = false;  // OnEnable ran without a matching OnDisable
};

}  // namespace hotstart
