/*
 * Takes a snapshot of a node tree into parallel arrays and writes it back onto a reused clone.
 * BindData fills the arrays, BindFields saves or loads them, and ResetProp walks them by index.
 * Index i means the same node in every array, so they have to be filled together and in one order.
 */
#include <hotstart/resources/OfflineData.h>

#include <algorithm>
#include <stdexcept>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/VectorJson.h>
#include <hotstart/resources/ObjectManager.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(OfflineData);

void OfflineData::BindFields(FieldVisitor& fields) {
  BindRecording(fields);
  // Checked only once BindRecording has read every field, since the lengths can be compared only
  // then. Saving skips the check.
  if (fields.Loading())
    if (std::string error = RecordingError(); !error.empty())
      throw std::invalid_argument("damaged recording: " + error);
}

void OfflineData::BindRecording(FieldVisitor& fields) {
  fields.Ref("m_Rigidbody", m_Rigidbody);
  fields.Ref("m_Collider", m_Collider);
  fields.RefList("m_AllPoint", m_AllPoint);
  fields.Field("m_AllPointChildCount", m_AllPointChildCount);
  fields.Field("m_AllPointActive", m_AllPointActive);
  fields.Field("m_Pos", m_Pos);
  fields.Field("m_Scale", m_Scale);
  fields.Field("m_Rot", m_Rot);
}

std::string OfflineData::SizeError(const char* array, std::size_t size) const {
  if (size == m_AllPoint.size()) return {};
  return std::string(array) + " holds " + std::to_string(size) + " values for " + std::to_string(m_AllPoint.size()) +
         " points";
}

// Reports the first mismatch only: 3 points with 2 positions, the other arrays fitting, give
// "m_Pos holds 2 values for 3 points".
std::string OfflineData::RecordingError() const {
  for (const auto& [name, size] :
       {std::pair{"m_AllPointChildCount", m_AllPointChildCount.size()},
        std::pair{"m_AllPointActive", m_AllPointActive.size()}, std::pair{"m_Pos", m_Pos.size()},
        std::pair{"m_Scale", m_Scale.size()}, std::pair{"m_Rot", m_Rot.size()}})
    if (std::string error = SizeError(name, size); !error.empty()) return error;
  return {};
}

// The shortest array sets the bound, so the index stays valid in all of them: sizes 4, 4, 4, 3, 4
// and 4 give 3.
std::size_t OfflineData::PointCount() const {
  return std::min({m_AllPoint.size(), m_AllPointChildCount.size(), m_AllPointActive.size(), m_Pos.size(),
                   m_Scale.size(), m_Rot.size()});
}

void OfflineData::BindData() {
  SceneObject* self = Owner();
  if (!self) return;
  m_Collider = Handle<CollisionShape>(self->GetComponentInChildren<CollisionShape>(true));
  m_Rigidbody = Handle<PhysicsBody>(self->GetComponentInChildren<PhysicsBody>(true));
  RecordPoints(self->SelfAndDescendants(true));
}

void OfflineData::RecordPoints(const std::vector<SceneObject*>& points) {
  m_AllPoint.assign(points.begin(), points.end());
  m_AllPointChildCount.clear();
  m_AllPointActive.clear();
  m_Pos.clear();
  m_Rot.clear();
  m_Scale.clear();
  for (const SceneObject* point : points) {
    m_AllPointChildCount.push_back(point->ChildCount());
    m_AllPointActive.push_back(point->ActiveSelf());
    m_Pos.push_back(point->localPosition);
    m_Rot.push_back(point->localRotation);
    m_Scale.push_back(point->localScale);
  }
}

void OfflineData::ResetProp() {
  const std::size_t count = PointCount();
  for (std::size_t i = 0; i < count; ++i) {
    SceneObject* point = m_AllPoint[i].Get();
    // A point destroyed since the recording is skipped but keeps its index, so later points still
    // match their values.
    if (!point) continue;
    RestorePlacement(*point, i);
    RestoreActiveAndChildren(*point, i);
  }
}

void OfflineData::RestorePlacement(SceneObject& point, std::size_t i) const {
  point.localPosition = m_Pos[i];
  point.localRotation = m_Rot[i];
  point.localScale = m_Scale[i];
}

void OfflineData::RestoreActiveAndChildren(SceneObject& point, std::size_t i) const {
  const bool active = m_AllPointActive[i];
  if (active != point.ActiveSelf()) point.SetActive(active);
  // Destruction waits for the end of the frame, so the positions still to visit stay put.
  const int recorded = std::max(m_AllPointChildCount[i], 0);
  // Extra children are told by position: with 2 recorded and 4 present, indexes 2 and 3 are
  // visited. A negative recorded count is taken as 0.
  const int now = point.ChildCount();
  for (int j = recorded; j < now; ++j) {
    SceneObject* child = point.Child(j);
    // A clone of the object manager may be parented here while its record is still registered, so
    // its removal is left to the manager.
    if (!child || ObjectManager::Instance().IsObjectManagerCreat(child)) continue;
    if (Engine* engine = child->GetEngine()) engine->Destroy(child);
  }
}

}  // namespace hotstart

namespace hotstart {

void OfflineData::RestartEffects(const std::vector<Handle<ParticleEffect>>& effects) {
  for (const auto& handle : effects)
    if (ParticleEffect* effect = handle.Get()) {
      // Clearing comes first so that particles left from the previous use do not show when the
      // effect plays again.
      effect->Clear(true);
      effect->Play(true);
    }
}

}  // namespace hotstart
