#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "support/HotPatchScene.h"
#include "support/PackRun.h"

namespace hotstart::test {
namespace {

// Exit code of the tool run with a shell command line.
int Pack(const std::string& arguments) { return RunPack(arguments).code; }

TEST(PackHotPatch, VersionTextIsWhatTheVersionCheckReads) {
  HotPatchScene scene;
  std::string file = (scene.Root() / "Resources/Version.txt").string();
  ASSERT_EQ(Pack("version '" + file + "' 1.4.2 com.test.game"), 0);
  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  bool done = false;
  m.CheckVersion([&](bool) { done = true; });
  ASSERT_TRUE(scene.RunUntil([&] { return done; }));
  EXPECT_EQ(m.CurVersion(), std::optional<std::string>("1.4.2"));
  EXPECT_EQ(Pack("version '" + file + "' '1;2' p"), 1);
  EXPECT_EQ(Pack("version '" + file + "'"), kMisuseStatus);
}

TEST(PackHotPatch, CdnListTakesOnlyHosts) {
  TempDir dir;
  std::string file = (dir.Path() / "cdn.json").string();
  ASSERT_EQ(Pack("cdn '" + file + "' 127.0.0.1:8080 cdn.test/prefix '[::1]:81'"), 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(file))["web"],
            nlohmann::json::parse(R"(["127.0.0.1:8080","cdn.test/prefix","[::1]:81"])"));
  EXPECT_EQ(Pack("cdn '" + file + "' http://host"), 1);
  EXPECT_EQ(Pack("cdn '" + file + "' 'user:pw@host'"), 1);
  EXPECT_EQ(Pack("cdn '" + file + "'"), kMisuseStatus);
}

}  // namespace
}  // namespace hotstart::test
