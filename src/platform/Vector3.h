/*
 * Three floats with component-wise arithmetic: * and / pair x with x, y with y and z with z, and
 * == compares without a tolerance.
 */
#pragma once

namespace hotstart {

struct Vector3 {
  float x = 0, y = 0, z = 0;
  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator*(Vector3 o) const { return {x * o.x, y * o.y, z * o.z}; }
  constexpr Vector3 operator/(Vector3 o) const { return {x / o.x, y / o.y, z / o.z}; }
  constexpr bool operator==(const Vector3&) const = default;
};

}  // namespace hotstart
