// Commands for the hot-update inputs: the version text and the CDN list.
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>

#include <nlohmann/json.hpp>

#include <hotstart/core/Text.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "PackCommand.h"

namespace hotstart::pack {
namespace {

int Write(const std::string& path, const std::string& text) {
  const auto saved =
      FileTool::ReplaceFile(path, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return saved ? 0 : Fail(saved.Error());
}

// The first line "Version|<game version>;PackageName|<package name>".
int Version(const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < 3; ++i)
    if (args[i].find_first_of(";|\r\n") != std::string::npos)
      return Fail("'" + text::Printable(args[i]) + "' may not contain ';', '|' or a line break");
  if (auto fault = GameVersionFault(args[1]); !fault.empty())
    return Fail("the game version '" + text::Printable(args[1]) + "' " + fault);
  if (auto fault = ControlCharacterFault(args[2]); !fault.empty())
    return Fail("the package name '" + text::Printable(args[2]) + "' " + fault);
  return Write(args[0], "Version|" + args[1] + ";PackageName|" + args[2] + "\n");
}

// {"web": [hosts...]}, each host as the game accepts it.
int Cdn(const std::vector<std::string>& args) {
  nlohmann::json web = nlohmann::json::array();
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!HotAddress::IsCdnHostEntry(args[i])) {
      const std::string entry = HotAddress::ForLog(args[i]);
      return Fail("'" + entry + "' is no host[:port][/path] (no scheme, user info, query or blanks)");
    }
    web.push_back(args[i]);
  }
  const std::string list = nlohmann::json{{"web", web}}.dump() + "\n";
  if (static_cast<std::int64_t>(list.size()) > HotPatchManager::kMaxCdnListBytes)
    return Fail("the list of " + std::to_string(args.size() - 1) + " hosts takes " + std::to_string(list.size()) +
                " bytes, more than the " + std::to_string(HotPatchManager::kMaxCdnListBytes) +
                " the game reads; no list written");
  return Write(args[0], list);
}

}  // namespace

void AddHotPatchCommands(Commands& commands) {
  auto version = std::make_shared<std::array<std::string, 3>>();
  auto& v = commands.Add("version", "write the version text (the resource \"Version\")", [version] {
    return Version({(*version)[0], (*version)[1], (*version)[2]});
  });
  v.add_option("output", (*version)[0], "output file")->required();
  v.add_option("game-version", (*version)[1], "game version")->required();
  v.add_option("package", (*version)[2], "package name")->required();

  auto cdn = std::make_shared<std::pair<std::string, std::vector<std::string>>>();
  auto& c = commands.Add("cdn", "write a CDN list (cdn.json) of the given hosts", [cdn] {
    std::vector<std::string> args{cdn->first};
    args.insert(args.end(), cdn->second.begin(), cdn->second.end());
    return Cdn(args);
  });
  c.add_option("output", cdn->first, "output file")->required();
  c.add_option("host", cdn->second, "hosts, each host[:port][/path]")->required();
}

}  // namespace hotstart::pack
