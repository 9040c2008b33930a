/*
 * Stores the sprite's name in its base object and its pixel size.
 */
#include <hotstart/engine/Sprite.h>

namespace hotstart {

Sprite::Sprite(std::string name, std::uint32_t width, std::uint32_t height)
    : Object(std::move(name)), width_(width), height_(height) {}

}  // namespace hotstart
