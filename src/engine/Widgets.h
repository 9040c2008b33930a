#pragma once
// The retained UI widgets: plain data components that templates carry (see ObjectData.h for
// the data form; each lists its stored fields below). The stand-in draws nothing; HeadlessView
// shows what they hold and clicks them. Main thread only.

#include <string>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Sprite.h>
#include <hotstart/engine/WidgetEvent.h>

namespace hotstart {

// A line of text. Stored: "text".
class Text : public Component {
 public:
  std::string text;

  void BindFields(FieldVisitor& fields) override;
};

// A sprite drawn in its object's rectangle (RectLayout). Stored: "sprite" (a reference).
class Image : public Component {
 public:
  Handle<Sprite> sprite;

  // Makes the rectangle's size (RectLayout::sizeDelta) the sprite's size in pixels, giving the
  // object a RectLayout when it has none; without a sprite nothing changes.
  void SetNativeSize();

  void BindFields(FieldVisitor& fields) override;
};

// A value within a range. Stored: "minValue", "maxValue", "value"; a stored value outside
// the range loads clamped.
class Slider : public Component {
 public:
  [[nodiscard]] float Value() const { return value_; }
  // Clamped to [MinValue, MaxValue]; NaN reads as MinValue.
  void SetValue(float value);
  [[nodiscard]] float MinValue() const { return min_; }
  [[nodiscard]] float MaxValue() const { return max_; }
  // A `max` below `min` is taken as `min`; the value is clamped to the new range.
  void SetRange(float min, float max);

  void BindFields(FieldVisitor& fields) override;

 private:
  float min_ = 0;
  float max_ = 1;
  float value_ = 0;
};

// A button: a click (HeadlessView::Click, or the platform's input) invokes onClick. Stores nothing.
class Button : public Component {
 public:
  WidgetEvent<> onClick;
};

// An on/off switch. Stored: "isOn". Changing the value invokes onValueChanged with the new one.
class Toggle : public Component {
 public:
  WidgetEvent<bool> onValueChanged;

  [[nodiscard]] bool IsOn() const { return isOn_; }
  // Invokes onValueChanged only when the value changes.
  void SetIsOn(bool on);

  void BindFields(FieldVisitor& fields) override;

 private:
  bool isOn_ = false;
};

}  // namespace hotstart
