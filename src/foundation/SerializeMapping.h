#pragma once
// How a data class maps onto the serialised forms, for BinarySerializeOpt. A class that can
// be written as XML specialises XmlMapping with:
//   static constexpr std::string_view kRoot;       // root element name
//   static constexpr std::string_view kTypeName;   // for log lines
//   static void Write(pugi::xml_node root, const T&);
//   static Result<T> Read(const pugi::xml_node& root);  // error names the bad element
// A class stored as an [MS-NRBF] graph specialises NrbfMapping with:
//   static constexpr std::string_view kTypeName;
//   static Result<Bytes> Write(const T&);
//   static Result<T> Read(std::span<const std::uint8_t>);

namespace hotstart {

template <typename T>
struct XmlMapping;

template <typename T>
struct NrbfMapping;

}  // namespace hotstart
