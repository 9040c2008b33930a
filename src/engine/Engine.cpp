/*
 * Drives scene objects, component steps, coroutines and I/O sources on one thread. Component steps
 * go through Call, which keeps an exception from ending the frame, and the loops that run them
 * walk a copy of the list because a step may change it. A routine that ends does not resume its
 * joiners itself: ScheduleResume puts them in ready_, and DrainReady resumes them when a phase or
 * a poll finishes. Destroy queues scene objects and components in pendingDestroy_, and
 * ApplyPendingDestroys tears them down between I/O waits or at the frame's end.
 */
#include <hotstart/engine/Engine.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <thread>
#include <typeinfo>

#include <hotstart/core/IoSource.h>
#include <hotstart/core/Log.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Gui.h>
#include <hotstart/engine/ObjectData.h>

namespace hotstart {
namespace {
// Top of a chain of engines linked by previous_; the destructor of the current engine puts the one
// below back.
Engine* g_current = nullptr;

}  // namespace

// The engine's sources as an I/O loop (IoSource.h): made current with the engine, and the loop
// current before it is again once the engine stops being current.
class EngineIoLoop final : public IoLoop {
 public:
  explicit EngineIoLoop(Engine& engine) : engine_(engine), previous_(Current()) { SetCurrent(this); }
  void Resign() { SetCurrent(previous_); }

  void AddIoSource(IoSource* source) override { engine_.AddIoSource(source); }
  void RemoveIoSource(IoSource* source) override { engine_.RemoveIoSource(source); }

 private:
  Engine& engine_;
  IoLoop* previous_;
};

Engine::Engine(std::shared_ptr<Clock> clock)
    : clock_(std::move(clock)),
      startSeconds_(clock_->Seconds()),
      resources_(std::make_unique<BuiltinResources>()),
      gui_(std::make_unique<GuiPass>()) {
  previous_ = g_current;
  g_current = this;
  ioLoop_ = std::make_unique<EngineIoLoop>(*this);
}

// Routines go first, while their host components still exist. Both loops walk copies, since
// stopping a routine erases it from routines_ and destroying a root detaches it.
Engine::~Engine() {
  for (auto& routine : std::vector(routines_)) StopRoutine(routine);
  for (auto& root : std::vector(roots_))
    if (!root->IsDestroyed()) DestroyObjectNow(*root);
  roots_.clear();
  pendingDestroy_.clear();
  namedCalls_.clear();
  // io_ holds plain pointers, so a client has to leave the list before it is deleted.
  if (http_) RemoveIoSource(http_.get());
  http_.reset();
  if (pings_) RemoveIoSource(pings_.get());
  pings_.reset();
  if (g_current == this) {
    g_current = previous_;
    ioLoop_->Resign();
  }
}

Engine* Engine::Current() { return g_current; }

BuiltinResources& Engine::Resources() { return *resources_; }

// --- scene ---------------------------------------------------------------------------

SceneObject* Engine::CreateObject(std::string name, SceneObject* parent) {
  auto object = std::make_shared<SceneObject>(std::move(name), this);
  SceneObject* raw = object.get();
  // A parent that belongs to another engine is ignored and the object becomes a root here.
  if (parent && parent->GetEngine() == this) {
    raw->parent_ = parent;
    parent->children_.push_back(std::move(object));
  } else {
    AddRoot(std::move(object));
  }
  return raw;
}

void Engine::AddRoot(std::shared_ptr<SceneObject> root) {
  // A root has no parent, so this flag is what tells DestroyObjectNow that the object still has to
  // be detached.
  root->sceneRoot_ = true;
  root->parent_ = nullptr;
  roots_.push_back(std::move(root));
}

SceneObject* Engine::Instantiate(const SceneObject& original, SceneObject* parent, bool keepWorldPlacement) {
  auto copy = ObjectData::Copy(original, this);
  if (!copy) {
    Log::Error("cannot copy '" + original.Name() + "': " + copy.Error());
    return nullptr;
  }
  SceneObject* raw = copy.Value().get();
  raw->SetName(original.Name() + "(Clone)");
  const Vector3 worldPosition = original.Position();
  const Quaternion worldRotation = original.Rotation();
  if (parent && parent->GetEngine() == this) {
    raw->parent_ = parent;
    parent->children_.push_back(std::move(copy.Value()));
  } else {
    AddRoot(std::move(copy.Value()));
  }
  // The placement is set after parenting, so that it holds in the world whatever the parent's
  // transform, and before Awake, so that Awake already sees it.
  if (keepWorldPlacement) {
    raw->SetPosition(worldPosition);
    raw->SetRotation(worldRotation);
  }
  if (raw->ActiveInHierarchy()) raw->AwakeSubtree();
  return raw;
}

// The pending mark keeps an object from being queued twice, and the queue holds a shared_ptr, so
// the object outlives the step that asked for its end.
void Engine::Destroy(Object* object) {
  if (!object || object->IsDestroyPending()) return;
  if (auto* sceneObject = dynamic_cast<SceneObject*>(object)) {
    if (!sceneObject->InScene()) {  // a template: nothing runs on it
      sceneObject->MarkDestroyedTree();
      return;
    }
    sceneObject->MarkDestroyPendingTree();
  } else {
    object->destroyPending_ = true;
  }
  pendingDestroy_.push_back(object->shared_from_this());
}

Result<void> Engine::LoadScene(const nlohmann::json& scene, const AssetResolver& assets) {
  // Every tree is built before the old scene is touched, so a bad second tree leaves the running
  // scene whole.
  std::vector<std::shared_ptr<SceneObject>> built;
  const auto trees = scene.is_array() ? scene : nlohmann::json::array({scene});
  for (const auto& tree : trees) {
    auto result = ObjectData::Build(tree, this, assets);
    if (!result) {
      auto failure = Result<void>::Failure("cannot load the scene: " + result.Error());
      Log::Error(failure.Error());
      return failure;
    }
    built.push_back(std::move(result).Value());
  }
  for (auto& root : std::vector(roots_))
    if (!root->KeptAcrossSceneLoads() && !root->IsDestroyed()) DestroyObjectNow(*root);
  std::vector<SceneObject*> added;
  for (auto& root : built) {
    added.push_back(root.get());
    AddRoot(std::move(root));
  }
  // Awake waits until all new roots are listed. An Awake may destroy a later root, hence the
  // pending check.
  for (SceneObject* root : added)
    if (!root->IsDestroyPending() && root->ActiveInHierarchy()) root->AwakeSubtree();
  return {};
}

// Splits off the first name: "/A/B/C" gives first "A" and rest "B/C", which FindChild looks up.
// When several roots share a name, a root without a match does not end the search.
SceneObject* Engine::Find(std::string_view path) const {
  if (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const size_t slash = path.find('/');
  const std::string_view first = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  for (const auto& root : roots_) {
    if (root->IsDestroyed() || root->Name() != first || !root->ActiveInHierarchy()) continue;
    SceneObject* found = rest.empty() ? root.get() : root->FindChild(rest);
    if (found && found->ActiveInHierarchy()) return found;
  }
  return nullptr;
}

namespace {

SceneObject* FindActiveByName(const SceneObject& object, std::string_view name) {
  // An inactive object hides its whole subtree, so the search does not go below it.
  if (object.IsDestroyed() || !object.ActiveInHierarchy()) return nullptr;
  if (object.Name() == name) return const_cast<SceneObject*>(&object);
  for (int i = 0; i < object.ChildCount(); ++i)
    if (SceneObject* found = FindActiveByName(*object.Child(i), name)) return found;
  return nullptr;
}

}  // namespace

SceneObject* Engine::FindByName(std::string_view name) const {
  for (const auto& root : roots_)
    if (SceneObject* found = FindActiveByName(*root, name)) return found;
  return nullptr;
}

// --- frames --------------------------------------------------------------------------

void Engine::RunFrame() {
  BeginFrame();
  PollIo();
  RunStarts();
  RunUpdates();
  RunRoutinePhase();
  RunGui();
  EndFrame();
}

void Engine::RunFrameFor(double seconds) {
  // The deadline is taken before any work, so steps use up the same budget: with 0.016 s and 0.010
  // s of updates, about 0.006 s is left for I/O.
  const double deadline = clock_->Seconds() + seconds;
  BeginFrame();
  PollIo();
  RunStarts();
  RunUpdates();
  RunRoutinePhase();
  WaitForIo(deadline);
  RunGui();
  EndFrame();
}

std::int64_t Engine::Run(double frameSeconds) {
  std::int64_t frames = 0;
  quitApplied_ = false;
  while (!quitApplied_) {
    const double deadline = clock_->Seconds() + frameSeconds;
    RunFrameFor(frameSeconds);
    ++frames;
    const double left = deadline - clock_->Seconds();
    // WaitForIo returns early when no source is busy, so the rest of the frame is slept here to
    // keep the pace.
    if (!quitApplied_ && left > 0) std::this_thread::sleep_for(std::chrono::duration<double>(left));
  }
  return frames;
}

bool Engine::RunUntil(const std::function<bool()>& done, double realSecondsLimit, double manualStep) {
  auto* manual = dynamic_cast<ManualClock*>(clock_.get());
  // The limit is measured on the steady clock because a ManualClock moves only when advanced and
  // could not time out by itself.
  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  while (!done()) {
    if (elapsed() > realSecondsLimit) return false;
    if (manual) manual->Advance(manualStep);
    RunFrame();
    if (done()) break;
    // Waits on the first busy source only, for 0.005 s, so the loop does not spin while I/O is in
    // flight; the poll below then delivers what completed.
    for (IoSource* source : std::vector(io_))
      if (source->Busy()) {
        source->Wait(0.005);
        break;
      }
    PollIo();
  }
  return true;
}

void Engine::BeginFrame() {
  const double now = clock_->Seconds();
  // The first frame has no predecessor (-1) and gets a delta of 0; a clock that steps back also
  // gives 0. With 0.1 s between frames and a timeScale of 0.5, unscaledDeltaTime is 0.1 and
  // deltaTime 0.05.
  const double delta = lastFrameSeconds_ < 0 ? 0.0 : std::max(0.0, now - lastFrameSeconds_);
  lastFrameSeconds_ = now;
  time_.unscaledDeltaTime = delta;
  time_.deltaTime = delta * time_.timeScale;
  time_.time += time_.deltaTime;
  time_.unscaledTime = now - startSeconds_;
  ++time_.frameCount;
  inFrame_ = true;
}

void Engine::PollIo() {
  // A completion may register a source, such as the HTTP client on first use; it joins io_ during
  // the walk of the copy and is polled from the next call on.
  for (IoSource* source : std::vector(io_)) source->Poll();
  DrainReady();
}

void Engine::WaitForIo(double untilSeconds) {
  for (;;) {
    const double left = untilSeconds - clock_->Seconds();
    if (left <= 0) return;
    IoSource* busy = nullptr;
    for (IoSource* source : io_)
      if (source->Busy()) {
        busy = source;
        break;
      }
    if (!busy) return;
    // A wait blocks on one source. When others are registered it is cut to 0.005 s so that they
    // are polled too; a sole source may use all the time left.
    busy->Wait(io_.size() > 1 ? std::min(left, 0.005) : left);
    PollIo();
    ApplyPendingDestroys();
  }
}

void Engine::Call(Component& component, const char* step, const std::function<void()>& body) {
  try {
    body();
  } catch (const std::exception& e) {
    const std::string owner = component.Owner() ? component.Owner()->Name() : std::string("?");
    Log::Error(std::string(step) + " of '" + owner + "' failed: " + DescribeError(e));
  } catch (...) {
    Log::Error(std::string(step) + " failed: unknown error");
  }
}

void Engine::Register(Component& component) { components_.emplace_back(&component); }

void Engine::RunStarts() {
  // A component created by a Start is not in this copy, so its own Start, and with it its first
  // Update, comes a frame later.
  const auto components = components_;
  for (const auto& handle : components) {
    Component* c = handle.Get();
    if (!c || c->started_ || !c->awoken_ || !c->enabled_ || c->IsDestroyPending()) continue;
    if (!c->Owner() || !c->Owner()->ActiveInHierarchy()) continue;
    // Set before the call, so a Start that throws is not repeated every frame.
    c->started_ = true;
    Call(*c, "Start", [c] { c->Start(); });
  }
  DrainReady();
}

void Engine::RunUpdates() {
  const auto components = components_;
  for (const auto& handle : components) {
    Component* c = handle.Get();
    if (!c || !c->started_ || !c->enabled_ || c->IsDestroyPending()) continue;
    if (!c->Owner() || !c->Owner()->ActiveInHierarchy()) continue;
    Call(*c, "Update", [c] { c->Update(); });
  }
  DrainReady();
}

void Engine::RunGui() {
  const auto components = components_;
  gui_->Begin();
  for (const auto& handle : components) {
    Component* c = handle.Get();
    if (!c || !c->started_ || !c->enabled_ || c->IsDestroyPending()) continue;
    if (!c->Owner() || !c->Owner()->ActiveInHierarchy()) continue;
    gui_->BeginDrawer(*c);
    Call(*c, "OnGUI", [c] { c->OnGUI(); });
  }
  // Reached even when an OnGUI throws, since Call catches the error; otherwise the pass would stay
  // open.
  gui_->End();
  DrainReady();
}

void Engine::RunRoutinePhase() {
  const auto routines = routines_;
  for (const auto& routine : routines) {
    // An earlier routine in this loop may have ended this one; the copy keeps its state readable.
    // A resumeFrame_ of 12 is passed over in frame 11.
    if (routine->ended_ || routine->resumeFrame_ > time_.frameCount) continue;
    const bool due = routine->wait_ == RoutineState::Wait::Frame ||
                     (routine->wait_ == RoutineState::Wait::Seconds && time_.time >= routine->resumeTime_);
    if (due) Resume(routine);
  }
  RunNamedCalls();
  DrainReady();
}

void Engine::RunNamedCalls() {
  // Calls added while this runs wait for the next frame.
  const size_t count = namedCalls_.size();
  // Walks by index because a call may grow the vector and move its entries.
  for (size_t i = 0; i < count && i < namedCalls_.size(); ++i) {
    if (namedCalls_[i].cancelled) continue;
    Component* host = namedCalls_[i].host.Get();
    if (!host || host->IsDestroyPending()) {
      namedCalls_[i].cancelled = true;
      continue;
    }
    if (time_.time < namedCalls_[i].dueTime) continue;
    auto call = namedCalls_[i].call;  // the call may add or cancel calls
    // A single call is marked before it runs, and the erase after the loop removes it, so indexes
    // stay valid meanwhile.
    if (namedCalls_[i].rate < 0) {
      namedCalls_[i].cancelled = true;
    } else {
      // Keeps the rhythm without a burst after a long frame: due 2.0 at rate 0.5 gives 2.5 when
      // run at 2.1, but 3.2 when run at 3.2, not a series of missed calls.
      namedCalls_[i].dueTime = std::max(namedCalls_[i].dueTime + namedCalls_[i].rate, time_.time);
      // A rate of 0 means once a frame: the due time lies just past now, so the call waits until
      // scaled time moves on.
      if (namedCalls_[i].rate == 0) namedCalls_[i].dueTime = time_.time + 1e-9;
    }
    Call(*host, namedCalls_[i].name.c_str(), call);
  }
  std::erase_if(namedCalls_, [](const NamedCall& c) { return c.cancelled; });
}

void Engine::EndFrame() {
  // Destroys come first, so that the handles they empty are dropped from components_ in the same
  // frame.
  ApplyPendingDestroys();
  std::erase_if(components_, [](const Handle<Component>& h) { return !h; });
  inFrame_ = false;
  if (app_.QuitRequested()) quitApplied_ = true;
}

void Engine::ApplyPendingDestroys() {
  // OnDisable and OnDestroy may queue more destroys; they land in the emptied list and are handled
  // by the next turn of this loop, in the same call.
  while (!pendingDestroy_.empty()) {
    auto batch = std::move(pendingDestroy_);
    pendingDestroy_.clear();
    for (auto& object : batch) {
      // A component queued along with its object may already have gone with it.
      if (object->IsDestroyed()) continue;
      if (auto* sceneObject = dynamic_cast<SceneObject*>(object.get())) {
        DestroyObjectNow(*sceneObject);
      } else if (auto* component = dynamic_cast<Component*>(object.get())) {
        DestroyComponentNow(*component);
      } else {
        object->destroyed_ = true;
      }
    }
  }
}

void Engine::DestroyComponentNow(Component& component) {
  // Erasing the component from its owner below may drop the last other reference, so this one
  // keeps it alive to the end.
  auto keep = component.shared_from_this();
  component.destroyPending_ = true;
  if (component.enabledCalled_) {
    // Cleared before the call, so OnDisable cannot run twice for one enable.
    component.enabledCalled_ = false;
    Call(component, "OnDisable", [&] { component.OnDisable(); });
  }
  StopRoutinesOf(component);
  component.CancelInvoke();
  // OnDestroy pairs with Awake: a component that never awoke does not get it.
  if (component.awoken_) Call(component, "OnDestroy", [&] { component.OnDestroy(); });
  component.destroyed_ = true;
  if (SceneObject* owner = component.Owner())
    std::erase_if(owner->components_, [&](const auto& c) { return c.get() == &component; });
}

void Engine::DestroyObjectNow(SceneObject& object) {
  auto keep = object.shared_from_this();
  // The whole tree is marked first, so a Destroy from a callback on any part of it returns at
  // once. The tree is marked destroyed only after the callbacks have run and it is detached.
  object.MarkDestroyPendingTree();
  if (object.ActiveInHierarchy()) object.DisableSubtree(true);
  object.DestroyStepsTree();
  if (object.parent_ || object.sceneRoot_) object.DetachFromParent();
  object.MarkDestroyedTree();
}

// --- routines ------------------------------------------------------------------------

RoutineHandle Engine::StartRoutineOn(Component& host, Routine routine) {
  auto state = std::make_shared<RoutineState>();
  state->engine_ = this;
  state->host_ = Handle<Component>(&host);
  Routine::Handle frame = routine.Release();
  frame.promise().state = state.get();
  state->frame_ = frame;
  routines_.push_back(state);
  // Runs the routine up to its first wait before returning, so one without waits has already ended
  // when the caller gets the handle.
  Resume(state);
  return RoutineHandle(state);
}

void Engine::Resume(const std::shared_ptr<RoutineState>& state) {
  // A coroutine may be resumed only while suspended, so a routine that is running or ended is left
  // alone.
  if (state->ended_ || state->running_) return;
  // The old wait is cleared before resuming, because the routine records its next wait while it
  // runs.
  state->wait_ = RoutineState::Wait::None;
  state->operation_.reset();
  state->running_ = true;
  state->frame_.resume();
  state->running_ = false;
  if (state->frame_.done()) {
    FinishRoutine(state);
  } else if (state->stopRequested_) {
    StopRoutine(state);
  }
}

void Engine::ScheduleResume(const std::shared_ptr<RoutineState>& state) {
  // queued_ keeps a routine from being listed twice and resumed past a wait it has only just
  // begun.
  if (state->ended_ || state->queued_) return;
  state->queued_ = true;
  ready_.push_back(state);
}

void Engine::DrainReady() {
  while (!ready_.empty()) {
    auto batch = std::move(ready_);
    ready_.clear();
    for (auto& weak : batch)
      if (auto state = weak.lock()) {
        // Cleared before resuming, so the routine can be queued again by what it does next.
        state->queued_ = false;
        Resume(state);
      }
  }
}

void Engine::StopRoutine(const std::shared_ptr<RoutineState>& state) {
  if (state->ended_) return;
  if (state->running_) {  // it stops itself at its next wait
    state->stopRequested_ = true;
    return;
  }
  if (state->wait_ == RoutineState::Wait::Operation)
    if (auto operation = state->operation_.lock()) {
      RoutineState::StopWaiting(*operation, state.get());
      operation->Abort();
    }
  FinishRoutine(state);
}

// Callers pass a pointer held outside routines_, since the erase here would otherwise take it away
// in mid-use. ended_ is set and frame_ emptied before the frame is destroyed, so a destructor that
// stops this routine again finds nothing to do.
void Engine::FinishRoutine(const std::shared_ptr<RoutineState>& state) {
  if (state->ended_) return;
  state->ended_ = true;
  std::erase(routines_, state);
  auto frame = state->frame_;
  state->frame_ = {};
  if (frame) frame.destroy();  // runs the destructors of the routine's locals
  for (auto& joiner : state->joiners_)
    if (auto waiting = joiner.lock()) ScheduleResume(waiting);
  state->joiners_.clear();
}

void Engine::StopRoutinesOf(const Component& host) {
  const auto routines = routines_;
  for (const auto& routine : routines)
    if (routine->host_.Identity() == &host) StopRoutine(routine);
}

// --- I/O -----------------------------------------------------------------------------

void Engine::AddIoSource(IoSource* source) {
  // A source added twice is listed once, so one removal is enough.
  if (std::find(io_.begin(), io_.end(), source) == io_.end()) io_.push_back(source);
}

void Engine::RemoveIoSource(IoSource* source) { std::erase(io_, source); }

}  // namespace hotstart
