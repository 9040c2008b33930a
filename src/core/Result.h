#pragma once
// A value or the text of why there is none. Readers of the packed formats return it so
// that the caller can log or show the reason; the error text names the subject.
// Result<void> is the same for an operation that gives nothing back but can fail.
// Reading Value() from a failure is a programming error (asserted).

#include <cassert>
#include <optional>
#include <string>
#include <utility>

namespace hotstart {

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}  // NOLINT: implicit by design
  static Result Failure(std::string error) {     // NOLINT(performance-unnecessary-value-param): moved
    Result r;
    r.error_ = std::move(error);
    return r;
  }

  [[nodiscard]] bool Ok() const { return value_.has_value(); }
  explicit operator bool() const { return Ok(); }
  // Only valid when Ok().
  [[nodiscard]] T& Value() & { return Checked(); }
  [[nodiscard]] const T& Value() const& { return const_cast<Result*>(this)->Checked(); }
  [[nodiscard]] T&& Value() && { return std::move(Checked()); }
  T* operator->() { return &Checked(); }
  const T* operator->() const { return &const_cast<Result*>(this)->Checked(); }
  // Empty when Ok().
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  Result() = default;
  T& Checked() {
    assert(value_.has_value() && "Value() read from a failed Result");
    return *value_;
  }
  std::optional<T> value_;
  std::string error_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;  // success
  static Result Failure(std::string error) {
    Result r;
    r.failed_ = true;
    r.error_ = std::move(error);
    return r;
  }
  [[nodiscard]] bool Ok() const { return !failed_; }
  explicit operator bool() const { return Ok(); }
  [[nodiscard]] const std::string& Error() const { return error_; }

 private:
  bool failed_ = false;
  std::string error_;
};

}  // namespace hotstart
