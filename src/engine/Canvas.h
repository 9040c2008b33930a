#pragma once
// The top of a UI tree and how it scales to the screen. Plain data components; the stand-in
// draws nothing.

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Vector2.h>

namespace hotstart {

// Marks the object whose subtree is drawn as UI. Stores nothing.
class Canvas : public Component {};

// How a canvas scales with the screen. Stored: "uiScaleMode" ("ConstantPixelSize",
// "ScaleWithScreenSize" or "ConstantPhysicalSize"), "referenceResolution" ([w, h]) and
// "matchWidthOrHeight"; a stored match outside 0..1 loads clamped.
class CanvasScaler : public Component {
 public:
  enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize, ConstantPhysicalSize };

  ScaleMode uiScaleMode = ScaleMode::ConstantPixelSize;
  // The resolution the UI is laid out for, in pixels.
  Vector2 referenceResolution{800, 600};

  // With ScaleWithScreenSize: 0 matches the width, 1 the height, between them a blend.
  [[nodiscard]] float MatchWidthOrHeight() const { return match_; }
  // Clamped to 0..1; NaN reads as 0.
  void SetMatchWidthOrHeight(float match);

  void BindFields(FieldVisitor& fields) override;

 private:
  float match_ = 0;
};

}  // namespace hotstart
