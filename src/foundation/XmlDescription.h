#pragma once
// XML mapping of plain data classes without reflection: a class names its attributes and
// element lists once, in XmlFields<T>::kFields, and that one description drives both the
// writer and the reader, so the two cannot drift apart.
//
//   template <> struct XmlFields<Patch> {
//     static constexpr auto kFields = std::make_tuple(XmlAttr("Name", &Patch::Name), ...);
//   };
//
// Attributes hold texts, single-precision reals and 32-bit integers in XML Schema syntax
// (XmlValues); element lists hold described classes, one element per item, named after the
// field. Elements and attributes not described are ignored; a missing attribute keeps the
// field's initial value and a missing list is empty (null for a NullableList).

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <tuple>
#include <type_traits>
#include <pugixml.hpp>

#include <hotstart/core/Result.h>
#include <hotstart/foundation/NullableList.h>
#include <hotstart/foundation/XmlValues.h>

namespace hotstart {

template <typename T>
struct XmlFields;

template <typename C, typename V>
struct XmlAttribute {
  const char* name;
  V C::*member;
};
template <typename C, typename L>
struct XmlElements {
  const char* name;
  L C::*member;
};

template <typename C, typename V>
constexpr XmlAttribute<C, V> XmlAttr(const char* name, V C::*member) {
  return {name, member};
}
template <typename C, typename L>
constexpr XmlElements<C, L> XmlList(const char* name, L C::*member) {
  return {name, member};
}

class XmlDescription {
 public:
  // Writes the described attributes and element lists of `obj` into `node`.
  template <typename T>
  static void Write(pugi::xml_node node, const T& obj) {
    std::apply([&](const auto&... field) { (WriteField(node, obj, field), ...); }, XmlFields<T>::kFields);
  }

  // The heap bytes that Read<T>(node) takes beyond the T itself: the described lists below
  // `node` with their items, and every text too long for a string's own storage. Counted from
  // the tree without building anything, so that a caller can refuse a document first.
  template <typename T>
  [[nodiscard]] static std::size_t RecordBytes(const pugi::xml_node& node) {
    std::size_t bytes = 0;
    std::apply([&](const auto&... field) { ((bytes += FieldBytes(node, field)), ...); }, XmlFields<T>::kFields);
    return bytes;
  }

  // Reads a T from `node`. Fails on an attribute that does not parse as its field's type;
  // the error names the path of elements down to it.
  template <typename T>
  [[nodiscard]] static Result<T> Read(const pugi::xml_node& node) {
    T obj{};
    Result<void> read;
    std::apply([&](const auto&... field) { ((read = ReadField(node, obj, field)) && ...); }, XmlFields<T>::kFields);
    if (!read) return Result<T>::Failure(read.Error());
    return obj;
  }

 private:
  template <typename T, typename C, typename V>
  static void WriteField(pugi::xml_node node, const T& obj, const XmlAttribute<C, V>& field) {
    const V& value = obj.*field.member;
    auto attribute = node.append_attribute(field.name);
    if constexpr (std::is_same_v<V, std::string>) {
      attribute = value.c_str();
    } else if constexpr (std::is_same_v<V, float>) {
      attribute = XmlValues::FormatSingle(value).c_str();
    } else {
      static_assert(std::is_integral_v<V>, "attributes hold texts, floats or integers");
      attribute = std::to_string(value).c_str();
    }
  }
  template <typename T, typename C, typename L>
  static void WriteField(pugi::xml_node node, const T& obj, const XmlElements<C, L>& field) {
    for (const auto& item : obj.*field.member) Write(node.append_child(field.name), item);
  }

  template <typename T, typename C, typename V>
  static Result<void> ReadField(const pugi::xml_node& node, T& obj, const XmlAttribute<C, V>& field) {
    if (XmlValues::ReadAttribute(node, field.name, obj.*field.member)) return {};
    return Result<void>::Failure(std::string(field.name) + " '" + node.attribute(field.name).value() +
                                 "' is not a number");
  }
  template <typename T, typename C, typename L>
  static Result<void> ReadField(const pugi::xml_node& node, T& obj, const XmlElements<C, L>& field) {
    using Item = typename L::value_type;
    L& list = obj.*field.member;
    if (!node.child(field.name)) {
      if constexpr (std::is_same_v<L, NullableList<Item>>) list = L::Null();
      return {};
    }
    const auto children = node.children(field.name);
    list.reserve(static_cast<std::size_t>(std::distance(children.begin(), children.end())));
    std::size_t index = 0;
    for (auto child : children) {
      ++index;
      auto item = Read<Item>(child);
      if (!item) return Result<void>::Failure(Where(child, index) + ": " + item.Error());
      list.push_back(std::move(item).Value());
    }
    return {};
  }

  template <typename C, typename V>
  static std::size_t FieldBytes(const pugi::xml_node& node, const XmlAttribute<C, V>& field) {
    if constexpr (std::is_same_v<V, std::string>) {
      // libstdc++ keeps up to 15 characters inside the string; a longer text takes its length
      // and the terminator, rounded up by the allocator, plus the allocator's own header.
      const std::size_t length = std::strlen(node.attribute(field.name).value());
      return length <= 15 ? 0 : (length + 1 + 15) / 16 * 16 + 16;
    } else {
      return 0;
    }
  }
  template <typename C, typename L>
  static std::size_t FieldBytes(const pugi::xml_node& node, const XmlElements<C, L>& field) {
    using Item = typename L::value_type;
    std::size_t bytes = 0;
    for (auto child : node.children(field.name)) bytes += sizeof(Item) + RecordBytes<Item>(child);
    return bytes;
  }

  // "Files 2 (Name 'ui')": the element, its position among its namesakes, and its name
  // attribute when it has one.
  static std::string Where(const pugi::xml_node& node, std::size_t index) {
    std::string where = std::string(node.name()) + " " + std::to_string(index);
    if (auto name = node.attribute("Name")) where += std::string(" (Name '") + name.value() + "')";
    return where;
  }
};

}  // namespace hotstart
