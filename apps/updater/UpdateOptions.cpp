/*
 * Declares the command line with CLI11, parses it into plain strings and then checks those one at
 * a time. Define serves both Usage and Parse, so the help text and the accepted options come from
 * one declaration. Parse returns at the first fault, and the messages of its own checks start with
 * the option's name. The result is filled as the checks pass; a help or version request returns
 * before any of them run.
 */
#include "updater/UpdateOptions.h"

#include <filesystem>
#include <string_view>

#include <CLI/CLI.hpp>

#include "updater/HostPort.h"

namespace hotstart {
namespace {

// HOST, HOST:PORT, [IPV6] or [IPV6]:PORT, inserted after "http://".
std::string CheckHostPort(std::string_view value) {
  // An empty text stands for success, so callers test the result with empty().
  const auto split = SplitHostPort(value);
  return split ? std::string() : split.Error();
}

std::string CheckFolder(const std::string& path) {
  std::error_code ec;
  // The error_code overload reports a failed lookup as false rather than throwing, so a missing or
  // unreadable path gets the same message.
  if (!std::filesystem::is_directory(path, ec)) return "'" + path + "' is no folder";
  return {};
}

// The option texts as given; Parse checks them once the command line has parsed.
struct Given {
  std::string resources, packed, persistent, platform, cdnListHost, hotUrl, hotDir, networkRes;
};

// The parser keeps references to the fields of given, so given must stay alive until parsing is
// over.
void Define(CLI::App& app, Given& given) {
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one given counts
  app.set_version_flag("--version", "hotstart-update");
  app.add_option("--resources", given.resources, "built-in resources (Version.txt, ABMD5.bytes, cdn.json)")
      ->type_name("DIR")
      ->required();
  app.add_option("--packed", given.packed,
                 "packed data of the application, bundles in DIR/AssetBundle/ (on Android: the package archive, "
                 "bundles in assets/AssetBundle/)")
      ->type_name("DIR")
      ->required();
  app.add_option("--persistent", given.persistent, "persistent data folder (made when missing)")
      ->type_name("DIR")
      ->required();
  app.add_option("--hot-url", given.hotUrl, "hot-resource server")->type_name("HOST[:PORT]")->required();
  app.add_option("--platform", given.platform,
                 "Windows, Android, iPhone, WebGL, WindowsEditor or Other (default "
                 "Windows)")
      ->type_name("NAME");
  app.add_option("--cdn-list-host", given.cdnListHost, "host serving /cdn.json (default: the --hot-url host)")
      ->type_name("HOST[:PORT]");
  app.add_option("--hot-dir", given.hotDir, "hot-resource folder on that server (default /HotFix/)")->type_name("DIR");
  app.add_option("--network-res", given.networkRes, "version check and download after the CDN check (default on)")
      ->type_name("on|off");
  // The statuses come from the ExitStatus functions in UpdateRoad.cpp and the constants in
  // UpdateOptions.h; this text has to be changed along with them.
  app.footer(
      "HOST[:PORT] also takes a bracketed IPv6 address: [::1]:8080.\n"
      "exit status: 0 done (up to date, or nothing to check), 2 server document unreadable,\n"
      "             3 files still failing after the last round, 4 network unreachable,\n"
      "             5 packed bundles that could not be copied, 6 built-in resources (Version, ABMD5)\n"
      "             missing or unreadable, 7 the persistent folder in use by another run,\n"
      "             64 bad command line, 1 any other failure");
}

}  // namespace

std::string UpdateOptions::Usage() {
  CLI::App app("Brings an installed game's content up to date from its hot-resource server.", "hotstart-update");
  Given given;
  Define(app, given);
  return app.help();
}

Result<UpdateOptions> UpdateOptions::Parse(const std::vector<std::string>& args) {
  UpdateOptions options;
  CLI::App app("", "hotstart-update");
  Given given;
  Define(app, given);
  std::vector<std::string> reversed(args.rbegin(), args.rend());  // the parser takes them last first
  // Help and version requests derive from ParseError, so they must be caught before it. CLI11
  // raises them before it checks for required options, so --help works alone.
  try {
    app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    options.help = true;
    return options;
  } catch (const CLI::CallForVersion&) {
    options.version = true;
    return options;
  } catch (const CLI::ParseError& e) {
    return Result<UpdateOptions>::Failure(e.what());
  }
  // Counts occurrences instead of testing for text, so an option given with an empty value is
  // still checked rather than taken as absent.
  auto isGiven = [&](const char* name) { return app.count(name) > 0; };
  auto bad = [](const char* name, const std::string& why) {
    return Result<UpdateOptions>::Failure(std::string(name) + " " + why);
  };
  if (auto e = CheckFolder(given.resources); !e.empty()) return bad("--resources", e);
  options.resources = given.resources;
  std::error_code ec;
  // Existence is enough here, because on Android this is a package archive and not a folder.
  if (!std::filesystem::exists(given.packed, ec)) return bad("--packed", "'" + given.packed + "' does not exist");
  options.packed = given.packed;
  if (given.persistent.empty()) return bad("--persistent", "is empty");
  // The loop below cuts trailing slashes: "/data//" becomes "/data", while the root "/" stays as
  // it is.
  options.persistent = given.persistent;
  while (options.persistent.size() > 1 && options.persistent.back() == '/') options.persistent.pop_back();
  if (isGiven("--platform")) {
    const auto platform = PlatformFromName(given.platform);
    if (!platform)
      return bad("--platform",
                 "'" + given.platform + "' is not one of Windows, Android, iPhone, WebGL, WindowsEditor, Other");
    options.platform = *platform;
  }
  if (isGiven("--cdn-list-host")) {
    if (auto e = CheckHostPort(given.cdnListHost); !e.empty()) return bad("--cdn-list-host", e);
    options.cdnListHost = given.cdnListHost;
  }
  if (auto e = CheckHostPort(given.hotUrl); !e.empty()) return bad("--hot-url", e);
  options.hotUrl = given.hotUrl;
  if (isGiven("--hot-dir")) {
    const std::string& dir = given.hotDir;
    // The empty test comes first because front() and back() need a character; a lone "/" passes as
    // both.
    if (dir.empty() || dir.front() != '/' || dir.back() != '/') return bad("--hot-dir", "must begin and end with '/'");
    options.hotDir = dir;
  }
  if (isGiven("--network-res")) {
    if (given.networkRes != "on" && given.networkRes != "off") return bad("--network-res", "must be on or off");
    options.networkRes = given.networkRes == "on";
  }
  // Runs last because it needs the checked hotUrl. An empty --cdn-list-host was refused above, so
  // empty here means not given.
  if (options.cdnListHost.empty()) options.cdnListHost = options.hotUrl;
  return options;
}

}  // namespace hotstart
