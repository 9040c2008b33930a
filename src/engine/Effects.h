#pragma once
// Visual effects of the stand-in: particle effects and trails. They draw nothing; their
// state (playing, particles alive, trail points, how often they were cleared or played) is
// what callers and tests observe.

#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Vector3.h>

namespace hotstart {

// A particle effect: while playing it emits `emitPerFrame` particles every frame; nothing
// dies on its own.
class ParticleEffect final : public Component {
 public:
  // Start playing when the component first wakes in an active scene.
  bool playOnAwake = true;
  int emitPerFrame = 1;

  [[nodiscard]] bool IsPlaying() const { return playing_; }
  [[nodiscard]] int ParticleCount() const { return particles_; }
  // Play calls received, the one of playOnAwake included.
  [[nodiscard]] int PlayCount() const { return plays_; }
  [[nodiscard]] int ClearCount() const { return clears_; }

  // With `withChildren` the same for every particle effect on the objects below this one,
  // inactive ones included.
  void Play(bool withChildren = true);
  void Stop(bool withChildren = true);
  void Clear(bool withChildren = true);  // removes every particle; playing goes on
  void Emit(int count);

  void BindFields(FieldVisitor& fields) override;

 protected:
  void Awake() override;
  void Update() override;

 private:
  template <class Step>
  void ForSelfAndBelow(bool withChildren, Step step);
  bool playing_ = false;
  int particles_ = 0;
  int plays_ = 0;
  int clears_ = 0;
};

// A trail: every frame while enabled and active it adds its object's world position.
class Trail final : public Component {
 public:
  [[nodiscard]] const std::vector<Vector3>& Points() const { return points_; }
  [[nodiscard]] int ClearCount() const { return clears_; }
  void AddPosition(Vector3 world) { points_.push_back(world); }
  void Clear();

 protected:
  void Update() override;

 private:
  std::vector<Vector3> points_;
  int clears_ = 0;
};

}  // namespace hotstart
