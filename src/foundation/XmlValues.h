#pragma once
// Scalar texts of XML documents in XML Schema syntax, as the platform's XML serialiser
// reads and writes them: numbers with "." and an optional exponent, surrounded by blanks
// at most; "INF", "-INF" and "NaN" for the special reals. Also the shared helpers that the
// document mappings use on pugixml nodes.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <pugixml.hpp>

namespace hotstart {

class XmlValues {
 public:
  [[nodiscard]] static std::string FormatSingle(float value);  // shortest text that reads back exactly
  [[nodiscard]] static std::optional<float> ParseSingle(std::string_view text);
  [[nodiscard]] static std::optional<std::int32_t> ParseInt32(std::string_view text);
  [[nodiscard]] static std::optional<std::uint32_t> ParseUInt32(std::string_view text);

  // Attribute readers for the mappings: a missing attribute keeps `out` and succeeds; a
  // present one that does not parse fails.
  [[nodiscard]] static bool ReadAttribute(const pugi::xml_node& node, const char* name, std::string& out);
  [[nodiscard]] static bool ReadAttribute(const pugi::xml_node& node, const char* name, float& out);
  [[nodiscard]] static bool ReadAttribute(const pugi::xml_node& node, const char* name, std::int32_t& out);
  [[nodiscard]] static bool ReadAttribute(const pugi::xml_node& node, const char* name, std::uint32_t& out);
};

}  // namespace hotstart
