#pragma once
// The packed sample game as a player's device and its server hold it: the application's
// folders copied into a temporary folder, the server's folder served by nginx on 127.0.0.1,
// and a CDN list (on the server and among the built-in resources) that names that server.

#include <filesystem>
#include <string>

#include "support/NginxServer.h"
#include "support/TempDir.h"

namespace hotstart::test {

struct SampleGame {
  SampleGame();

  // A path under the installed application's folder, "app/".
  [[nodiscard]] std::string App(const std::string& relative) const;
  // The options of both programs that place the application and name its server.
  [[nodiscard]] std::vector<std::string> Args() const;
  // The key pair's public half that the sample's code is signed with.
  [[nodiscard]] static std::string TrustKey();

  TempDir dir;
  NginxServer nginx{dir.Path() / "server"};
};

}  // namespace hotstart::test
