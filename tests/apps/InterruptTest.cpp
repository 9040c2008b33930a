// hotstart-update killed (SIGKILL) at random moments of a download: right after each kill no
// file under a listed name is partial, and a new run completes with every listed file verified.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "support/ChildProcess.h"
#include "support/FaultServer.h"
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
  unsigned seed = std::random_device{}();
  if (const char* given = std::getenv("HOTSTART_INTERRUPT_SEED"))
    seed = static_cast<unsigned>(std::strtoul(given, nullptr, 10));
  std::printf("interrupt seed %u (set HOTSTART_INTERRUPT_SEED to repeat)\n", seed);
  RecordProperty("seed", std::to_string(seed));
  std::mt19937 random(seed);

  test::TempDir dir;
  dir.Write("resources/Version.txt", "Version|1.0.0;PackageName|test\n");
  fs::create_directories(dir.Path() / "packed/AssetBundle");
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
    fs::remove(log, ec);
  }
}

}  // namespace
}  // namespace hotstart
