#pragma once
// A text asset from a bundle: its bytes exactly as packed, also readable as text.

#include <string>
#include <string_view>

#include <hotstart/core/Bytes.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

class TextAsset final : public Object {
 public:
  TextAsset(std::string name, Bytes bytes);

  [[nodiscard]] const Bytes& GetBytes() const { return bytes_; }
  // The same bytes as text (no decoding, no byte-order mark removed).
  [[nodiscard]] std::string_view Text() const;

 private:
  Bytes bytes_;
};

}  // namespace hotstart
