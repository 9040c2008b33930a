#pragma once
// The server information document ("ServerInfo.xml", and its local copy "LocalInfo.xml"):
// game versions, each with numbered patch sets of files. Elements and attributes:
//   <ServerInfo> <GameVersion Version> <Patches Version Des> <Files Name Url Platform MD5 Size/>
// Only the last patch set of a game version is current. Unknown elements and attributes are
// ignored; a missing list is an empty one, a missing attribute an empty text or 0.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Result.h"
#include "foundation/SerializeMapping.h"

namespace pugi {
class xml_node;
}

namespace hotstart {

struct Patch {
  std::string Name;      // file name; last path segment of Url
  std::string Url;       // relative to the hot-resource address and folder
  std::string Platform;  // platform tags, matched as substrings
  std::string MD5;       // MD5 text
  float Size = 0;        // kilobytes
  bool operator==(const Patch&) const = default;
};

struct Patches {
  std::int32_t Version = 0;
  std::string Des;
  std::vector<Patch> Files;
  bool operator==(const Patches&) const = default;
};

struct VersionInfo {
  std::string Version;
  std::vector<::hotstart::Patches> Patches;  // in document order; the last is current
  bool operator==(const VersionInfo&) const = default;
};

struct ServerInfo {
  std::vector<VersionInfo> GameVersion;
  bool operator==(const ServerInfo&) const = default;
};

template <>
struct XmlMapping<ServerInfo> {
  static constexpr std::string_view kRoot = "ServerInfo";
  static constexpr std::string_view kTypeName = "ServerInfo";
  static void Write(pugi::xml_node root, const ServerInfo& info);
  // Fails on a number attribute that does not parse, naming the element.
  static Result<ServerInfo> Read(const pugi::xml_node& root);
};

}  // namespace hotstart
