#pragma once

#include <nlohmann/json.hpp>

namespace hotstart {

struct Vector2 {
  float x = 0, y = 0;
  constexpr bool operator==(const Vector2&) const = default;
};

// Stored as [x, y]; anything else raises nlohmann::json's error (the template loader reports it).
inline void to_json(nlohmann::json& json, const Vector2& value) { json = {value.x, value.y}; }
inline void from_json(const nlohmann::json& json, Vector2& value) {
  if (!json.is_array() || json.size() != 2) throw nlohmann::json::other_error::create(501, "not [x, y]", &json);
  value = {json.at(0).get<float>(), json.at(1).get<float>()};
}

}  // namespace hotstart
