#include "updater/UpdateOptions.h"

#include <filesystem>
#include <string_view>

#include "updater/HostPort.h"

namespace hotstart {
namespace {

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT, inserted after "http://".
std::string CheckHostPort(std::string_view value) {
  const auto split = SplitHostPort(value);
  return split ? std::string() : split.Error();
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
         "  --hot-url H          hot-resource server, HOST[:PORT] ([IPV6]:PORT for an IPv6 address)\n"
         "  --hot-dir DIR        hot-resource folder on that server (default /HotFix/)\n"
         "  --network-res on|off version check and download after the CDN check (default on)\n"
         "exit status: 0 done (up to date, or nothing to check), 1 bad arguments,\n"
         "             2 server document unreadable, 3 files still failing after the last round,\n"
         "             4 network unreachable, 5 packed bundles that could not be copied,\n"
         "             6 built-in resources (Version, ABMD5) missing or unreadable\n";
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
