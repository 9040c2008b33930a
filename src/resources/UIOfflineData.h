#pragma once
// Recorded state of a user-interface template: every node is a rectangle-layout node, and
// each point records its layout (anchors, pivot, size, anchored position) beside its
// placement. Particle effects restart on reuse. No physics parts are recorded.

#include <vector>

#include <hotstart/engine/Effects.h>
#include <hotstart/engine/Vector2.h>
#include <hotstart/resources/OfflineData.h>

namespace hotstart {

class UIOfflineData : public OfflineData {
 public:
  // Per point, parallel to m_AllPoint.
  std::vector<Vector2> m_AnchorMax;
  std::vector<Vector2> m_AnchorMin;
  std::vector<Vector2> m_Pivot;
  std::vector<Vector2> m_SizeDelta;
  std::vector<Vector3> m_AnchoredPos;
  // Every particle effect on the object or below it, inactive ones included.
  std::vector<Handle<ParticleEffect>> m_Particle;

  // Restores every recorded point that still exists and is a rectangle-layout node, then
  // clears and replays the recorded particle effects.
  void ResetProp() override;
  // Makes every node below the object (inactive ones included) a rectangle-layout node, then
  // records them.
  void BindData() override;

 protected:
  void BindRecording(FieldVisitor& fields) override;
  [[nodiscard]] std::string RecordingError() const override;

 private:
  [[nodiscard]] std::size_t LayoutPointCount() const;
};

}  // namespace hotstart
