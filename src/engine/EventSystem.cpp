/*
 * Keeps one list of enabled event systems, which OnEnable appends to and OnDisable erases from;
 * its front is the current one.
 */
#include <hotstart/engine/EventSystem.h>

#include <algorithm>
#include <vector>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(EventSystem);

namespace {

// Enabled event systems, in the order they were enabled.
std::vector<Handle<EventSystem>>& EnabledSystems() {
  static std::vector<Handle<EventSystem>> systems;
  return systems;
}

}  // namespace

EventSystem* EventSystem::Current() {
  auto& systems = EnabledSystems();
  // Handles of destroyed systems are dropped first, so the front is live. When the first of two is
  // disabled, the second takes over.
  std::erase_if(systems, [](const Handle<EventSystem>& s) { return !s; });
  return systems.empty() ? nullptr : systems.front().Get();
}

void EventSystem::OnEnable() { EnabledSystems().emplace_back(this); }

void EventSystem::OnDisable() {
  std::erase_if(EnabledSystems(), [this](const Handle<EventSystem>& s) { return s.Identity() == this; });
}

void EventSystem::BindFields(FieldVisitor& f) { f.Ref("firstSelected", firstSelected_); }

}  // namespace hotstart
