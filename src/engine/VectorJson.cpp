/*
 * Converts vectors and quaternions to and from JSON arrays through the to_json and from_json
 * overloads that nlohmann::json finds by argument type. Each reader goes through Numbers, which
 * checks the input before the target is assigned, so a failed read leaves the target unchanged.
 */
#include <hotstart/engine/VectorJson.h>

#include <array>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

namespace hotstart {
namespace {

template <std::size_t N>
std::array<float, N> Numbers(const nlohmann::json& j) {
  // The length must match exactly: [1, 2, 3] is refused for a Vector2 rather than cut.
  if (!j.is_array() || j.size() != N) throw std::invalid_argument("not an array of " + std::to_string(N) + " numbers");
  std::array<float, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    // Integers pass and become floats; null, strings and booleans throw.
    if (!j[i].is_number()) throw std::invalid_argument("not an array of " + std::to_string(N) + " numbers");
    out[i] = j[i].get<float>();
  }
  return out;
}

}  // namespace

void to_json(nlohmann::json& j, const Vector2& v) { j = {v.x, v.y}; }
void from_json(const nlohmann::json& j, Vector2& v) {
  const auto n = Numbers<2>(j);
  v = {n[0], n[1]};
}
void to_json(nlohmann::json& j, const Vector3& v) { j = {v.x, v.y, v.z}; }
void from_json(const nlohmann::json& j, Vector3& v) {
  const auto n = Numbers<3>(j);
  v = {n[0], n[1], n[2]};
}
void to_json(nlohmann::json& j, const Quaternion& q) { j = {q.x, q.y, q.z, q.w}; }
void from_json(const nlohmann::json& j, Quaternion& q) {
  const auto n = Numbers<4>(j);
  q = {n[0], n[1], n[2], n[3]};
}

}  // namespace hotstart
