#pragma once
// A value or the text of why there is none. Readers of the packed formats return it so
// that the caller can log or show the reason; the error text names the subject.

#include <optional>
#include <string>
#include <utility>

namespace hotstart {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  static Result Failure(std::string error) {
    Result r;
    r.error_ = std::move(error);
    return r;
  }

  [[nodiscard]] bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  // Only valid when Ok().
  [[nodiscard]] T& Value() & { return *value_; }
  [[nodiscard]] const T& Value() const& { return *value_; }
  [[nodiscard]] T&& Value() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  // Empty when Ok().
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  Result() = default;
  std::optional<T> value_;
  std::string error_;
};

}  // namespace hotstart
