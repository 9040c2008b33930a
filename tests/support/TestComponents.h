#pragma once
// Small components that record the steps the engine runs on them.

#include <string>
#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart::test {

// Shared journal of steps: "<object>.<step>".
std::vector<std::string>& Journal();

class Recorder : public Component {
 public:
  int updates = 0;
  Handle<SceneObject> target;  // stored reference to an object
  Handle<Component> buddy;     // stored reference to a component
  std::string label;

  void BindFields(FieldVisitor& f) override {
    f.Field("label", label);
    f.Ref("target", target);
    f.Ref("buddy", buddy);
  }

 protected:
  void Awake() override { Note("Awake"); }
  void OnEnable() override { Note("OnEnable"); }
  void Start() override { Note("Start"); }
  void Update() override { ++updates; }
  void OnDisable() override { Note("OnDisable"); }
  void OnDestroy() override { Note("OnDestroy"); }

 private:
  void Note(const char* step) { Journal().push_back((Owner() ? Owner()->Name() : std::string("?")) + "." + step); }
};

}  // namespace hotstart::test
