// hotstart-update killed (SIGKILL) at random moments of the first-run copy and of a download:
// right after each kill no file under a listed name is partial, and a new run completes with
// every listed file verified and nothing of the killed run left behind.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include <hotstart/hotpatch/HotPatchManager.h>
#include "support/ChildProcess.h"
#include "support/FaultServer.h"
#include "support/PackRun.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

namespace fs = std::filesystem;
using test::FaultRule;
using test::FaultServer;

constexpr int kKills = 20;
constexpr int kFiles = 6;
constexpr std::size_t kFileBytes = 24 * 1024;

std::string Program() { return HOTSTART_UPDATE; }

unsigned Seed() {
  unsigned seed = std::random_device{}();
  if (const char* given = std::getenv("HOTSTART_INTERRUPT_SEED"))
    seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  std::printf("interrupt seed %u (set HOTSTART_INTERRUPT_SEED to repeat)\n", seed);
  ::testing::Test::RecordProperty("seed", std::to_string(seed));
  return seed;
}

// The packed MD5 list of `packed`/AssetBundle, written into `resources` by the build tool.
void PackMd5List(const fs::path& packed, const fs::path& resources) {
  const auto r = test::RunPack("md5list '" + (packed / "AssetBundle").string() + "' '" +
                               (resources / "ABMD5.bytes").string() + "'");
  ASSERT_EQ(r.code, 0) << r.err;
}

// The bytes of every file below `folder` (0 when there is none).
std::uintmax_t BytesBelow(const fs::path& folder) {
  std::uintmax_t bytes = 0;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec))
    if (it->is_regular_file()) bytes += it->file_size();
  return bytes;
}

// Every file under a listed name has the listed digest; returns the names that do.
int VerifiedFiles(const fs::path& downloads, const std::vector<Patch>& files, bool& partial) {
  int verified = 0;
  for (const Patch& file : files) {
    const fs::path path = downloads / file.Name;
    if (!fs::exists(path)) continue;
    if (test::Md5Text(test::ReadFile(path)) == file.MD5) {
      ++verified;
    } else {
      partial = true;
      ADD_FAILURE() << path << " sits under its name but is not the listed file";
    }
  }
  return verified;
}

TEST(InterruptTest, KilledDownloadsResumeToVerifiedFiles) {
  ASSERT_TRUE(fs::exists(Program())) << Program();
  std::mt19937 random(Seed());

  test::TempDir dir;
  dir.Write("resources/Version.txt", "Version|1.0.0;PackageName|test\n");
  fs::create_directories(dir.Path() / "packed/AssetBundle");
  PackMd5List(dir.Path() / "packed", dir.Path() / "resources");
  const fs::path persistent = dir.Path() / "persistent";
  const fs::path downloads = persistent / "DownLoad";

  FaultServer server;
  std::vector<Patch> files;
  std::vector<std::string> contents;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "bundle" + std::to_string(i) + ".ab";
    contents.push_back(test::FileContent(kFileBytes, static_cast<unsigned>(i)));
    files.push_back(test::PatchOf(name, contents.back(), "1/" + name));
  }
  FaultRule cdn;
  cdn.body = R"({"web":[")" + server.HostPort() + R"("]})";
  FaultRule doc;
  doc.body = test::ServerInfoXml("1.0.0", 1, files);
  server.SetRule("/cdn.json", cdn);
  server.SetRule("/HotFix/ServerInfo.xml", doc);
  // Dripping, a download takes about kFiles * 12 * 8 ms; a kill within it lands mid-file.
  auto servePatches = [&](bool drip) {
    for (int i = 0; i < kFiles; ++i) {
      FaultRule rule;
      rule.body = contents[static_cast<std::size_t>(i)];
      if (drip) {
        rule.dripBytes = kFileBytes / 12;
        rule.dripEvery = std::chrono::milliseconds(8);
      }
      server.SetRule("/HotFix/" + files[static_cast<std::size_t>(i)].Url, rule);
    }
  };
  auto patchGets = [&] {
    int gets = 0;
    for (const Patch& file : files) gets += server.Count("GET", "/HotFix/" + file.Url);
    return gets;
  };
  const std::vector<std::string> args{"--resources",     (dir.Path() / "resources").string(),
                                      "--packed",        (dir.Path() / "packed").string(),
                                      "--persistent",    persistent.string(),
                                      "--hot-url",       server.HostPort(),
                                      "--cdn-list-host", server.HostPort()};
  const std::string log = (dir.Path() / "update.log").string();
  std::uniform_int_distribution<int> killAfterMs(0, kFiles * 12 * 8);

  for (int round = 0; round < kKills; ++round) {
    std::error_code ec;
    fs::remove_all(downloads, ec);
    servePatches(true);
    const int getsBefore = patchGets();
    const int delay = killAfterMs(random);
    {
      test::ChildProcess child(Program(), args, log);
      // Wait for the download to begin, then let it run for the drawn time.
      ASSERT_TRUE(FaultServer::WaitFor([&] { return patchGets() > getsBefore; }, 10)) << "no download began";
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      child.Kill(SIGKILL);
      ASSERT_TRUE(child.Wait(10));
      bool partial = false;
      const int kept = VerifiedFiles(downloads, files, partial);
      std::printf("kill %2d after %3d ms: %d of %d files already whole\n", round + 1, delay, kept, kFiles);
      if (partial) FAIL() << "after kill " << round + 1 << "; log in " << log;
    }
    servePatches(false);
    test::ChildProcess resumed(Program(), args, log);
    ASSERT_TRUE(resumed.Wait(20)) << "the run after kill " << round + 1 << " did not end";
    ASSERT_EQ(resumed.Status(), 0) << "after kill " << round + 1 << ":\n" << test::ReadFile(log);
    bool partial = false;
    ASSERT_EQ(VerifiedFiles(downloads, files, partial), kFiles) << "after kill " << round + 1;
    EXPECT_EQ(BytesBelow(persistent / "HotPatchTemp"), 0u) << "after the run after kill " << round + 1;
    fs::remove(log, ec);
  }
}

// Kills during the copy of the packed bundles: each copy is whole or absent right after the
// kill, whatever temporary files the killed run held, and the next run copies what is
// missing and leaves none of them.
TEST(InterruptTest, KilledCopiesLeaveNothingAfterTheNextRun) {
  constexpr int kCopyKills = 10;
  constexpr int kBundles = 8;
  constexpr std::size_t kBundleBytes = 4 * 1024 * 1024;
  ASSERT_TRUE(fs::exists(Program())) << Program();
  std::mt19937 random(Seed());

  test::TempDir dir;
  dir.Write("resources/Version.txt", "Version|1.0.0;PackageName|test\n");
  std::vector<Patch> bundles;  // name and MD5 of each packed bundle
  for (int i = 0; i < kBundles; ++i) {
    const std::string name = "bundle" + std::to_string(i) + ".ab";
    const std::string content = test::FileContent(kBundleBytes, static_cast<unsigned>(100 + i));
    dir.Write("packed/AssetBundle/" + name, content);
    bundles.push_back(test::PatchOf(name, content, name));
  }
  PackMd5List(dir.Path() / "packed", dir.Path() / "resources");
  const fs::path persistent = dir.Path() / "persistent";
  const fs::path copies = persistent / "Origin";

  FaultServer server;  // answers 404 to the CDN list; the version check is off
  const std::vector<std::string> args{"--resources",   (dir.Path() / "resources").string(),
                                      "--packed",      (dir.Path() / "packed").string(),
                                      "--persistent",  persistent.string(),
                                      "--hot-url",     server.HostPort(),
                                      "--network-res", "off"};
  const std::string log = (dir.Path() / "update.log").string();

  // How long a whole copy takes here, to draw the kill moments from.
  const auto started = std::chrono::steady_clock::now();
  {
    test::ChildProcess whole(Program(), args, log);
    ASSERT_TRUE(whole.Wait(60));
    ASSERT_EQ(whole.Status(), 0) << test::ReadFile(log);
  }
  const int copyMs = static_cast<int>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
  std::uniform_int_distribution<int> killAfterMs(0, std::max(copyMs, 1));

  std::uintmax_t leftAfterKills = 0;
  for (int round = 0; round < kCopyKills; ++round) {
    std::error_code ec;
    fs::remove_all(copies, ec);
    const int delay = killAfterMs(random);
    {
      test::ChildProcess child(Program(), args, log);
      ASSERT_TRUE(FaultServer::WaitFor([&] { return fs::exists(copies); }, 10)) << "no copy began";
      std::this_thread::sleep_for(std::chrono::milliseconds(delay));
      child.Kill(SIGKILL);
      ASSERT_TRUE(child.Wait(10));
      bool partial = false;
      const int kept = VerifiedFiles(copies, bundles, partial);
      const std::uintmax_t left = BytesBelow(persistent / "HotPatchTemp");
      leftAfterKills += left;
      std::printf("copy kill %2d after %3d ms: %d of %d copies whole, %ju bytes of temporary files\n", round + 1, delay,
                  kept, kBundles, left);
      if (partial) FAIL() << "after copy kill " << round + 1 << "; log in " << log;
    }
    test::ChildProcess resumed(Program(), args, log);
    ASSERT_TRUE(resumed.Wait(60)) << "the run after copy kill " << round + 1 << " did not end";
    ASSERT_EQ(resumed.Status(), 0) << "after copy kill " << round + 1 << ":\n" << test::ReadFile(log);
    bool partial = false;
    ASSERT_EQ(VerifiedFiles(copies, bundles, partial), kBundles) << "after copy kill " << round + 1;
    // Nothing but the copies, the saved CDN answer and the folder's lock file stays in the
    // persistent folder.
    for (const auto& entry : fs::recursive_directory_iterator(persistent)) {
      if (!entry.is_regular_file()) continue;
      const bool expected = entry.path().parent_path() == copies || entry.path() == persistent / "cdn.json" ||
                            entry.path() == persistent / HotPatchManager::kLockFile;
      EXPECT_TRUE(expected) << entry.path() << " left after the run after copy kill " << round + 1;
    }
    fs::remove(log, ec);
  }
  std::printf("copy kills: %ju bytes of temporary files right after the kills, none after the next runs\n",
              leftAfterKills);
}

}  // namespace
}  // namespace hotstart
