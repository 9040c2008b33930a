// Sprite frame animation on the manual clock: direction, looping, the end of a run, pause and
// play, the two clocks, and what happens without frames, image or a valid index.
#include <gtest/gtest.h>

#include <climits>
#include <memory>

#include <hotstart/engine/Engine.h>
#include <hotstart/engine/Widgets.h>
#include <hotstart/launcher/HotSpriteAnimation.h>

namespace hotstart {
namespace {

class HotSpriteAnimationTest : public ::testing::Test {
 protected:
  HotSpriteAnimationTest() {
    for (int i = 0; i < 4; ++i) sprites.push_back(std::make_shared<Sprite>("f" + std::to_string(i), 8, 8));
    SceneObject* object = engine.CreateObject("Anim");
    image = object->AddComponent<Image>();
    image->sprite = keep;
    anim = object->AddComponent<HotSpriteAnimation>();
    anim->animImage = image;
    anim->SetFrames(Frames(4));
  }

  std::vector<Handle<Sprite>> Frames(int count) const { return {sprites.begin(), sprites.begin() + count}; }
  std::string Shown() const { return image->sprite ? image->sprite->Name() : "none"; }
  // The sprite shown after each of `frames` frames, the clock moving `step` before each.
  std::vector<std::string> Run(int frames, double step) {
    std::vector<std::string> shown;
    for (int i = 0; i < frames; ++i) {
      clock->Advance(step);
      engine.RunFrame();
      shown.push_back(Shown());
    }
    return shown;
  }

  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{clock};
  std::vector<std::shared_ptr<Sprite>> sprites;
  std::shared_ptr<Sprite> keep = std::make_shared<Sprite>("keep", 8, 8);
  Image* image = nullptr;
  HotSpriteAnimation* anim = nullptr;
};

using Names = std::vector<std::string>;

TEST_F(HotSpriteAnimationTest, StepsByTheFramerateOneFrameAtATime) {
  const struct {
    const char* what;
    int framerate;
    bool loop;
    int start;
    double step;
    Names shown;
    bool enabledAfter;
  } cases[] = {
      {"forward, looping", 20, true, 0, 0.03, {"f0", "f1", "f1", "f2", "f2", "f3", "f3", "f0", "f0", "f1"}, true},
      {"backward, looping", -10, true, 1, 0.06, {"f1", "f0", "f0", "f3", "f3", "f2"}, true},
      {"forward, once", 20, false, 2, 0.03, {"f2", "f3", "f3", "f3", "f3"}, false},
      {"backward, once", -20, false, 1, 0.03, {"f1", "f0", "f0", "f0"}, false},
      // Frames longer than the interval slow it down: one step per frame, never two.
      {"slow frames", 20, true, 0, 0.2, {"f1", "f2", "f3", "f0"}, true},
      {"framerate 0", 0, true, 2, 0.5, {"f2", "f2", "f2"}, true},
  };
  for (const auto& c : cases) {
    anim->framerate = c.framerate;
    anim->isLoop = c.loop;
    anim->frameIndex = c.start;
    anim->Play();
    EXPECT_EQ(Shown(), "f" + std::to_string(c.start)) << c.what << ": Play shows the frame at once";
    EXPECT_EQ(Run(static_cast<int>(c.shown.size()), c.step), c.shown) << c.what;
    EXPECT_EQ(anim->Enabled(), c.enabledAfter) << c.what;
  }
}

TEST_F(HotSpriteAnimationTest, PlayPauseAndTheEndOfARun) {
  anim->isLoop = false;
  anim->frameIndex = 3;
  anim->Play();
  EXPECT_EQ(Run(2, 0.06), (Names{"f3", "f3"}));
  EXPECT_FALSE(anim->Enabled()) << "the run ended at the last frame";
  anim->Play();
  EXPECT_EQ(Shown(), "f0") << "an ended run starts again from the beginning";
  EXPECT_EQ(Run(1, 0.06), (Names{"f1"}));

  anim->Pause();
  EXPECT_EQ(Run(3, 0.06), (Names{"f1", "f1", "f1"}));
  anim->Play();
  EXPECT_EQ(Shown(), "f1") << "a paused run goes on where it stopped";
  EXPECT_EQ(Run(2, 0.03), (Names{"f1", "f2"})) << "timed from the Play";

  anim->framerate = -10;
  anim->ResetToBeginning();
  EXPECT_EQ(Shown(), "f3") << "backwards the beginning is the last frame";
  EXPECT_EQ(anim->frameIndex, 3);
}

TEST_F(HotSpriteAnimationTest, EnabledFromTheStartStepsAtTheFirstReadingAboveZero) {
  engine.RunFrame();  // the clock still reads 0
  EXPECT_EQ(Shown(), "keep");
  EXPECT_EQ(Run(1, 0.01), (Names{"f1"})) << "frame 0 itself is not shown first";
}

TEST_F(HotSpriteAnimationTest, GameTimeStandsStillWithTheTimeScale) {
  for (bool ignore : {true, false}) {
    anim->ignoreTimeScale = ignore;
    anim->isLoop = true;
    anim->frameIndex = 0;
    engine.SetTimeScale(0);
    anim->Play();
    EXPECT_EQ(Run(3, 0.06), ignore ? (Names{"f1", "f2", "f3"}) : (Names{"f0", "f0", "f0"})) << ignore;
    engine.SetTimeScale(1);
  }
}

TEST_F(HotSpriteAnimationTest, RepeatIndexWraps) {
  const int cases[][3] = {{-1, 4, 3}, {9, 4, 1},  {5, 0, 0},       {4, 4, 0},
                          {-8, 4, 0}, {7, -2, 0}, {INT_MIN, 4, 0}, {INT_MAX, 4, 3}};
  for (const auto& c : cases) EXPECT_EQ(HotSpriteAnimation::RepeatIndex(c[0], c[1]), c[2]) << c[0] << " " << c[1];
}

TEST_F(HotSpriteAnimationTest, WithoutFramesImageOrAValidIndexNothingHappens) {
  const struct {
    const char* what;
    int frames;
    bool withImage;
    int index;
  } cases[] = {
      {"no frames", 0, true, 0},       {"no image", 4, false, 1},        {"index past the end", 4, true, 7},
      {"negative index", 4, true, -3}, {"huge index", 4, true, INT_MAX},
  };
  for (const auto& c : cases) {
    anim->SetFrames(Frames(c.frames));
    anim->animImage = c.withImage ? Handle<Image>(image) : Handle<Image>();
    anim->frameIndex = c.index;
    anim->isLoop = true;
    image->sprite = keep;
    anim->Play();
    EXPECT_EQ(Run(4, 0.06), (Names{"keep", "keep", "keep", "keep"})) << c.what;
    EXPECT_EQ(anim->frameIndex, c.index) << c.what;
  }
  // New frames bring the index into range.
  anim->animImage = image;
  const struct {
    int index;
    int frames;
    int after;
  } moves[] = {{7, 4, 3}, {3, 2, 1}, {-3, 4, 0}, {2, 0, 0}, {1, 4, 1}};
  for (const auto& m : moves) {
    anim->frameIndex = m.index;
    anim->SetFrames(Frames(m.frames));
    EXPECT_EQ(anim->frameIndex, m.after) << m.index << " in " << m.frames;
  }
  anim->Play();
  EXPECT_EQ(Shown(), "f1");
}

}  // namespace
}  // namespace hotstart
