#pragma once
// A plain-bytes asset from a bundle.

#include <string>

#include <hotstart/core/Bytes.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

class BinaryAsset final : public Object {
 public:
  BinaryAsset(std::string name, Bytes bytes);

  [[nodiscard]] const Bytes& GetBytes() const { return bytes_; }

 private:
  Bytes bytes_;
};

}  // namespace hotstart
