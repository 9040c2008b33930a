#pragma once
// Recorded state of a template, carried on its top object, that puts a pooled clone back the
// way the template was when the clone is reused.
//
// The recording step (BindData) runs once when a template is prepared (the pack tool does
// it); the arrays it fills are saved with the template, so every clone arrives with its
// recording. Every per-point array is parallel to m_AllPoint: loading a template whose arrays
// disagree with its number of points fails, naming the template. ResetProp restores a live
// clone; the object manager calls it each time it hands a pooled clone out again.

#include <string>
#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Effects.h>
#include <hotstart/engine/Physics.h>
#include <hotstart/engine/Quaternion.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/engine/Vector3.h>

namespace hotstart {

class OfflineData : public Component {
 public:
  // The first physics body and collision shape on the object or below it (inactive ones
  // included); recorded for the game code.
  Handle<PhysicsBody> m_Rigidbody;
  Handle<CollisionShape> m_Collider;
  // The recorded points: this object's node and every node below it, depth first.
  std::vector<Handle<SceneObject>> m_AllPoint;
  // Per point: direct children, own active flag, local position, scale and rotation.
  std::vector<int> m_AllPointChildCount;
  std::vector<bool> m_AllPointActive;
  std::vector<Vector3> m_Pos;
  std::vector<Vector3> m_Scale;
  std::vector<Quaternion> m_Rot;

  // Restores every recorded point that still exists: placement, active flag, and destroys
  // (at the end of the frame) the children a point gained after recording, except those the
  // object manager made.
  virtual void ResetProp();
  // Records the object and everything below it, inactive parts included.
  virtual void BindData();

  void BindFields(FieldVisitor& fields) final;

 protected:
  virtual void BindRecording(FieldVisitor& fields);
  // Why the per-point arrays do not fit m_AllPoint, or "" when they do.
  [[nodiscard]] virtual std::string RecordingError() const;
  // "<array> holds N values for M points" when `size` differs from the number of points.
  [[nodiscard]] std::string SizeError(const char* array, std::size_t size) const;

  // The number of points every per-point array covers.
  [[nodiscard]] std::size_t PointCount() const;
  // Fills the five per-point arrays of the base recording for `points`.
  void RecordPoints(const std::vector<SceneObject*>& points);
  // Local position, rotation and scale of point `i`.
  void RestorePlacement(SceneObject& point, std::size_t i) const;
  // Active flag and extra children of point `i`.
  void RestoreActiveAndChildren(SceneObject& point, std::size_t i) const;
  // Clears each live effect together with the effects below it and plays it again.
  static void RestartEffects(const std::vector<Handle<ParticleEffect>>& effects);
};

}  // namespace hotstart
