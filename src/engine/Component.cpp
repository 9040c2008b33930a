/*
 * Implements the component side of enabling, routines and named calls. The component holds only
 * its flags; routines and the list of named calls belong to the engine, reached through the owner.
 * Without an engine, named calls are silently dropped and stopping or cancelling does nothing,
 * while starting a routine logs an error.
 */
#include <hotstart/engine/Component.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {

Engine* Component::GetEngine() const { return owner_ ? owner_->GetEngine() : nullptr; }

void Component::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  // Stored before the checks below, so a change made while the object is inactive is remembered
  // although no hook runs.
  enabled_ = enabled;
  if (!awoken_ || !owner_ || !owner_->ActiveInHierarchy() || IsDestroyPending()) return;
  if (enabled && !enabledCalled_) {
    // Set before the hook, so that an OnEnable which disables its own component still gets the
    // matching OnDisable.
    enabledCalled_ = true;
    OnEnable();
  } else if (!enabled && enabledCalled_) {
    enabledCalled_ = false;
    OnDisable();
  }
}

bool Component::IsActiveAndEnabled() const {
  return enabled_ && owner_ && owner_->ActiveInHierarchy() && !IsDestroyPending();
}

RoutineHandle Component::StartRoutine(Routine routine) {
  Engine* engine = GetEngine();
  // An engine is only found through an owner, so owner_ can be used once engine is known to be
  // set; the message below has to allow for null.
  if (!engine || !owner_->ActiveInHierarchy() || IsDestroyPending()) {
    Log::Error("cannot start a routine on '" + (owner_ ? owner_->Name() : std::string("?")) +
               "': the object is inactive");
    return {};
  }
  return engine->StartRoutineOn(*this, std::move(routine));
}

void Component::StopRoutine(const RoutineHandle& routine) {
  if (Engine* engine = GetEngine(); engine && routine.State()) engine->StopRoutine(routine.State());
}

void Component::StopAllRoutines() {
  if (Engine* engine = GetEngine()) engine->StopRoutinesOf(*this);
}

void Component::Invoke(std::string name, std::function<void()> call, double delay) {
  // Due times count from the game time at the frame start: with time 10 and delay 2 the call is
  // due at 12. The period of -1 sets a single call apart from a repeating one.
  if (Engine* engine = GetEngine())
    engine->namedCalls_.push_back(
        {Handle<Component>(this), std::move(name), std::move(call), engine->Time().time + delay, -1.0});
}

void Component::InvokeRepeating(std::string name, std::function<void()> call, double delay, double rate) {
  // A rate that is negative or NaN becomes 0, so it cannot be mistaken for the -1 of a single
  // call.
  if (Engine* engine = GetEngine())
    engine->namedCalls_.push_back({Handle<Component>(this), std::move(name), std::move(call),
                                   engine->Time().time + delay, rate > 0 ? rate : 0.0});
}

void Component::CancelInvoke(std::string_view name) {
  if (Engine* engine = GetEngine())
    for (auto& call : engine->namedCalls_)
      if (call.host.Identity() == this && call.name == name) call.cancelled = true;
}

void Component::CancelInvoke() {
  if (Engine* engine = GetEngine())
    for (auto& call : engine->namedCalls_)
      if (call.host.Identity() == this) call.cancelled = true;
}

bool Component::IsInvoking(std::string_view name) const {
  if (Engine* engine = GetEngine())
    for (const auto& call : engine->namedCalls_)
      if (call.host.Identity() == this && call.name == name && !call.cancelled) return true;
  return false;
}

void Component::BindFields(FieldVisitor&) {}

}  // namespace hotstart
