#pragma once
// A sprite asset: a name and a size in pixels (the stand-in draws nothing).

#include <cstdint>
#include <string>

#include <hotstart/engine/Object.h>

namespace hotstart {

class Sprite final : public Object {
 public:
  Sprite(std::string name, std::uint32_t width, std::uint32_t height);

  [[nodiscard]] std::uint32_t Width() const { return width_; }
  [[nodiscard]] std::uint32_t Height() const { return height_; }

 private:
  std::uint32_t width_;
  std::uint32_t height_;
};

}  // namespace hotstart
