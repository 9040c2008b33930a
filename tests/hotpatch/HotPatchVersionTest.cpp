// The version check against a real server: the server document, the local copy, the
// current patch set and the download list.
#include <gtest/gtest.h>

#include <filesystem>

#include <hotstart/core/Log.h>
#include "support/HotPatchScene.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ServerDocument.h"

namespace hotstart::test {
namespace {

namespace fs = std::filesystem;

// Members are destroyed in reverse order: the connection goes first, then the string its handler
// writes to, then the scene, and the server last. Keep that order, or a late ServerInfoError could
// append to a dead string.
class HotPatchVersionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.Settings()->hotResURL = "http://" + server.HostPort();
    scene.Settings()->hotResDir = "/HotFix/";
    scene.WriteVersion("v|1.0.0;p|game");
    scene.Manager().Init(scene.Host());
    onError = scene.Manager().ServerInfoError().Connect([this] { events += "E"; });
  }

  // The folder has to match hotResDir, or nginx answers 404 for the document.
  void Serve(const std::string& document) const { server.Write("HotFix/ServerInfo.xml", document); }
  // Runs one check; returns its one result, with "E" in `events` before it when
  // ServerInfoError was raised.
  bool Check() {
    // A test may check several times, so the letters of an earlier check must not stay in the
    // string.
    events.clear();
    int calls = 0;
    bool hot = false;
    scene.Manager().CheckVersion([&](bool h) {
      ++calls;
      hot = h;
      // Both handlers append to the same string, so it keeps their order as well as their number:
      // "EF" is an error followed by false.
      events += h ? "T" : "F";
    });
    EXPECT_TRUE(scene.RunUntil([&] { return calls > 0; }));
    // The wait above ends at the first call. These further 0.05 seconds give a second call, or an
    // error raised late, the chance to show up in the count and in `events`.
    scene.RunFor(0.05);
    EXPECT_EQ(calls, 1);
    return hot;
  }
  fs::path Saved(const std::string& name) const { return scene.Persistent() / name; }

  NginxServer server;
  HotPatchScene scene;
  std::string events;
  ScopedConnection onError;
};

TEST_F(HotPatchVersionTest, NewPatchSetListsFilesAndBecomesTheLocalCopy) {
  Serve(ServerDocument({{"0.9.0", {{1, {PatchFile("old.ab")}}}},
                        {"1.0.0",
                         {{2, {PatchFile("stale.ab")}},
                          {3,
                           {PatchFile("a.ab", "content-a", 100), PatchFile("b.ab", "content-b", 50),
                            PatchFile("droid.ab", "d", 1, "Android")}}}}}));
  test::LogCapture log;
  EXPECT_TRUE(Check());
  EXPECT_EQ(events, "T");
  HotPatchManager& m = scene.Manager();
  EXPECT_EQ(m.LoadFileCount(), 2);
  // 150 is 100 for a.ab plus 50 for b.ab. The third file of the set has the size 1 and is tagged
  // Android, which this scene's platform does not match, so it adds neither to the count nor to
  // the sum.
  EXPECT_FLOAT_EQ(m.LoadSumSize(), 150);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "xmlUrl=http://" + server.HostPort() + "/HotFix/ServerInfo.xml"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Download ServerInfo.xml success"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "m_GameVersion=1.0.0"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "m_DownLoadList count=2"));
  // The whole current set is indexed, every platform; other sets and versions are not.
  std::string folder = (scene.Persistent() / "DownLoad").string();
  EXPECT_EQ(m.ComputeABPath("a.ab"), folder + "/a.ab");
  EXPECT_EQ(m.ComputeABPath("droid.ab"), folder + "/droid.ab");
  // The index is case-sensitive, and a name it does not hold gives an empty path.
  EXPECT_EQ(m.ComputeABPath("A.ab"), "");
  EXPECT_EQ(m.ComputeABPath("stale.ab"), "");
  // The string joins 0.9.0, the first version in the document, with 3, the number of the set
  // chosen for the local version 1.0.0.
  EXPECT_EQ(m.ServerVersion(), "0.9.0.3");
  EXPECT_EQ(m.CurrentPatches()->Version, 3);
  EXPECT_TRUE(fs::exists(Saved("LocalInfo.xml")));
  // After a new set the fetched document is gone and only the local copy remains. The repeated
  // check below ends with both files present.
  EXPECT_FALSE(fs::exists(Saved("ServerInfo.xml")));

  // The same set again: the local copy stays, and so does the fetched document.
  EXPECT_TRUE(Check());
  EXPECT_TRUE(fs::exists(Saved("ServerInfo.xml")));
}

TEST_F(HotPatchVersionTest, CurrentFilesAndForeignVersionsListNothing) {
  fs::create_directories(scene.Persistent() / "DownLoad");
  // The text equals the content given to the entry below, so the file on disk counts as current
  // and its size of 10 is not added to the sum.
  WriteFile(scene.Persistent() / "DownLoad/a.ab", "content-a");
  Serve(ServerDocument({{"1.0.0", {{1, {PatchFile("a.ab", "content-a", 10)}}}}}));
  EXPECT_FALSE(Check());
  EXPECT_EQ(events, "F");
  EXPECT_FLOAT_EQ(scene.Manager().LoadSumSize(), 0);

  // A document without the local version lists from the version matched before.
  Serve(ServerDocument({{"2.0.0", {{1, {PatchFile("z.ab")}}}}}));
  test::LogCapture log;
  // The version matched before is still 1.0.0, whose a.ab is current, so the result is false. Had
  // z.ab of 2.0.0 been listed, it would be true.
  EXPECT_FALSE(Check());
  EXPECT_TRUE(log.Contains(LogLevel::Info, "m_GameVersion=1.0.0"));

  // A second manager has no earlier match to fall back on, and the served document still lists
  // 2.0.0 alone. It logs the version 0 where the first manager logged 1.0.0.
  HotPatchScene fresh;
  fresh.Settings()->hotResURL = scene.Settings()->hotResURL;
  fresh.Settings()->hotResDir = "/HotFix/";
  fresh.WriteVersion("v| 1.0.0;p|game");
  fresh.Manager().Init(fresh.Host());
  int calls = 0;
  test::LogCapture freshLog;
  // The sum tells the outcomes apart: one false gives 1, two give 2, and a true adds 100. The 1
  // expected below therefore means a single false.
  fresh.Manager().CheckVersion([&](bool hot) { calls += hot ? 100 : 1; });
  ASSERT_TRUE(fresh.RunUntil([&] { return calls > 0; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(freshLog.Contains(LogLevel::Info, "m_GameVersion=0"));
}

// Documents that cannot be read or used: ServerInfoError, then false, exactly once.
TEST_F(HotPatchVersionTest, UnreadableOrFaultyDocumentsReportServerInfoError) {
  PatchFile good("g.ab");
  // The good entry comes first, so the reasons below name file 2. Passing `good` as the bad one
  // gives g.ab twice, which is the repeated name.
  auto with = [&](PatchFile bad) { return ServerDocument({{"1.0.0", {{1, {good, bad}}}}}); };
  PatchFile noName("x.ab"), noUrl("x.ab"), noPlatform("x.ab"), noMd5("x.ab"), badName("x.ab"), farUrl("x.ab"),
      upUrl("x.ab");
  // A reset field is absent from the entry, which is a different case from an empty one.
  noName.name.reset();
  noUrl.url.reset();
  noPlatform.platform.reset();
  noMd5.md5.reset();
  badName.name = "../x.ab";
  farUrl.url = "http://elsewhere/x.ab";
  upUrl.url = "../../x.ab";
  // Each with how the reason for the failed read begins.
  const struct {
    const char* name;
    std::string document;
    // Only the beginning is compared; for a malformed document the rest is left open.
    const char* reason;
  } cases[] = {
      {"malformed", "<ServerInfo><GameVersion", "it is no server document: "},
      {"not a number", R"(<ServerInfo><GameVersion Version="1.0.0"><Patches Version="x"/></GameVersion></ServerInfo>)",
       "it is no server document: "},
      {"other root", "<Other/>", "it is no server document: the root element is 'Other'"},
      {"a web page", "<html><body>Welcome</body></html>", "it is no server document: the root element is 'html'"},
      {"missing Name", with(noName), "the game cannot use it: file 2 "},
      {"repeated Name", with(good), "the game cannot use it: file 2 "},
      {"missing Url", with(noUrl), "the game cannot use it: file 2 "},
      {"missing Platform", with(noPlatform), "the game cannot use it: file 2 "},
      {"missing MD5", with(noMd5), "the game cannot use it: file 2 "},
      {"name with a folder", with(badName), "the game cannot use it: file 2 "},
      {"address elsewhere", with(farUrl), "the game cannot use it: file 2 "},
      {"address above the folder", with(upUrl), "the game cannot use it: file 2 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(c.document);
    EXPECT_FALSE(Check());
    EXPECT_EQ(events, "EF");
    // A refused document stays on disk exactly as it was served, so it can still be looked at
    // after the failure.
    EXPECT_EQ(ReadFile(Saved("ServerInfo.xml")), c.document);
    EXPECT_TRUE(scene.Manager().ServerInfoReadError().starts_with(c.reason)) << scene.Manager().ServerInfoReadError();
  }
  // Without the file nginx answers 404 with an error page of its own. That page is what gets
  // saved, hence the search for "404" in it, while the reason names the status instead of a parse
  // error.
  fs::remove(server.Root() / "HotFix/ServerInfo.xml");
  EXPECT_FALSE(Check());
  EXPECT_EQ(events, "EF");
  EXPECT_TRUE(ReadFile(Saved("ServerInfo.xml")).find("404") != std::string::npos);
  EXPECT_EQ(scene.Manager().ServerInfoReadError(), "the server answered HTTP 404");

  // A faulty entry of another game version does not matter.
  PatchFile other("o.ab");
  // The nameless entry belongs to 0.1.0, and only the entries of the local version 1.0.0 have to
  // be usable. The successful check also clears the reason left by the 404 above.
  other.name.reset();
  Serve(ServerDocument({{"0.1.0", {{1, {other}}}}, {"1.0.0", {{1, {good}}}}}));
  EXPECT_TRUE(Check());
  EXPECT_EQ(events, "T");
  EXPECT_EQ(scene.Manager().ServerInfoReadError(), "");
}

TEST_F(HotPatchVersionTest, PlatformTagsSelectTheFiles) {
  Serve(ServerDocument(
      {{"1.0.0",
        {{1,
          {PatchFile("both.ab", "1", 1, "Android;IOS"), PatchFile("ios.ab", "2", 1, "iOS"),
           PatchFile("web.ab", "3", 1, "WebGL"), PatchFile("win.ab", "4", 1, "StandaloneWindows64")}}}}}));
  // Android gets both.ab alone, while the iPhone gets both.ab and ios.ab, as "IOS" and "iOS" both
  // match it. The Windows editor takes all four files whatever their tag, and Other takes none.
  const std::pair<RuntimePlatform, int> cases[] = {
      {RuntimePlatform::Android, 1},       {RuntimePlatform::IPhonePlayer, 2},  {RuntimePlatform::WebGL, 1},
      {RuntimePlatform::WindowsPlayer, 1}, {RuntimePlatform::WindowsEditor, 4}, {RuntimePlatform::Other, 0}};
  for (const auto& [platform, count] : cases) {
    SCOPED_TRACE(std::string(PlatformName(platform)));
    // One scene serves every row: nothing is downloaded between the checks, so only the platform
    // changes the count.
    scene.GetEngine().App().platform = platform;
    EXPECT_EQ(Check(), count > 0);
    EXPECT_EQ(scene.Manager().LoadFileCount(), count);
  }
}

}  // namespace
}  // namespace hotstart::test
