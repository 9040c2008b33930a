#pragma once
// The data form of vectors and rotations: arrays of numbers ([x, y], [x, y, z],
// [x, y, z, w]). Reading anything else raises std::invalid_argument.

#include <nlohmann/json_fwd.hpp>

#include <hotstart/engine/Quaternion.h>
#include <hotstart/engine/Vector2.h>
#include <hotstart/engine/Vector3.h>

namespace hotstart {

void to_json(nlohmann::json& j, const Vector2& v);
void from_json(const nlohmann::json& j, Vector2& v);
void to_json(nlohmann::json& j, const Vector3& v);
void from_json(const nlohmann::json& j, Vector3& v);
void to_json(nlohmann::json& j, const Quaternion& q);
void from_json(const nlohmann::json& j, Quaternion& q);

}  // namespace hotstart
