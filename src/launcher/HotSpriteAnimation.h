#pragma once
// A frame animation in one image widget: the sprites of `Frames()` one after another at
// `framerate` frames per second (its sign gives the direction), looping or stopping at the
// end. The component's enabled state is the playing state: Pause and the end of a run that
// does not loop disable it, Play enables it. At most one frame is stepped per engine frame,
// and the next step is timed from this one, so slow frames slow the animation down instead
// of skipping frames.
//
// With no frames, no image, or a `frameIndex` outside the frames, nothing is shown and
// nothing steps; SetFrames brings the index into the new frames. Main thread only.

#include <vector>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Sprite.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {

class HotSpriteAnimation : public Component {
 public:
  // The image whose sprite changes. Stored: "animImage".
  Handle<Image> animImage;
  // Index in the frames of the frame shown. Stored: "frameIndex".
  int frameIndex = 0;
  // Frames per second; above 0 steps forwards, 0 or below backwards, 0 never steps.
  // Stored: "framerate".
  int framerate = 20;
  // True: timed on the real time since start; false: on the game time, which the time scale
  // slows or speeds. Stored: "ignoreTimeScale".
  bool ignoreTimeScale = true;
  // True: wrap around at either end; false: stop at the end. Stored: "isLoop".
  bool isLoop = true;

  // The frames in playing order. Stored: "frames".
  [[nodiscard]] const std::vector<Handle<Sprite>>& Frames() const { return frames; }
  // Replaces the frames; an index outside them moves to the nearest end (0 without frames).
  void SetFrames(std::vector<Handle<Sprite>> newFrames);

  // Plays on from `frameIndex` and shows it at once; a run that ended without looping starts
  // again from the beginning.
  void Play();
  // Stops stepping; the index and the image stay.
  void Pause();
  // Shows the beginning: frame 0, or the last frame when `framerate` is below 0.
  void ResetToBeginning();
  // `val` wrapped into 0 .. `max` - 1; 0 when `max` is 0 or below.
  [[nodiscard]] static int RepeatIndex(int val, int max);

  void BindFields(FieldVisitor& fields) override;

 protected:
  void Update() override;

 private:
  [[nodiscard]] float ReadClock() const;
  [[nodiscard]] int Beginning() const;
  // Frames, an image and an index within the frames.
  [[nodiscard]] bool CanShow() const;
  [[nodiscard]] long long Next() const { return framerate > 0 ? frameIndex + 1LL : frameIndex - 1LL; }
  void UpdateSprite();

  std::vector<Handle<Sprite>> frames;
  float mUpdate = 0;
};

}  // namespace hotstart
