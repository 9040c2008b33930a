// hotstart-player end to end: the packed sample game against nginx on 127.0.0.1, as a player's
// device meets it: the first run copies, checks, downloads the patch and starts version 2 of
// the game code; the second downloads nothing and starts it again.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>

#include <hotstart/core/UniqueFd.h>
#include <hotstart/hotpatch/HotPatchManager.h>

#include "support/ChildProcess.h"
#include "support/NginxServer.h"
#include "support/PackRun.h"
#include "support/SampleGame.h"
#include "support/TempDir.h"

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

// A second start on a folder another run holds does not start the game on files that run may
// be writing: it waits, then ends with a status of its own, naming the holder. Here the test
// process holds the folder as a first run would.
TEST_F(PlayerTest, AStartOnAFolderAnotherRunHoldsStopsBeforeTheGame) {
  const fs::path persistent = game.dir.Path() / "persistent";
  fs::create_directories(persistent);
  UniqueFd lock(::open((persistent / HotPatchManager::kLockFile).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  ASSERT_TRUE(lock);
  ASSERT_EQ(::flock(lock.Get(), LOCK_EX | LOCK_NB), 0);
  const std::string pid = std::to_string(::getpid());
  ASSERT_EQ(::pwrite(lock.Get(), (pid + "\n").data(), pid.size() + 1, 0), static_cast<ssize_t>(pid.size() + 1));

  const PlayerResult held = Play(Trusted());
  EXPECT_EQ(held.status, 7) << held.output;
  EXPECT_NE(held.output.find("is in use by another run (process " + pid + "); waited 5 s; the game was not started"),
            std::string::npos)
      << held.output;
  EXPECT_EQ(held.output.find("sample game code version"), std::string::npos) << held.output;
  EXPECT_EQ(nginx.Count("GET", "/HotFix/ServerInfo.xml"), 0);
  EXPECT_FALSE(fs::exists(persistent / "Origin")) << "nothing was copied into the held folder";

  lock.Reset();  // the first run ends
  const PlayerResult free = Play(Trusted());
  EXPECT_EQ(free.status, 0) << free.output;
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

// A rollback: once version 2 (release 2) has run, the server serves the old code again, validly
// signed but for release 1. The device fetches it and refuses to start it.
TEST_F(PlayerTest, OlderCodeServedAfterANewerReleaseRanIsRefused) {
  const PlayerResult first = Play(Trusted());
  ASSERT_EQ(first.status, 0) << first.output;
  ASSERT_NE(first.output.find("sample game code version 2 runs: "), std::string::npos) << first.output;
  EXPECT_EQ(test::ReadFile(game.dir.Path() / "persistent/CodeRelease.txt"), "2\n");

  // The patch's "code" becomes the packed one: version 1 of the game code, release 1.
  const fs::path patch = nginx.Root() / "HotFix/1";
  fs::copy_file(game.dir.Path() / "app/packed/AssetBundle/code", patch / "code", fs::copy_options::overwrite_existing);
  const auto document = test::RunPack("serverinfo --folder '" + patch.string() +
                                      "' --url-prefix 1/ --game-version 1.0.0 --patch 2 --platform "
                                      "'StandaloneWindows64;Android;IOS' --out '" +
                                      (nginx.Root() / "HotFix/ServerInfo.xml").string() + "'");
  ASSERT_EQ(document.code, 0) << document.err;

  const PlayerResult rollback = Play(Trusted());
  EXPECT_EQ(rollback.status, 3) << rollback.output;
  EXPECT_NE(rollback.output.find("the game cannot start: 'GameCode.dll' release 1 is older than release 2, which this "
                                 "device has already started; nothing is loaded"),
            std::string::npos)
      << rollback.output;
  EXPECT_EQ(rollback.output.find("sample game code version"), std::string::npos) << rollback.output;
  EXPECT_EQ(test::ReadFile(game.dir.Path() / "persistent/CodeRelease.txt"), "2\n");
}

}  // namespace
}  // namespace hotstart
