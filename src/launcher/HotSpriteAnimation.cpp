#include <hotstart/launcher/HotSpriteAnimation.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(HotSpriteAnimation);

void HotSpriteAnimation::BindFields(FieldVisitor& fields) {
  fields.Ref("animImage", animImage);
  fields.Field("frameIndex", frameIndex);
  fields.Field("framerate", framerate);
  fields.Field("ignoreTimeScale", ignoreTimeScale);
  fields.Field("isLoop", isLoop);
  fields.RefList("frames", frames);
}

void HotSpriteAnimation::SetFrames(std::vector<Handle<Sprite>> newFrames) {
  frames = std::move(newFrames);
  frameIndex = frames.empty() ? 0 : std::clamp(frameIndex, 0, static_cast<int>(frames.size()) - 1);
}

int HotSpriteAnimation::RepeatIndex(int val, int max) {
  if (max <= 0) return 0;
  const int rest = val % max;
  return rest < 0 ? rest + max : rest;
}

float HotSpriteAnimation::ReadClock() const {
  const Engine* engine = GetEngine();
  if (!engine) return 0;
  return static_cast<float>(ignoreTimeScale ? engine->RealtimeSinceStartup() : engine->Time().time);
}

int HotSpriteAnimation::Beginning() const {
  return framerate < 0 && !frames.empty() ? static_cast<int>(frames.size()) - 1 : 0;
}

bool HotSpriteAnimation::CanShow() const {
  return animImage && frameIndex >= 0 && static_cast<std::size_t>(frameIndex) < frames.size();
}

void HotSpriteAnimation::UpdateSprite() {
  if (!CanShow()) return;
  const float interval =
      framerate == 0 ? std::numeric_limits<float>::infinity() : std::fabs(1.0f / static_cast<float>(framerate));
  mUpdate = ReadClock() + interval;
  animImage->sprite = frames[static_cast<std::size_t>(frameIndex)];
}

void HotSpriteAnimation::Update() {
  if (!(ReadClock() > mUpdate) || !CanShow()) return;
  const long long next = Next();
  const auto count = static_cast<long long>(frames.size());
  if (!isLoop && (next < 0 || next >= count)) {
    SetEnabled(false);
    return;
  }
  frameIndex = RepeatIndex(static_cast<int>(next), static_cast<int>(count));
  UpdateSprite();
}

void HotSpriteAnimation::Play() {
  if (!Enabled() && !isLoop) {
    const long long next = Next();
    if (next < 0 || next >= static_cast<long long>(frames.size())) frameIndex = Beginning();
  }
  SetEnabled(true);
  UpdateSprite();
}

void HotSpriteAnimation::Pause() { SetEnabled(false); }

void HotSpriteAnimation::ResetToBeginning() {
  frameIndex = Beginning();
  UpdateSprite();
}

}  // namespace hotstart
