// hotstart-player end to end: the packed sample game against nginx on 127.0.0.1, as a player's
// device meets it: the first run copies, checks, downloads the patch and starts version 2 of
// the game code; the second downloads nothing and starts it again.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/ChildProcess.h"
#include "support/SampleGame.h"

namespace hotstart {
namespace {

namespace fs = std::filesystem;

struct PlayerResult {
  int status = -1;
  std::string output;
};

class PlayerTest : public ::testing::Test {
 protected:
  PlayerResult Play(std::vector<std::string> extra = {}) {
    std::vector<std::string> args = game.Args();
    args.insert(args.end(), {"--max-seconds", "30"});
    args.insert(args.end(), extra.begin(), extra.end());
    const std::string out = (game.dir.Path() / ("run" + std::to_string(++runs) + ".log")).string();
    test::ChildProcess player(HOTSTART_PLAYER, args, out);
    PlayerResult run;
    EXPECT_TRUE(player.Wait(60)) << "the player did not end";
    run.status = player.Status();
    run.output = test::ReadFile(out);
    return run;
  }

  std::vector<std::string> Trusted() const { return {"--trust-key", test::SampleGame::TrustKey()}; }

  test::SampleGame game;
  test::NginxServer& nginx = game.nginx;
  int runs = 0;
};

TEST_F(PlayerTest, TheFirstRunStartsThePatchedCodeAndTheSecondDownloadsNothing) {
  const PlayerResult first = Play(Trusted());
  EXPECT_EQ(first.status, 0) << first.output;
  EXPECT_NE(first.output.find("sample game code version 2 runs: "), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("pooled coin Coin(Clone)"), std::string::npos) << first.output;
  EXPECT_NE(first.output.find("the game runs"), std::string::npos) << first.output;
  ASSERT_TRUE(nginx.WaitForLog(4, 5));
  EXPECT_EQ(nginx.Count("GET", "/HotFix/1/code"), 1);

  const PlayerResult second = Play(Trusted());
  EXPECT_EQ(second.status, 0) << second.output;
  EXPECT_NE(second.output.find("sample game code version 2 runs: "), std::string::npos) << second.output;
  EXPECT_NE(second.output.find("CheckVersion 是否要热更hot=False"), std::string::npos) << second.output;
  EXPECT_EQ(nginx.Count("GET", "/HotFix/1/code"), 1);

  // Without the key the code is not trusted: the start stops before any code runs.
  const PlayerResult untrusted = Play({"--answer", "confirm"});
  EXPECT_EQ(untrusted.status, 3) << untrusted.output;
  EXPECT_NE(untrusted.output.find("no trusted public key to check 'CoreLib.dll' against"), std::string::npos)
      << untrusted.output;
  EXPECT_EQ(untrusted.output.find("sample game code version"), std::string::npos) << untrusted.output;
}

// The packed-only build: the stand-alone loader reads the code and the images from their
// "<name>.bytes" files, checks their signatures and starts version 1 of the game code.
TEST_F(PlayerTest, ThePackedOnlyBuildStartsFromItsBytesFiles) {
  const fs::path only = fs::path(HOTSTART_SAMPLE_DIR) / "packed-only";
  ASSERT_TRUE(fs::exists(only / "packed/GameCode.dll.bytes"));
  ASSERT_TRUE(fs::exists(only / "packed/GameCode.dll.bytes.sig"));
  std::vector<std::string> args = {"--resources",   (only / "resources").string(),
                                   "--packed",      (only / "packed").string(),
                                   "--persistent",  (game.dir.Path() / "persistent").string(),
                                   "--hot-url",     nginx.HostPort(),
                                   "--scene",       (only / "resources/PackedScene.json").string(),
                                   "--max-seconds", "30"};
  for (const auto& arg : Trusted()) args.push_back(arg);
  const std::string out = (game.dir.Path() / "packed-only.log").string();
  test::ChildProcess player(HOTSTART_PLAYER, args, out);
  ASSERT_TRUE(player.Wait(60)) << "the player did not end";
  const std::string output = test::ReadFile(out);
  EXPECT_EQ(player.Status(), 0) << output;
  EXPECT_NE(output.find("GameCode.dll.bytes"), std::string::npos) << output;
  EXPECT_NE(output.find("sample game code version 1 runs: "), std::string::npos) << output;
}

}  // namespace
}  // namespace hotstart
