#pragma once
// Recorded state of an effect template: the node recording of OfflineData, and its particle
// effects and trails, which restart from empty on reuse.

#include <vector>

#include <hotstart/engine/Effects.h>
#include <hotstart/resources/OfflineData.h>

namespace hotstart {

class EffectOfflineData : public OfflineData {
 public:
  // Every particle effect and every trail on the object or below it, inactive ones included.
  std::vector<Handle<ParticleEffect>> m_Particle;
  std::vector<Handle<Trail>> m_TrailRe;

  // The node restoration first; then every recorded particle effect is cleared with the
  // effects below it and played again, and every recorded trail is cleared.
  void ResetProp() override;
  void BindData() override;

 protected:
  void BindRecording(FieldVisitor& fields) override;
};

}  // namespace hotstart
