// The guide docs/make-your-own-game.md, run as a reader runs it: its shell blocks in order, in
// an empty folder, with the programs of a fresh install, against nginx on 127.0.0.1 serving
// the folder the blocks fill. A command of the guide that fails fails this test.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "support/NginxServer.h"
#include "support/PackRun.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

namespace fs = std::filesystem;

// The lines of every "```sh" block of `markdown`, in order.
std::string ShellBlocks(const std::string& markdown) {
  std::istringstream in(markdown);
  std::string line, script;
  bool inBlock = false;
  while (std::getline(in, line)) {
    if (!inBlock && line == "```sh") {
      inBlock = true;
    } else if (inBlock && line == "```") {
      inBlock = false;
    } else if (inBlock) {
      script += line + "\n";
    }
  }
  return script;
}

std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

TEST(GuideTest, EveryCommandOfMakeYourOwnGameRuns) {
  test::TempDir dir;
  const fs::path prefix = dir.Path() / "prefix";
  const fs::path work = dir.Path() / "work";
  fs::create_directories(work / "server");
  test::NginxServer nginx(work / "server");

  const test::PackRun install = test::RunShell("timeout 60 " + std::string(HOTSTART_CMAKE_COMMAND) + " --install " +
                                               Quoted(HOTSTART_BINARY_DIR) + " --prefix " + Quoted(prefix));
  ASSERT_EQ(install.code, 0) << install.out << install.err;

  const std::string script = ShellBlocks(test::ReadFile(fs::path(HOTSTART_SOURCE_DIR) / "docs/make-your-own-game.md"));
  ASSERT_NE(script.find("hotstart-player"), std::string::npos) << "no shell blocks found";
  test::WriteFile(dir.Path() / "guide.sh", "set -euo pipefail\n" + script);
  const fs::path code = fs::path(HOTSTART_BINARY_DIR) / "examples/code-v1/GameCode.so";
  const test::PackRun run =
      test::RunShell("cd " + Quoted(work) + " && HOTSTART=" + Quoted(prefix) + " GAME_CODE=" + Quoted(code) +
                     " HOST=" + nginx.HostPort() + " timeout 120 bash " + Quoted(dir.Path() / "guide.sh"));
  ASSERT_EQ(run.code, 0) << run.out << run.err;
  EXPECT_NE(run.out.find("server/HotFix/ServerInfo.xml: game version 1.0.0, patch set 1, 1 files"), std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  game (StandaloneWindows64;Android;IOS): http://" + nginx.HostPort() + "/HotFix/1/game"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("up to date: copied"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find(", downloaded 1 files"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("the game runs: its first scene object is made and the loading panel hidden"),
            std::string::npos)
      << run.out << run.err;
  EXPECT_EQ(nginx.Count("GET", "/HotFix/1/game"), 1);
}

}  // namespace
}  // namespace hotstart
