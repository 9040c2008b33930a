// Commands for the hot-update inputs: the version text and the CDN list.
#include <cstdio>
#include <span>

#include <nlohmann/json.hpp>

#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/HotAddress.h>
#include "PackCommand.h"

namespace hotstart::pack {
namespace {

int Misuse(const char* usage) {
  std::fprintf(stderr, "usage: hotstart-pack %s\n", usage);
  return 2;
}

int Write(const std::string& path, const std::string& text) {
  const auto saved =
      FileTool::ReplaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return saved ? 0 : Fail(saved.Error());
}

// The first line "Version|<game version>;PackageName|<package name>".
int Version(const std::vector<std::string>& args) {
  constexpr const char* kUsage = "version <output file> <game version> <package name>";
  if (args.size() != 3) return Misuse(kUsage);
  for (std::size_t i = 1; i < 3; ++i)
    if (args[i].find_first_of(";|\r\n") != std::string::npos)
      return Fail("'" + args[i] + "' may not contain ';', '|' or a line break");
  return Write(args[0], "Version|" + args[1] + ";PackageName|" + args[2] + "\n");
}

// {"web": [hosts...]}, each host as the game accepts it.
int Cdn(const std::vector<std::string>& args) {
  if (args.size() < 2) return Misuse("cdn <output file> <host[:port][/path]>...");
  nlohmann::json web = nlohmann::json::array();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!HotAddress::IsCdnHostEntry(args[i])) {
      const std::string entry = HotAddress::ForLog(args[i]);
      return Fail("'" + entry + "' is no host[:port][/path] (no scheme, user info, query or blanks)");
    }
    web.push_back(args[i]);
  }
  return Write(args[0], nlohmann::json{{"web", web}}.dump() + "\n");
}

constexpr PackCommand kCommands[] = {
    {"version", "<output file> <game version> <package name>", "write the version text (the resource \"Version\")",
     &Version},
    {"cdn", "<output file> <host[:port][/path]>...", "write a CDN list (cdn.json) of the given hosts", &Cdn},
};

}  // namespace

std::span<const PackCommand> HotPatchCommands() { return kCommands; }

}  // namespace hotstart::pack
