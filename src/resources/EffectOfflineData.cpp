/*
 * Adds particle effects and trails to the node recording, with each override running its base
 * version first. BindData gathers both from the whole subtree, and ResetProp restarts those still
 * alive.
 */
#include <hotstart/resources/EffectOfflineData.h>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(EffectOfflineData);

void EffectOfflineData::BindRecording(FieldVisitor& fields) {
  OfflineData::BindRecording(fields);
  // Neither list is parallel to m_AllPoint, so RecordingError does not compare their lengths.
  fields.RefList("m_Particle", m_Particle);
  fields.RefList("m_TrailRe", m_TrailRe);
}

void EffectOfflineData::BindData() {
  OfflineData::BindData();
  SceneObject* self = Owner();
  if (!self) return;
  const auto particles = self->GetComponentsInChildren<ParticleEffect>(true);
  const auto trails = self->GetComponentsInChildren<Trail>(true);
  m_Particle.assign(particles.begin(), particles.end());
  m_TrailRe.assign(trails.begin(), trails.end());
}

void EffectOfflineData::ResetProp() {
  OfflineData::ResetProp();
  RestartEffects(m_Particle);
  for (const auto& trail : m_TrailRe)
    if (Trail* t = trail.Get()) t->Clear();
}

}  // namespace hotstart
