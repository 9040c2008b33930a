#pragma once
// A rotation as a unit quaternion (x, y, z, w). Products compose rotations right to left:
// (a * b) * v rotates v by b, then by a.

#include <cmath>

#include <hotstart/engine/Vector3.h>

namespace hotstart {

struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;

  [[nodiscard]] static constexpr Quaternion Identity() { return {}; }
  // `degrees` about `axis` (any length but 0), counter-clockwise looking down the axis.
  [[nodiscard]] static Quaternion AngleAxis(float degrees, Vector3 axis) {
    const float length = std::sqrt(Dot(axis, axis));
    if (length == 0) return {};
    const float half = degrees * 3.14159265358979f / 360.0f;
    const float s = std::sin(half) / length;
    return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
  }

  constexpr Quaternion operator*(Quaternion b) const {
    return {w * b.x + x * b.w + y * b.z - z * b.y, w * b.y - x * b.z + y * b.w + z * b.x,
            w * b.z + x * b.y - y * b.x + z * b.w, w * b.w - x * b.x - y * b.y - z * b.z};
  }
  // `v` rotated by this quaternion (taken as unit length).
  constexpr Vector3 operator*(Vector3 v) const {
    const Vector3 axis{x, y, z};
    const Vector3 t = Cross(axis, v) * 2.0f;
    return v + t * w + Cross(axis, t);
  }
  constexpr bool operator==(const Quaternion&) const = default;
};

// The opposite rotation; the identity for a zero quaternion.
[[nodiscard]] constexpr Quaternion Inverse(Quaternion q) {
  const float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
  if (norm == 0) return {};
  return {-q.x / norm, -q.y / norm, -q.z / norm, q.w / norm};
}

}  // namespace hotstart
