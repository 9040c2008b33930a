#pragma once
// The one number syntax that stored documents use, whatever the device's locale: an optional
// sign, digits with at most one ".", an optional exponent. No group separators, no
// hexadecimal, no words such as "inf".

#include <string_view>

namespace hotstart {

[[nodiscard]] bool IsPlainReal(std::string_view text);

}  // namespace hotstart
