#pragma once
// The server information document ("ServerInfo.xml", and its local copy "LocalInfo.xml"):
// game versions, each with numbered patch sets of files. Elements and attributes:
//   <ServerInfo> <GameVersion Version> <Patches Version Des> <Files Name Url Platform MD5 Size/>
// Only the last patch set of a game version is current. Unknown elements and attributes are
// ignored; a missing list is an empty one, a missing attribute an empty text or 0.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Result.h>
#include <hotstart/engine/Application.h>
#include <hotstart/foundation/SerializeMapping.h>
#include <hotstart/foundation/XmlDescription.h>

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

// Records of the server document stay alive as long as something points at them.
using PatchRef = std::shared_ptr<const Patch>;
using PatchesRef = std::shared_ptr<const Patches>;
using VersionInfoRef = std::shared_ptr<const VersionInfo>;
using ServerInfoRef = std::shared_ptr<const ServerInfo>;

// The platform tags that select a file through its Platform text, each with the running
// platform that downloads files carrying it; the Windows editor downloads every one of them.
struct PlatformTag {
  std::string_view tag;
  RuntimePlatform platform;
};
inline constexpr PlatformTag kPlatformTags[] = {{"StandaloneWindows64", RuntimePlatform::WindowsPlayer},
                                                {"Android", RuntimePlatform::Android},
                                                {"IOS", RuntimePlatform::IPhonePlayer},
                                                {"iOS", RuntimePlatform::IPhonePlayer},
                                                {"WebGL", RuntimePlatform::WebGL}};

// Whether `platform` downloads a file whose Platform text is `tags`: a case-sensitive
// substring test of each tag of that platform (of all of them on the Windows editor).
[[nodiscard]] bool ListedOn(RuntimePlatform platform, std::string_view tags);

// True for an MD5 text: 32 hexadecimal digits, in lower case only when `lowerCaseOnly`.
[[nodiscard]] bool IsMd5Text(std::string_view text, bool lowerCaseOnly);

// Why the hot update refuses the file entry `file` of a current patch set ("" when it takes
// it): a Name that is no plain file name, an Url that would leave the hot-resource server, an
// empty Platform, an MD5 that is not 32 hexadecimal digits (either letter case), a Size that
// is negative, not a number or above kMaxPatchKilobytes. The text follows the entry, e.g.
// "has no Url".
[[nodiscard]] std::string PatchFault(const Patch& file);

// The largest Size a patch file may be listed with: 16 GiB, up to which single-precision
// kilobytes are still whole, and sums of them stay numbers the progress and the summary show.
inline constexpr float kMaxPatchKilobytes = 16.0f * 1024 * 1024;

template <>
struct XmlFields<Patch> {
  static constexpr auto kFields =
      std::make_tuple(XmlAttr("Name", &Patch::Name), XmlAttr("Url", &Patch::Url), XmlAttr("Platform", &Patch::Platform),
                      XmlAttr("MD5", &Patch::MD5), XmlAttr("Size", &Patch::Size));
};
template <>
struct XmlFields<Patches> {
  static constexpr auto kFields = std::make_tuple(XmlAttr("Version", &Patches::Version), XmlAttr("Des", &Patches::Des),
                                                  XmlList("Files", &Patches::Files));
};
template <>
struct XmlFields<VersionInfo> {
  static constexpr auto kFields =
      std::make_tuple(XmlAttr("Version", &VersionInfo::Version), XmlList("Patches", &VersionInfo::Patches));
};
template <>
struct XmlFields<ServerInfo> {
  static constexpr auto kFields = std::make_tuple(XmlList("GameVersion", &ServerInfo::GameVersion));
};

template <>
struct XmlMapping<ServerInfo> {
  static constexpr std::string_view kRoot = "ServerInfo";
  static constexpr std::string_view kTypeName = "ServerInfo";
  static void Write(pugi::xml_node root, const ServerInfo& info) { XmlDescription::Write(root, info); }
  // Fails on a number attribute that does not parse, naming the element.
  static Result<ServerInfo> Read(const pugi::xml_node& root) { return XmlDescription::Read<ServerInfo>(root); }
};

}  // namespace hotstart
