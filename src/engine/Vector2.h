/*
 * A pair of floats, zero by default, with exact equality.
 */
#pragma once

namespace hotstart {

struct Vector2 {
  float x = 0, y = 0;
  constexpr bool operator==(const Vector2&) const = default;
};

}  // namespace hotstart
