#pragma once
// A list that can also be absent, as the lists of the serialised data classes can: a
// reader fills it, or marks it null when the document or stream holds none. It is a
// std::vector in every other respect; a list that holds items is never null.

#include <utility>
#include <vector>

namespace hotstart {

template <typename T>
class NullableList : public std::vector<T> {
 public:
  using std::vector<T>::vector;
  NullableList() = default;
  NullableList(std::vector<T> items) : std::vector<T>(std::move(items)) {}  // NOLINT: implicit by design

  [[nodiscard]] static NullableList Null() {
    NullableList list;
    list.null_ = true;
    return list;
  }
  [[nodiscard]] bool IsNull() const { return null_ && this->empty(); }

  friend bool operator==(const NullableList& a, const NullableList& b) {
    return a.IsNull() == b.IsNull() && static_cast<const std::vector<T>&>(a) == static_cast<const std::vector<T>&>(b);
  }

 private:
  bool null_ = false;
};

}  // namespace hotstart
