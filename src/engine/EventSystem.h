#pragma once
// The UI's event system: which object the UI selects first. Stored: "firstSelected" (a
// reference to an object). Main thread only.

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {

class EventSystem : public Component {
 public:
  // The current event system: of those enabled on active objects, the one enabled first;
  // nullptr when there is none.
  [[nodiscard]] static EventSystem* Current();

  // The object selected when the UI starts; nullptr when none (or destroyed).
  [[nodiscard]] SceneObject* FirstSelected() const { return firstSelected_.Get(); }
  // nullptr clears it.
  void SetFirstSelected(SceneObject* object) { firstSelected_ = Handle<SceneObject>(object); }

  void BindFields(FieldVisitor& fields) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  Handle<SceneObject> firstSelected_;
};

}  // namespace hotstart
