#pragma once
// The packed MD5 list: one record per bundle packed in the application, with the MD5 text
// and the size in kilobytes of its packed file. Stored as the built-in resource "ABMD5", an
// [MS-NRBF] graph whose root is an ABMD5 of the library "Resource"; it also maps onto XML
// (root "ABMD5", one "ABMD5List" element per record with attributes Name, MD5, Size).

#include <span>
#include <string>
#include <string_view>
#include <tuple>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/foundation/NullableList.h>
#include <hotstart/foundation/SerializeMapping.h>
#include <hotstart/foundation/XmlDescription.h>

namespace hotstart {

struct ABMD5Base {
  std::string Name;  // file name in the packed folder and in the copy folder
  std::string MD5;   // MD5 text of the packed file
  float Size = 0;    // kilobytes
  bool operator==(const ABMD5Base&) const = default;
};

struct ABMD5 {
  NullableList<ABMD5Base> ABMD5List;  // null when the stream holds none
  bool operator==(const ABMD5&) const = default;
};

// Reads the graph the build tool writes: a root of class ABMD5 holding a generic list of
// ABMD5Base records, members found by name, library names ignored. The error starts with
// "not a packed MD5 list: " and says what was wrong.
[[nodiscard]] Result<ABMD5> ReadABMD5(std::span<const std::uint8_t> bytes);
[[nodiscard]] Result<Bytes> WriteABMD5(const ABMD5& list);

template <>
struct NrbfMapping<ABMD5> {
  static constexpr std::string_view kTypeName = "ABMD5";
  static Result<Bytes> Write(const ABMD5& list) { return WriteABMD5(list); }
  static Result<ABMD5> Read(std::span<const std::uint8_t> bytes) { return ReadABMD5(bytes); }
};

template <>
struct XmlFields<ABMD5Base> {
  static constexpr auto kFields = std::make_tuple(XmlAttr("Name", &ABMD5Base::Name), XmlAttr("MD5", &ABMD5Base::MD5),
                                                  XmlAttr("Size", &ABMD5Base::Size));
};
template <>
struct XmlFields<ABMD5> {
  static constexpr auto kFields = std::make_tuple(XmlList("ABMD5List", &ABMD5::ABMD5List));
};

template <>
struct XmlMapping<ABMD5> {
  static constexpr std::string_view kRoot = "ABMD5";
  static constexpr std::string_view kTypeName = "ABMD5";
  static void Write(pugi::xml_node root, const ABMD5& list) { XmlDescription::Write(root, list); }
  static Result<ABMD5> Read(const pugi::xml_node& root) { return XmlDescription::Read<ABMD5>(root); }
};

}  // namespace hotstart
