// Commands that write what a game's server and build need besides the bundles: the server
// information document for a folder of patch files, the version text and the CDN list.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>

#include <hotstart/core/Text.h>
#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/foundation/PathRules.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include "PackCommand.h"

namespace hotstart::pack {
namespace {

namespace fs = std::filesystem;

int Misuse(const std::string& why) { return UsageError("serverinfo: " + why); }

std::string Missing(const std::map<std::string, std::string>& flags, std::initializer_list<const char*> required) {
  for (const char* name : required)
    if (!flags.contains(name) || flags.at(name).empty()) return std::string(name) + " is required";
  return {};
}

int Save(const std::string& path, const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  if (auto saved = FileTool::ReplaceFile(path, {bytes, text.size()}); !saved)
    return Fail("cannot write '" + path + "': " + saved.Error());
  return 0;
}

// `path` with each "/"-separated segment percent-encoded: the address of a file of that name.
std::string EncodedPath(std::string_view path) {
  std::string out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = path.find('/', start);
    out += HotAddress::PercentEncoded(path.substr(start, slash - start));
    if (slash == std::string_view::npos) return out;
    out += '/';
    start = slash + 1;
  }
}

// Why the Platform text `tags` would select a file on no platform, or holds a tag that no
// platform reads; "" when each ";"-separated tag is one the game reads.
std::string PlatformTagsFault(std::string_view tags) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = tags.find(';', start);
    const std::string_view tag = tags.substr(start, end - start);
    const bool known = std::any_of(std::begin(kPlatformTags), std::end(kPlatformTags),
                                   [tag](const PlatformTag& t) { return t.tag == tag; });
    if (!tag.empty() && !known)
      return "--platform '" + text::Printable(tags) + "' holds '" + text::Printable(tag) +
             "', which no platform of the game reads; the tags are " + PlatformTagsHelp() + ", joined with ';'";
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (!ListedOn(RuntimePlatform::WindowsEditor, tags)) return "--platform '" + text::Printable(tags) + "' holds no tag";
  return {};
}

// Whether `file` is what an earlier run of the command wrote (`out`), or hidden.
bool NoPatchFile(const fs::path& file, const std::string& out) {
  if (file.filename().string().starts_with('.')) return true;
  std::error_code ec;
  return fs::equivalent(file, out, ec);
}

}  // namespace

std::string PlatformTagsHelp() {
  std::string text;
  for (const PlatformTag& t : kPlatformTags) {
    if (!text.empty()) text += ", ";
    text += std::string(t.tag) + " (--platform " + std::string(PlatformName(t.platform)) +
            (t.platform == RuntimePlatform::WindowsPlayer ? " or WindowsEditor)" : ")");
  }
  return text;
}

namespace {

// `flags`: the value of each option by its name, "--folder" and so on.
int ServerInfoCommand(std::map<std::string, std::string> flags) {
  if (auto e = Missing(flags, {"--folder", "--game-version", "--patch", "--platform", "--out"}); !e.empty())
    return Misuse(e);
  if (auto fault = GameVersionFault(flags["--game-version"]); !fault.empty())
    return Misuse("--game-version '" + text::Printable(flags["--game-version"]) + "' " + fault);
  for (const char* name : {"--platform", "--url-prefix", "--des"})
    if (auto fault = ControlCharacterFault(flags[name]); !fault.empty())
      return Misuse(std::string(name) + " '" + text::Printable(flags[name]) + "' " + fault +
                    ", which an XML document cannot carry");
  const std::string folder = flags["--folder"];
  const std::string prefix = flags["--url-prefix"];
  Patches patches;
  try {
    std::size_t used = 0;
    patches.Version = std::stoi(flags["--patch"], &used);
    if (used != flags["--patch"].size()) throw std::invalid_argument("trailing text");
  } catch (const std::exception&) {
    return Misuse("--patch '" + flags["--patch"] + "' is not a whole number");
  }
  patches.Des = flags["--des"];
  if (auto fault = PlatformTagsFault(flags["--platform"]); !fault.empty()) return Misuse(fault);
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return Fail("no folder '" + folder + "'");
  std::vector<fs::path> files;
  for (auto it = fs::directory_iterator(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (std::error_code type; it->is_regular_file(type) && !NoPatchFile(it->path(), flags["--out"]))
      files.push_back(it->path());
  if (ec) return Fail("cannot list '" + folder + "': " + ec.message());
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    const std::string name = file.filename().string();
    if (!IsPlainSegment(name) || !IsValidUtf8(name))
      return Fail("'" + text::Printable(name) + "' in '" + folder + "' cannot stand as a patch file name");
    auto md5 = MD5Manager::Instance().BuildFileMd5(file.string());
    if (!md5) return Fail("cannot read '" + file.string() + "'");
    const auto bytes = fs::file_size(file, ec);
    if (ec) return Fail("cannot read the size of '" + file.string() + "': " + ec.message());
    Patch entry{name, EncodedPath(prefix) + HotAddress::PercentEncoded(name), flags["--platform"], *md5,
                static_cast<float>(static_cast<double>(bytes) / 1024.0)};
    if (auto fault = PatchFault(entry); !fault.empty())
      return Fail("the entry of '" + text::Printable(name) + "' " + fault + "; the game would refuse the document");
    patches.Files.push_back(std::move(entry));
  }
  VersionInfo version;
  version.Version = flags["--game-version"];
  version.Patches.push_back(std::move(patches));
  ServerInfo info;
  info.GameVersion.push_back(std::move(version));

  if (int rc = Save(flags["--out"], BinarySerializeOpt::XmlToText(info))) return rc;
  std::printf("%s: game version %s, patch set %d, %zu files\n", flags["--out"].c_str(),
              info.GameVersion[0].Version.c_str(), info.GameVersion[0].Patches[0].Version, files.size());
  return 0;
}

}  // namespace

void AddSampleCommands(Commands& commands) {
  auto flags = std::make_shared<std::map<std::string, std::string>>();
  auto& command =
      commands.Add("serverinfo", "write a server information document listing the patch files of the folder",
                   [flags] { return ServerInfoCommand(*flags); });
  command.footer(
      "Every file of the folder is listed except hidden ones and the document itself. The game fetches a\n"
      "file from its hot-resource address and folder followed by the file's Url: http:// + the\n"
      "hotstart-update --hot-url + --hot-dir (default /HotFix/) + --url-prefix + the file name. So with\n"
      "the folder served as HotFix/1/, give --url-prefix 1/. serverinfo-check names each address.\n"
      "Platform tags: " +
      PlatformTagsHelp() + ".\n" + command.get_footer());
  const struct {
    const char* name;
    const char* help;
    bool required;
  } options[] = {
      {"--folder", "folder of the patch files", true},
      {"--game-version", "game version the patch set belongs to", true},
      {"--patch", "number of the patch set", true},
      {"--platform", "platform tags of every file, joined with ';', e.g. \"StandaloneWindows64;Android;IOS\"", true},
      {"--url-prefix", "put before each file name to make its Url, relative to the hot-resource folder", false},
      {"--des", "description of the patch set", false},
      {"--out", "ServerInfo.xml to write", true},
  };
  for (const auto& o : options) command.add_option(o.name, (*flags)[o.name], o.help)->required(o.required);
}

}  // namespace hotstart::pack
