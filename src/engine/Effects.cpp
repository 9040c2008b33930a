/*
 * Keeps the observable state of particle effects and trails as counters and points. Play and Stop
 * only switch emission, Update adds particles while it is on, and Clear empties without stopping.
 */
#include <hotstart/engine/Effects.h>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(ParticleEffect);
HOTSTART_REGISTER_COMPONENT(Trail);

// Steps this effect first, then the subtree of each child. Starting at the children and not at the
// owner keeps this effect from being stepped twice, which would count one Play as two.
template <class Step>
void ParticleEffect::ForSelfAndBelow(bool withChildren, Step step) {
  step(*this);
  if (!withChildren || !Owner()) return;
  for (int i = 0; i < Owner()->ChildCount(); ++i)
    for (ParticleEffect* below : Owner()->Child(i)->GetComponentsInChildren<ParticleEffect>(true)) step(*below);
}

void ParticleEffect::Play(bool withChildren) {
  ForSelfAndBelow(withChildren, [](ParticleEffect& e) {
    e.playing_ = true;
    ++e.plays_;
  });
}

void ParticleEffect::Stop(bool withChildren) {
  ForSelfAndBelow(withChildren, [](ParticleEffect& e) { e.playing_ = false; });
}

void ParticleEffect::Clear(bool withChildren) {
  ForSelfAndBelow(withChildren, [](ParticleEffect& e) {
    e.particles_ = 0;
    ++e.clears_;
  });
}

void ParticleEffect::Emit(int count) {
  // Zero and negative counts are ignored, so a negative emitPerFrame cannot reduce the total.
  if (count > 0) particles_ += count;
}

void ParticleEffect::BindFields(FieldVisitor& fields) {
  fields.Field("playOnAwake", playOnAwake);
  fields.Field("emitPerFrame", emitPerFrame);
}

void ParticleEffect::Awake() {
  // Leaves the children out because each effect below handles its own playOnAwake when it wakes.
  if (playOnAwake) Play(false);
}

void ParticleEffect::Update() {
  // With emitPerFrame at 3, two updates while playing add 6 particles.
  if (playing_) Emit(emitPerFrame);
}

void Trail::Clear() {
  points_.clear();
  ++clears_;
}

void Trail::Update() {
  // Adds a point even when the object has not moved, so the list grows by one per update until
  // Clear.
  if (Owner()) AddPosition(Owner()->Position());
}

}  // namespace hotstart
