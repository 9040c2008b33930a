/*
 * Binds the widgets' stored fields to a FieldVisitor, keeps a slider's value inside its range and
 * invokes a toggle's event only on a real change.
 */
#include <hotstart/engine/Widgets.h>

#include <algorithm>
#include <cmath>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/RectLayout.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(Text);
HOTSTART_REGISTER_COMPONENT(Image);
HOTSTART_REGISTER_COMPONENT(Slider);
HOTSTART_REGISTER_COMPONENT(Button);
HOTSTART_REGISTER_COMPONENT(Toggle);

void Text::BindFields(FieldVisitor& f) { f.Field("text", text); }

void Image::SetNativeSize() {
  const Sprite* s = sprite.Get();
  SceneObject* object = Owner();
  if (!s || !object) return;
  auto* rect = object->GetComponent<RectLayout>();
  if (!rect) rect = object->AddComponent<RectLayout>();
  rect->sizeDelta = {static_cast<float>(s->Width()), static_cast<float>(s->Height())};
}

void Image::BindFields(FieldVisitor& f) { f.Ref("sprite", sprite); }

void Slider::SetValue(float value) { value_ = std::isnan(value) ? min_ : std::clamp(value, min_, max_); }

void Slider::SetRange(float min, float max) {
  // min_ is settled first because max_ is checked against it; std::clamp needs min_ <= max_.
  min_ = std::isnan(min) ? 0.0f : min;
  max_ = std::isnan(max) || max < min_ ? min_ : max;
  SetValue(value_);
}

void Slider::BindFields(FieldVisitor& f) {
  float min = min_, max = max_, value = value_;
  f.Field("minValue", min);
  f.Field("maxValue", max);
  f.Field("value", value);
  if (f.Loading()) {
    // The range goes first: on a new slider (0 to 1), setting a stored 15 before its range 10 to
    // 20 would clamp it to 1.
    SetRange(min, max);
    SetValue(value);
  }
}

void Toggle::SetIsOn(bool on) {
  if (isOn_ == on) return;
  // Stored before the call, so a listener that sets the same value again returns at once.
  isOn_ = on;
  onValueChanged.Invoke(on);
}

// Bound directly, not through SetIsOn, so loading invokes no listener.
void Toggle::BindFields(FieldVisitor& f) { f.Field("isOn", isOn_); }

}  // namespace hotstart
