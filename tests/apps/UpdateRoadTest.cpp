/*
 * Runs the update road against a local test server and a temporary directory, then checks the
 * outcome, the road's own counters and the requests the server received. Building a Site prepares
 * the disk and the server's answers, and each Run starts a fresh engine and manager over them.
 * Disk content and the request log outlive a Run, so a second Run on the same Site meets what the
 * first one left behind.
 */
#include "updater/UpdateRoad.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "support/FaultServer.h"
#include "support/PackRun.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"
#include "updater/UpdateScene.h"

namespace hotstart {
namespace {

// A server with a CDN list, a document listing one file and that file.
struct Site {
  test::TempDir dir;
  test::FaultServer server;
  UpdateOptions options;

  Site() {
    dir.Write("resources/Version.txt", "Version|1.0.0;PackageName|test\n");
    dir.Write("resources/ABMD5.bytes", ToText(WriteABMD5(ABMD5{}).Value()));  // no packed bundles
    std::filesystem::create_directories(dir.Path() / "packed/AssetBundle");
    const std::string content = test::FileContent(2048, 7);
    test::FaultRule cdn, doc, file;
    // The raw string pieces join to {"web":["host:port"]}, so the list names this same server.
    cdn.body = R"({"web":[")" + server.HostPort() + R"("]})";
    // The listed version equals the one in Version.txt, and the path 1/a.bin is served below as
    // /HotFix/1/a.bin.
    doc.body = test::ServerInfoXml("1.0.0", 1, {test::PatchOf("a.bin", content, "1/a.bin")});
    file.body = content;
    server.SetRule("/cdn.json", cdn);
    server.SetRule("/HotFix/ServerInfo.xml", doc);
    server.SetRule("/HotFix/1/a.bin", file);
    options.resources = (dir.Path() / "resources").string();
    options.packed = (dir.Path() / "packed").string();
    options.persistent = (dir.Path() / "persistent").string();
    options.hotUrl = options.cdnListHost = server.HostPort();
  }

  // Runs the road to its end (at most 10 s) and gives its outcome.
  UpdateOutcome Run(bool networkRes, NetworkReachability reachability) {
    // Declared ahead of the engine so that it is destroyed after it, although it is created only
    // once the scene is built.
    std::unique_ptr<HotPatchManager> manager;
    Engine engine;
    Log::SetConsoleOutput(false);
    UpdateRoad* road = UpdateScene::Build(engine, options);
    engine.App().reachability = reachability;
    manager = std::make_unique<HotPatchManager>();
    road->Begin(*manager, networkRes);
    const bool ended = engine.RunUntil([road] { return road->Done(); }, 10);
    Log::SetConsoleOutput(true);
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(ended);
    counts = road->Count();
    return road->Outcome();
  }
  // Counts of the latest Run only; each Run overwrites them, while the server's request log keeps
  // adding up.
  UpdateRoad::Counts counts;
};

TEST(UpdateRoadTest, UnreachableNetworkEndsBeforeAnyRequest) {
  Site site;
  EXPECT_EQ(site.Run(true, NetworkReachability::NotReachable), UpdateOutcome::Unreachable);
  EXPECT_TRUE(site.server.Requests().empty());
  EXPECT_EQ(site.counts.cdnFinished, 0);

  // The program finds no route itself (a datagram socket may not be pointed at the broadcast
  // address; nothing is sent) and says so with its status.
  auto quoted = [](const std::string& path) { return "'" + path + "'"; };
  auto r =
      test::RunUpdate("--resources " + quoted(site.options.resources) + " --packed " + quoted(site.options.packed) +
                      " --persistent " + quoted(site.options.persistent) + " --hot-url 255.255.255.255:9");
  EXPECT_EQ(r.code, 4) << r.err;
  EXPECT_NE(r.err.find("error: the network is unreachable: no route to 255.255.255.255:9"), std::string::npos) << r.err;
  // The log still covers the in-process run above too, so neither run reached the server.
  EXPECT_TRUE(site.server.Requests().empty());
}

TEST(UpdateRoadTest, SwitchOffChecksTheCdnButFetchesNoDocument) {
  Site site;
  EXPECT_EQ(site.Run(false, NetworkReachability::ViaLocalArea), UpdateOutcome::Finished);
  EXPECT_EQ(site.counts.cdnFinished, 1);
  EXPECT_EQ(site.counts.versionChecked, 0);
  EXPECT_EQ(site.server.Count("GET", "/cdn.json"), 1);
  EXPECT_EQ(site.server.Count("GET", "/HotFix/ServerInfo.xml"), 0);
}

TEST(UpdateRoadTest, SecondRunFindsEverythingCurrent) {
  Site site;
  ASSERT_EQ(site.Run(true, NetworkReachability::ViaCarrier), UpdateOutcome::Finished);
  EXPECT_EQ(site.counts.downloadFinished, 1);
  // Same site, so the persistent directory already holds a.bin from the first run.
  ASSERT_EQ(site.Run(true, NetworkReachability::ViaCarrier), UpdateOutcome::Finished);
  EXPECT_EQ(site.counts.downloadFinished, 0);
  // One request over both runs: the first fetched the file and the second did not.
  EXPECT_EQ(site.server.Count("GET", "/HotFix/1/a.bin"), 1);
}

}  // namespace
}  // namespace hotstart
