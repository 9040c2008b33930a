/*
 * Registers the canvas components and converts the scaler's settings to and from stored data. The
 * scale mode is stored by name through the JSON conversion functions below, which the JSON library
 * finds by argument-dependent lookup, so they must stay in this namespace.
 */
#include <hotstart/engine/Canvas.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/VectorJson.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(Canvas);
HOTSTART_REGISTER_COMPONENT(CanvasScaler);

namespace {

// These names are the stored form; changing one makes existing data with the old name fail to
// load.
constexpr std::array<std::pair<CanvasScaler::ScaleMode, const char*>, 3> kModeNames{{
    {CanvasScaler::ScaleMode::ConstantPixelSize, "ConstantPixelSize"},
    {CanvasScaler::ScaleMode::ScaleWithScreenSize, "ScaleWithScreenSize"},
    {CanvasScaler::ScaleMode::ConstantPhysicalSize, "ConstantPhysicalSize"},
}};

}  // namespace

void to_json(nlohmann::json& json, const CanvasScaler::ScaleMode& mode) {
  for (const auto& [value, name] : kModeNames)
    if (value == mode) json = name;
}

// Throws for a value that is not a string as well as for an unknown name, and leaves mode
// untouched then.
void from_json(const nlohmann::json& json, CanvasScaler::ScaleMode& mode) {
  const auto& name = json.get_ref<const std::string&>();
  for (const auto& [value, text] : kModeNames)
    if (name == text) {
      mode = value;
      return;
    }
  throw nlohmann::json::other_error::create(501, "unknown scale mode '" + name + "'", &json);
}

void CanvasScaler::SetMatchWidthOrHeight(float match) {
  // NaN needs its own test because clamp would return it unchanged.
  match_ = std::isnan(match) ? 0.0f : std::clamp(match, 0.0f, 1.0f);
}

void CanvasScaler::BindFields(FieldVisitor& f) {
  f.Field("uiScaleMode", uiScaleMode);
  f.Field("referenceResolution", referenceResolution);
  // Goes through a local so that a loaded value passes the setter: a stored 1.5 becomes 1.
  float match = match_;
  f.Field("matchWidthOrHeight", match);
  if (f.Loading()) SetMatchWidthOrHeight(match);
}

}  // namespace hotstart
