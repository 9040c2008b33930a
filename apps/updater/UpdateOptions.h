#pragma once
// The command line of hotstart-update: where the application's folders lie, which platform
// it runs as, and which servers it talks to.

#include <sysexits.h>

#include <optional>
#include <string>
#include <vector>

#include <hotstart/core/Result.h>
#include <hotstart/engine/Application.h>

namespace hotstart {

struct UpdateOptions {
  // Exit status of a bad command line, the same as hotstart-pack's.
  static constexpr int kMisuseStatus = EX_USAGE;
  // Exit status of both programs when another run holds the persistent folder.
  static constexpr int kFolderInUseStatus = 7;

  std::string resources;   // built-in resources: Version.txt, ABMD5.bytes, cdn.json
  std::string packed;      // the application's packed data; bundles in "AssetBundle/"
  std::string persistent;  // persistent data folder, without a trailing "/"
  RuntimePlatform platform = RuntimePlatform::WindowsPlayer;
  std::string cdnListHost;  // HOST[:PORT] serving "/cdn.json"; the hot-resource host when empty
  std::string hotUrl;       // HOST[:PORT] of the hot-resource server
  std::string hotDir = "/HotFix/";
  bool networkRes = true;
  bool help = false;     // --help: print Usage() and stop; nothing else is read
  bool version = false;  // --version: print the version and stop

  // Reads `args` (without the program name): options in any order, "--name value" or
  // "--name=value". The error names the option and what is wrong with it; folders are
  // checked for existence (the persistent one may be missing). The bundle pass phrase that
  // --key-file, --key or HOTSTART_KEY choose is set in CryptoSettings, never kept here
  // (PassPhrase.h); the caller wipes --key from its own arguments.
  [[nodiscard]] static Result<UpdateOptions> Parse(const std::vector<std::string>& args);
  // The help text, exit statuses included.
  [[nodiscard]] static std::string Usage();
  // The options and their notes alone, for a program that shares them (hotstart-player):
  // no usage line and no exit statuses.
  [[nodiscard]] static std::string SharedUsage();
};

}  // namespace hotstart
