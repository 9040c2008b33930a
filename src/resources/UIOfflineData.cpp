/*
 * Captures the layout of a whole UI object tree and writes it back when the object is reused.
 * BindData fills the arrays from the live nodes, and ResetProp copies them back to the same nodes.
 * One index ties everything together: entry i of each layout array belongs to m_AllPoint[i].
 * BindRecording hands the same arrays to a field visitor, and RecordingError reports the first one
 * whose length is refused.
 */
#include <hotstart/resources/UIOfflineData.h>

#include <algorithm>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/RectLayout.h>
#include <hotstart/engine/VectorJson.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(UIOfflineData);

void UIOfflineData::BindRecording(FieldVisitor& fields) {
  OfflineData::BindRecording(fields);
  fields.Field("m_AnchorMax", m_AnchorMax);
  fields.Field("m_AnchorMin", m_AnchorMin);
  fields.Field("m_Pivot", m_Pivot);
  fields.Field("m_SizeDelta", m_SizeDelta);
  fields.Field("m_AnchoredPos", m_AnchoredPos);
  fields.RefList("m_Particle", m_Particle);
}

std::string UIOfflineData::RecordingError() const {
  if (std::string error = OfflineData::RecordingError(); !error.empty()) return error;
  for (const auto& [name, size] :
       {std::pair{"m_AnchorMax", m_AnchorMax.size()}, std::pair{"m_AnchorMin", m_AnchorMin.size()},
        std::pair{"m_Pivot", m_Pivot.size()}, std::pair{"m_SizeDelta", m_SizeDelta.size()},
        std::pair{"m_AnchoredPos", m_AnchoredPos.size()}})
    if (std::string error = SizeError(name, size); !error.empty()) return error;
  return {};
}

std::size_t UIOfflineData::LayoutPointCount() const {
  // The shortest array sets the limit, so ResetProp can index them all without a range check: with
  // 5 points but 4 pivots it restores points 0 to 3.
  return std::min(
      {PointCount(), m_AnchorMax.size(), m_AnchorMin.size(), m_Pivot.size(), m_SizeDelta.size(), m_AnchoredPos.size()});
}

void UIOfflineData::BindData() {
  SceneObject* self = Owner();
  if (!self) return;
  for (SceneObject* node : self->SelfAndDescendants(true))
    if (!node->GetComponent<RectLayout>()) node->AddComponent<RectLayout>();
  // Collected in a second walk, once the first has added the missing layouts.
  std::vector<SceneObject*> points;
  for (SceneObject* node : self->SelfAndDescendants(true))
    if (node->GetComponent<RectLayout>()) points.push_back(node);
  const auto particles = self->GetComponentsInChildren<ParticleEffect>(true);
  m_Particle.assign(particles.begin(), particles.end());
  m_Rigidbody.Reset();
  m_Collider.Reset();

  // RecordPoints gets the same list that the loop below walks, which keeps the base's arrays and
  // the layout arrays in step.
  RecordPoints(points);
  m_Pivot.clear();
  m_AnchorMax.clear();
  m_AnchorMin.clear();
  m_SizeDelta.clear();
  m_AnchoredPos.clear();
  for (const SceneObject* point : points) {
    const RectLayout& layout = *point->GetComponent<RectLayout>();
    m_Pivot.push_back(layout.pivot);
    m_AnchorMax.push_back(layout.anchorMax);
    m_AnchorMin.push_back(layout.anchorMin);
    m_SizeDelta.push_back(layout.sizeDelta);
    m_AnchoredPos.push_back(layout.anchoredPosition3D);
  }
}

void UIOfflineData::ResetProp() {
  const std::size_t count = LayoutPointCount();
  for (std::size_t i = 0; i < count; ++i) {
    SceneObject* point = m_AllPoint[i].Get();
    RectLayout* layout = point ? point->GetComponent<RectLayout>() : nullptr;
    // A skipped point keeps its index, so the later points still meet their own values.
    if (!layout) continue;
    RestorePlacement(*point, i);
    layout->anchorMax = m_AnchorMax[i];
    layout->anchorMin = m_AnchorMin[i];
    layout->pivot = m_Pivot[i];
    layout->sizeDelta = m_SizeDelta[i];
    layout->anchoredPosition3D = m_AnchoredPos[i];
    RestoreActiveAndChildren(*point, i);
  }
  RestartEffects(m_Particle);
}

}  // namespace hotstart
