#pragma once
// The engine stand-in: the scene, the frame loop, routines and named calls, clocks, the
// application and its built-in resources and I/O.
//
// One frame, in order:
//   1. poll I/O (completions run their callbacks; waiting routines resume at once);
//   2. first-frame steps (Start) of components that have not had one;
//   3. per-frame steps (Update) of enabled components on active objects;
//   4. routines: those waiting a frame or seconds whose time has come, and named calls;
//   5. while the frame has time left (Run, RunFrameFor) and I/O is in flight: wait for I/O,
//      resume what completed, so a chain of short requests does not cost a frame each;
//   6. immediate-mode drawing (OnGUI) of enabled components on active objects (Gui.h);
//   7. deferred destroys, then the quit request.
// Engine::Current() is the engine most recently made and still alive; the managers reach the
// scene through it, and its I/O loop is the current one (IoSource.h). Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <hotstart/core/Result.h>
#include <hotstart/engine/Application.h>
#include <hotstart/engine/Clock.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/Routine.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {

class BuiltinResources;
class EngineIoLoop;
class GuiPass;
class HttpClient;
class IoSource;
class PingClient;

class Engine {
 public:
  explicit Engine(std::shared_ptr<Clock> clock = std::make_shared<RealClock>());
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  [[nodiscard]] static Engine* Current();

  // --- scene
  // A new active object at the root, or as the last child of `parent`.
  SceneObject* CreateObject(std::string name, SceneObject* parent = nullptr);
  // A deep copy of `original` (a template or a live object), named "<name>(Clone)", as the
  // last child of `parent` (or a root). References inside the tree point at the copy's own
  // objects. With `keepWorldPlacement` the copy takes the original's world position and
  // rotation, otherwise its local ones. Awake runs in hierarchy order once the whole copy
  // exists. nullptr (logged) when a component type is not registered.
  SceneObject* Instantiate(const SceneObject& original, SceneObject* parent = nullptr, bool keepWorldPlacement = false);
  // Destroys a scene object (with its subtree) or a component at the end of the current
  // frame (of the next one when called between frames). Until then it stays alive and
  // listed; its per-frame steps no longer run. A template is destroyed at once. A second
  // call does nothing.
  void Destroy(Object* object);
  // Replaces the scene: destroys every root not kept across loads at once, then builds
  // `scene` (one tree or an array of trees) and runs Awake in hierarchy order after the whole
  // tree exists. A failure (also logged) when the data is not a scene; nothing is replaced.
  Result<void> LoadScene(const nlohmann::json& scene, const AssetResolver& assets = {});

  // By path from the scene root ("Canvas/WndRoot"); sees only objects active in the
  // hierarchy. A leading "/" is allowed. nullptr when none.
  [[nodiscard]] SceneObject* Find(std::string_view path) const;
  // The first object named exactly `name` at any depth, among the objects active in the
  // hierarchy: depth first in root order, each object before its children. nullptr when none.
  [[nodiscard]] SceneObject* FindByName(std::string_view name) const;
  [[nodiscard]] const std::vector<std::shared_ptr<SceneObject>>& Roots() const { return roots_; }
  // First live component of type T in the scene, depth first in root order.
  template <class T>
  [[nodiscard]] T* FindObjectOfType(bool includeInactive = false) const {
    for (const auto& root : roots_)
      if (!root->IsDestroyPending())
        if (T* found = root->GetComponentInChildren<T>(includeInactive)) return found;
    return nullptr;
  }

  // --- frames
  // One frame that does not wait for I/O.
  void RunFrame();
  // One frame that spends up to `seconds` of real time waiting for and handling I/O.
  void RunFrameFor(double seconds);
  // Frames of `frameSeconds` until a quit request; returns the frame count.
  std::int64_t Run(double frameSeconds = 1.0 / 60.0);
  // Runs frames until `done()` or until `realSecondsLimit` of real time passed; true when
  // done. With a ManualClock, advances it by `manualStep` per frame.
  bool RunUntil(const std::function<bool()>& done, double realSecondsLimit, double manualStep = 1.0 / 60.0);
  [[nodiscard]] bool QuitApplied() const { return quitApplied_; }
  // Applies the destroys requested so far (the frame's end does this).
  void ApplyPendingDestroys();

  // --- clocks
  [[nodiscard]] const FrameTime& Time() const { return time_; }
  void SetTimeScale(double scale) { time_.timeScale = scale < 0 ? 0 : scale; }
  [[nodiscard]] double RealtimeSinceStartup() const { return clock_->Seconds() - startSeconds_; }
  [[nodiscard]] std::int64_t WallTicks() const { return clock_->WallTicks(); }
  [[nodiscard]] Clock& GetClock() const { return *clock_; }

  // --- services
  [[nodiscard]] Application& App() { return app_; }
  [[nodiscard]] BuiltinResources& Resources();
  [[nodiscard]] HttpClient& Http();
  // The asynchronous pings, polled with the other I/O.
  [[nodiscard]] PingClient& Pings();
  // The immediate-mode drawing: the labels of the last pass, the pass in progress.
  [[nodiscard]] GuiPass& GuiDrawing() { return *gui_; }
  // Registered sources are polled every frame; the caller keeps them alive until removed.
  void AddIoSource(IoSource* source);
  void RemoveIoSource(IoSource* source);

 private:
  friend class Component;
  friend class SceneObject;
  friend class RoutineState;
  friend struct Routine::promise_type;
  friend struct NextFrame;
  friend struct WaitSeconds;
  friend struct OperationAwaiter;
  friend struct RoutineAwaiter;

  struct NamedCall {
    Handle<Component> host;
    std::string name;
    std::function<void()> call;
    double dueTime;
    double rate;  // < 0: once
    bool cancelled = false;
  };

  void BeginFrame();
  void RunStarts();
  void RunUpdates();
  void RunRoutinePhase();
  void RunNamedCalls();
  void RunGui();
  void PollIo();
  void WaitForIo(double untilSeconds);
  void EndFrame();

  // routines
  RoutineHandle StartRoutineOn(Component& host, Routine routine);
  void Resume(const std::shared_ptr<RoutineState>& state);
  void ScheduleResume(const std::shared_ptr<RoutineState>& state);
  void DrainReady();
  void StopRoutine(const std::shared_ptr<RoutineState>& state);
  void FinishRoutine(const std::shared_ptr<RoutineState>& state);
  void StopRoutinesOf(const Component& host);

  // components
  void Register(Component& component);
  // Runs one step of a component; an error escaping it is logged and goes no further.
  void Call(Component& component, const char* step, const std::function<void()>& body);
  void DestroyComponentNow(Component& component);
  void DestroyObjectNow(SceneObject& object);
  void AddRoot(std::shared_ptr<SceneObject> root);

  std::shared_ptr<Clock> clock_;
  double startSeconds_ = 0;
  double lastFrameSeconds_ = -1;
  FrameTime time_;
  bool inFrame_ = false;
  bool quitApplied_ = false;
  Application app_;
  std::unique_ptr<BuiltinResources> resources_;
  std::unique_ptr<GuiPass> gui_;
  std::unique_ptr<IoSource> http_;   // the HttpClient, made on first use
  std::unique_ptr<IoSource> pings_;  // the PingClient, made on first use
  std::vector<IoSource*> io_;
  std::unique_ptr<EngineIoLoop> ioLoop_;  // the engine as an IoLoop, for the platform services

  std::vector<std::shared_ptr<SceneObject>> roots_;
  std::vector<Handle<Component>> components_;  // creation order, for Start and Update
  std::vector<std::shared_ptr<Object>> pendingDestroy_;
  std::vector<std::shared_ptr<RoutineState>> routines_;
  std::vector<std::weak_ptr<RoutineState>> ready_;
  std::vector<NamedCall> namedCalls_;
  Engine* previous_ = nullptr;
};

}  // namespace hotstart
