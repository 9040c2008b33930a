#pragma once
// A JSON document tree for the look-ups of JsonExtension. Objects keep their members in
// document order; items are shared pointers, so a node can sit in several collections at
// once (the rows that a table match returns are the table's own). A JSON null item is
// stored as an absent item (nullptr).

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <hotstart/core/JsonNesting.h>
#include <hotstart/core/Result.h>

namespace hotstart {

class JsonNode {
 public:
  enum class Kind { None, Object, Array, String, Number, Boolean };
  using Ptr = std::shared_ptr<JsonNode>;

  static constexpr int kMaxDepth = kMaxJsonNesting;

  // A new empty node, of kind None until an item is added.
  JsonNode() = default;

  // The whole of `text` as one document; a document that is null gives an Ok nullptr.
  // Fails, naming the place, on malformed text or nesting deeper than kMaxDepth. Numbers
  // are read with "." as decimal separator whatever the device's locale.
  [[nodiscard]] static Result<Ptr> Parse(std::string_view text);

  [[nodiscard]] Kind GetKind() const { return kind_; }
  [[nodiscard]] bool IsObject() const { return kind_ == Kind::Object; }
  // Items of an array or members of an object; 0 for every other kind.
  [[nodiscard]] std::size_t Count() const;
  [[nodiscard]] bool HasKey(std::string_view key) const;
  // The item under `key`; fails when this is no object or holds no such key.
  [[nodiscard]] Result<Ptr> Item(std::string_view key) const;
  // The item at `index` of an array, or the value of the member at that position in an
  // object; fails for other kinds and positions out of range.
  [[nodiscard]] Result<Ptr> Item(std::size_t index) const;

  // The text of the node: a string's characters, a number's shortest round-trip text with
  // "." ("42", "2.5", "1E+21"), "True" or "False", and "[object]", "[array]" or "" for
  // the other kinds.
  [[nodiscard]] std::string Text() const;

  // Adds `item` itself (not a copy) at the end; a node of kind None becomes an array.
  // False, and nothing added, for a node of another kind than None or Array.
  [[nodiscard]] bool Add(Ptr item);
  // Sets the member `key` of an object (in place when it exists, else at the end); a
  // node of kind None becomes an object. False for other kinds.
  [[nodiscard]] bool Set(std::string_view key, Ptr value);

  static Ptr MakeString(std::string text);
  static Ptr MakeNumber(double value);
  static Ptr MakeInteger(std::int64_t value);
  static Ptr MakeBoolean(bool value);

 private:
  friend class JsonNodeBuilder;

  template <class T>
  static Ptr MakeScalar(Kind kind, T value);

  Kind kind_ = Kind::None;
  // String: the text; Number: the integer or real; Boolean: the value.
  std::variant<std::monostate, std::string, std::int64_t, std::uint64_t, double, bool> value_;
  std::vector<Ptr> items_;                                 // Array: items; Object: member values in order
  std::map<std::string, std::size_t, std::less<>> index_;  // Object: member name to position
};

}  // namespace hotstart
