/*
 * Plain three-float arithmetic, usable in constant expressions. The product of two vectors works
 * per component, as scaling needs; Dot and Cross are separate functions.
 */
#pragma once

namespace hotstart {

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator*(Vector3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vector3 operator/(Vector3 o) const { return {x / o.x, y / o.y, z / o.z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr bool operator==(const Vector3&) const = default;
};

// Order matters: x cross y gives (0, 0, 1), and swapping the arguments flips the sign.
[[nodiscard]] constexpr Vector3 Cross(Vector3 a, Vector3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
[[nodiscard]] constexpr float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace hotstart
