#include "PackRecording.h"

#include <array>
#include <functional>
#include <string_view>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/resources/OfflineData.h>

namespace hotstart::pack {
namespace {

using nlohmann::json;

// Stands in for the component types of the game, which this tool does not know: the
// recording needs only the tree's shape and the engine's own components.
class UnknownComponent final : public Component {};
HOTSTART_REGISTER_COMPONENT(UnknownComponent);

constexpr std::array<std::string_view, 3> kRecordingTypes = {"OfflineData", "EffectOfflineData", "UIOfflineData"};

bool IsRecordingType(const json& component) {
  if (!component.is_object()) return false;
  auto type = component.find("type");
  if (type == component.end() || !type->is_string()) return false;
  const auto& name = type->get_ref<const std::string&>();
  for (std::string_view t : kRecordingTypes)
    if (name == t) return true;
  return false;
}

// Calls `visit` for every object entry of the tree, depth first, root first; stops early when
// `visit` answers false.
bool Walk(const json& node, const std::function<bool(const json&)>& visit) {
  if (!node.is_object() || !visit(node)) return false;
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (const auto& child : *children)
      if (!Walk(child, visit)) return false;
  return true;
}

// Replaces the components of unknown types with stand-ins that keep their positions.
void StandIn(json& node) {
  if (!node.is_object()) return;
  if (auto components = node.find("components"); components != node.end() && components->is_array())
    for (auto& component : *components) {
      auto type = component.is_object() ? component.find("type") : component.end();
      if (type != component.end() && type->is_string() &&
          !ComponentRegistry::Instance().Has(type->get_ref<const std::string&>()))
        component = {{"type", "UnknownComponent"}};
    }
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (auto& child : *children) StandIn(child);
}

// Copies the recordings of `saved` (the recorded stand-in tree) into `original`, and the
// components the recording added to an object after its own ones.
void Merge(json& original, const json& saved) {
  const json& savedComponents = saved["components"];
  if (!savedComponents.empty()) {
    json& components = original["components"];
    if (!components.is_array()) components = json::array();
    for (std::size_t j = 0; j < savedComponents.size(); ++j) {
      if (j >= components.size())
        components.push_back(savedComponents[j]);
      else if (IsRecordingType(components[j]))
        components[j]["fields"] = savedComponents[j]["fields"];
    }
  }
  const json& savedChildren = saved["children"];
  for (std::size_t k = 0; k < savedChildren.size(); ++k) Merge(original["children"][k], savedChildren[k]);
}

}  // namespace

Result<RecordedTemplate> RecordTemplate(const json& tree) {
  using R = Result<RecordedTemplate>;
  bool carries = false;
  Walk(tree, [&](const json& node) {
    if (auto components = node.find("components"); components != node.end() && components->is_array())
      for (const auto& component : *components) carries = carries || IsRecordingType(component);
    return !carries;
  });
  if (!carries) return RecordedTemplate{tree, false};

  json standIn = tree;
  StandIn(standIn);
  auto built = ObjectData::BuildTemplate(standIn);
  if (!built) return R::Failure(built.Error());
  for (OfflineData* recording : built.Value()->GetComponentsInChildren<OfflineData>(true)) recording->BindData();
  json merged = tree;
  Merge(merged, ObjectData::Save(*built.Value()));
  return RecordedTemplate{std::move(merged), true};
}

std::optional<std::string> DescribeRecording(const json& tree) {
  std::optional<std::string> description;
  Walk(tree, [&](const json& node) {
    if (auto components = node.find("components"); components != node.end() && components->is_array())
      for (const auto& component : *components) {
        if (!IsRecordingType(component)) continue;
        std::size_t points = 0;
        if (auto fields = component.find("fields"); fields != component.end() && fields->is_object())
          if (auto all = fields->find("m_AllPoint"); all != fields->end() && all->is_array()) points = all->size();
        description = component["type"].get<std::string>() + ": " + std::to_string(points) + " points";
        return false;
      }
    return true;
  });
  return description;
}

}  // namespace hotstart::pack
