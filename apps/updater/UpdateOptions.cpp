#include "updater/UpdateOptions.h"

#include <charconv>
#include <filesystem>
#include <string_view>

namespace hotstart {
namespace {

// HOST or HOST:PORT, inserted after "http://": no scheme, no path, no blanks.
std::string CheckHostPort(std::string_view value) {
  if (value.empty()) return "is empty";
  if (value.find("://") != std::string_view::npos) return "must not carry a scheme (give HOST[:PORT])";
  for (const char c : value)
    if (c == '/' || c == '?' || c == '#' || c == '@' || c == ' ' || c == '\\' || static_cast<unsigned char>(c) < 0x21)
      return "must be HOST[:PORT] without a path";
  const auto colon = value.rfind(':');
  if (colon == std::string_view::npos) return {};
  if (colon == 0) return "has no host";
  const std::string_view port = value.substr(colon + 1);
  int number = 0;
  const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (port.empty() || ec != std::errc() || end != port.data() + port.size() || number < 1 || number > 65535)
    return "has a port that is not a number from 1 to 65535";
  return {};
}

std::string CheckFolder(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_directory(path, ec)) return "'" + path + "' is no folder";
  return {};
}

}  // namespace

const char* UpdateOptions::Usage() {
  return "usage: hotstart-update --resources DIR --packed DIR --persistent DIR --hot-url HOST[:PORT]\n"
         "                       [--platform NAME] [--cdn-list-host HOST[:PORT]] [--hot-dir DIR]\n"
         "                       [--network-res on|off]\n"
         "  --resources DIR      built-in resources (Version.txt, ABMD5.bytes, cdn.json)\n"
         "  --packed DIR         packed data of the application, bundles in DIR/AssetBundle/\n"
         "                       (on Android: the package archive, bundles in assets/AssetBundle/)\n"
         "  --persistent DIR     persistent data folder (made when missing)\n"
         "  --platform NAME      Windows, Android, iPhone, WebGL, WindowsEditor or Other (default Windows)\n"
         "  --cdn-list-host H    host serving /cdn.json (default: the --hot-url host)\n"
         "  --hot-url H          hot-resource server, HOST[:PORT]\n"
         "  --hot-dir DIR        hot-resource folder on that server (default /HotFix/)\n"
         "  --network-res on|off version check and download after the CDN check (default on)\n"
         "exit status: 0 up to date, 1 bad arguments, 2 server document unreadable,\n"
         "             3 files still failing after the last round, 4 network unreachable\n";
}

Result<UpdateOptions> UpdateOptions::Parse(const std::vector<std::string>& args) {
  UpdateOptions options;
  bool sawResources = false, sawPacked = false, sawPersistent = false, sawHotUrl = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    if (name == "--help" || name == "-h") {
      options.help = true;
      return options;
    }
    if (name.rfind("--", 0) != 0) return Result<UpdateOptions>::Failure("unexpected argument '" + name + "'");
    if (i + 1 >= args.size()) return Result<UpdateOptions>::Failure(name + " needs a value");
    const std::string& value = args[++i];
    auto bad = [&](const std::string& why) { return Result<UpdateOptions>::Failure(name + " " + why); };
    if (name == "--resources") {
      if (auto e = CheckFolder(value); !e.empty()) return bad(e);
      options.resources = value;
      sawResources = true;
    } else if (name == "--packed") {
      std::error_code ec;
      if (!std::filesystem::exists(value, ec)) return bad("'" + value + "' does not exist");
      options.packed = value;
      sawPacked = true;
    } else if (name == "--persistent") {
      if (value.empty()) return bad("is empty");
      std::string folder = value;
      while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
      options.persistent = folder;
      sawPersistent = true;
    } else if (name == "--platform") {
      const auto platform = PlatformFromName(value);
      if (!platform) return bad("'" + value + "' is not one of Windows, Android, iPhone, WebGL, WindowsEditor, Other");
      options.platform = *platform;
    } else if (name == "--cdn-list-host") {
      if (auto e = CheckHostPort(value); !e.empty()) return bad(e);
      options.cdnListHost = value;
    } else if (name == "--hot-url") {
      if (auto e = CheckHostPort(value); !e.empty()) return bad(e);
      options.hotUrl = value;
      sawHotUrl = true;
    } else if (name == "--hot-dir") {
      if (value.empty() || value.front() != '/' || value.back() != '/') return bad("must begin and end with '/'");
      options.hotDir = value;
    } else if (name == "--network-res") {
      if (value != "on" && value != "off") return bad("must be on or off");
      options.networkRes = value == "on";
    } else {
      return Result<UpdateOptions>::Failure("unknown option '" + name + "'");
    }
  }
  if (!sawResources) return Result<UpdateOptions>::Failure("--resources is required");
  if (!sawPacked) return Result<UpdateOptions>::Failure("--packed is required");
  if (!sawPersistent) return Result<UpdateOptions>::Failure("--persistent is required");
  if (!sawHotUrl) return Result<UpdateOptions>::Failure("--hot-url is required");
  if (options.cdnListHost.empty()) options.cdnListHost = options.hotUrl;
  return options;
}

}  // namespace hotstart
