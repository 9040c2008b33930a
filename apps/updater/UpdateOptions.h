#pragma once
// The command line of hotstart-update: where the application's folders lie, which platform
// it runs as, and which servers it talks to.

#include <optional>
#include <string>
#include <vector>

#include <hotstart/platform/Application.h>
#include <hotstart/platform/Result.h>

namespace hotstart {

struct UpdateOptions {
  std::string resources;   // built-in resources: Version.txt, ABMD5.bytes, cdn.json
  std::string packed;      // the application's packed data; bundles in "AssetBundle/"
  std::string persistent;  // persistent data folder, without a trailing "/"
  RuntimePlatform platform = RuntimePlatform::WindowsPlayer;
  std::string cdnListHost;  // HOST[:PORT] serving "/cdn.json"; the hot-resource host when empty
  std::string hotUrl;       // HOST[:PORT] of the hot-resource server
  std::string hotDir = "/HotFix/";
  bool networkRes = true;
  bool help = false;

  // Reads `args` (without the program name). The error names the option and what is wrong
  // with it; folders are checked for existence (the persistent one may be missing).
  [[nodiscard]] static Result<UpdateOptions> Parse(const std::vector<std::string>& args);
  [[nodiscard]] static const char* Usage();
};

}  // namespace hotstart
