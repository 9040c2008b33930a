// Downloads after a version check: verification before a file takes its name, and the
// re-download rounds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include <hotstart/core/Log.h>
#include "support/FaultServer.h"
#include "support/HotPatchScene.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ServerDocument.h"

namespace hotstart::test {
namespace {

namespace fs = std::filesystem;

class HotPatchDownloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scene.Settings()->hotResURL = "http://" + server.HostPort();
    scene.Settings()->hotResDir = "/HotFix/";
    scene.WriteVersion("v|1.0.0;p|game");
    HotPatchManager& m = scene.Manager();
    m.Init(scene.Host());
    onItemError = m.ItemError().Connect([this](const std::string& names) { events += "I(" + names + ")"; });
    onLoadOver = m.LoadOver().Connect([this] { events += "L"; });
  }

  // Publishes the document listing `files` and the files' contents as given (`served`
  // overrides what the server holds for a name).
  void Publish(const std::vector<PatchFile>& files, const std::map<std::string, std::string>& served = {}) const {
    server.Write("HotFix/ServerInfo.xml", ServerDocument({{"1.0.0", {{1, files}}}}));
    for (const auto& f : files) {
      auto it = served.find(*f.name);
      server.Write("HotFix/" + *f.url, it == served.end() ? f.content : it->second);
    }
  }
  bool CheckVersion() {
    std::optional<bool> hot;
    scene.Manager().CheckVersion([&](bool h) { hot = h; });
    EXPECT_TRUE(scene.RunUntil([&] { return hot.has_value(); }));
    return hot.value_or(false);
  }
  // Starts the download as the hot-update window does and runs until it ends.
  void Download() {
    HotPatchManager& m = scene.Manager();
    scene.Host()->StartRoutine(m.StartDownLoadAB([this, &m] { events += m.StartDownload ? "C(set)" : "C"; }));
    EXPECT_TRUE(scene.RunUntil([&] { return !m.StartDownload; }, 60));
    scene.RunFor(0.05);
  }
  fs::path Downloaded(const std::string& name) const { return scene.Persistent() / "DownLoad" / name; }
  // Files in the download folder other than the real names.
  std::vector<std::string> Leftovers(const std::set<std::string>& real) const {
    std::vector<std::string> extra;
    for (const auto& entry : fs::directory_iterator(scene.Persistent() / "DownLoad"))
      if (!real.contains(entry.path().filename().string())) extra.push_back(entry.path().filename().string());
    return extra;
  }
  int Fetches(const std::string& url) const { return server.Count("GET", "/HotFix/" + url); }

  NginxServer server;
  HotPatchScene scene;
  std::string events;
  ScopedConnection onItemError, onLoadOver;
};

TEST_F(HotPatchDownloadTest, VerifiedFilesArriveInOrderThenCallbackThenLoadOver) {
  PatchFile renamed("c.ab", "content-c", 30);
  renamed.url = "files/3/other.bin";  // saved under its Name all the same
  Publish({PatchFile("a.ab", "content-a", 10), PatchFile("b.ab", "content-b", 20), renamed});
  ASSERT_TRUE(CheckVersion());
  test::LogCapture log;
  Download();
  EXPECT_EQ(events, "CL");
  EXPECT_EQ(ReadFile(Downloaded("a.ab")), "content-a");
  EXPECT_EQ(ReadFile(Downloaded("b.ab")), "content-b");
  EXPECT_EQ(ReadFile(Downloaded("c.ab")), "content-c");
  EXPECT_TRUE(Leftovers({"a.ab", "b.ab", "c.ab"}).empty());
  EXPECT_FLOAT_EQ(scene.Manager().GetLoadSize(), 60);
  EXPECT_FLOAT_EQ(scene.Manager().GetProgress(), 1);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "m_DownLoadPath=" + (scene.Persistent() / "DownLoad").string()));
  std::vector<std::string> order;
  for (const auto& e : server.AccessLog())
    if (e.uri.find("/files/") != std::string::npos) order.push_back(e.uri);
  EXPECT_EQ(order, (std::vector<std::string>{"/HotFix/files/a.ab", "/HotFix/files/b.ab", "/HotFix/files/3/other.bin"}));
  EXPECT_EQ(scene.Manager().ComputeABPath("c.ab"), Downloaded("c.ab").string());

  // Everything is current now: the next check lists nothing.
  EXPECT_FALSE(CheckVersion());
}

// A file whose content never matches: five fetches, then ItemError naming it; the earlier
// copy stays as it was and no temporary file is left.
TEST_F(HotPatchDownloadTest, FileThatNeverVerifiesEndsInItemError) {
  PatchFile good("good.ab", "fine", 5);
  PatchFile bad("bad.ab", "expected", 7);
  Publish({good, bad}, {{"bad.ab", "something else"}});
  fs::create_directories(Downloaded("").parent_path());
  WriteFile(Downloaded("bad.ab"), "earlier copy");
  ASSERT_TRUE(CheckVersion());
  test::LogCapture log;
  Download();
  EXPECT_EQ(events, "I(bad.ab;)");
  EXPECT_EQ(Fetches("files/bad.ab"), 5);
  EXPECT_EQ(Fetches("files/good.ab"), 1);
  EXPECT_EQ(log.Count(LogLevel::Info, "此文件bad.abMD5校验失败，即将重新下载"), 5);
  EXPECT_TRUE(log.Contains(LogLevel::Error, "资源重复下载4次MD5校验都失败，请检查资源bad.ab;"));
  EXPECT_EQ(ReadFile(Downloaded("bad.ab")), "earlier copy");
  EXPECT_EQ(ReadFile(Downloaded("good.ab")), "fine");
  EXPECT_TRUE(Leftovers({"good.ab", "bad.ab"}).empty());

  // A retry is a new version check, which allows five rounds again.
  events.clear();
  ASSERT_TRUE(CheckVersion());
  Download();
  EXPECT_EQ(Fetches("files/bad.ab"), 10);
  EXPECT_EQ(events, "I(bad.ab;)");
}

// The second of two files fails once and then passes: the second round fetches only it.
TEST_F(HotPatchDownloadTest, FileThatFailsOnceIsFetchedAgainAlone) {
  PatchFile first("one.ab", "first", 10);
  PatchFile second("two.ab", "second", 40);
  Publish({first, second}, {{"two.ab", "broken"}});
  ASSERT_TRUE(CheckVersion());
  // Mend the file on the server as soon as the first round has judged it.
  ScopedConnection listener = Log::AddListener([this, &second](const std::string& text, const std::string&, LogLevel) {
    if (text == "此文件two.abMD5校验失败，即将重新下载") server.Write("HotFix/" + *second.url, second.content);
  });
  Download();
  listener.Disconnect();
  EXPECT_EQ(events, "CL");
  EXPECT_EQ(Fetches("files/one.ab"), 1);
  EXPECT_EQ(Fetches("files/two.ab"), 2);
  EXPECT_EQ(ReadFile(Downloaded("two.ab")), "second");
  EXPECT_FLOAT_EQ(scene.Manager().GetLoadSize(), 40);
}

// Error pages and cut bodies never take a file's name.
TEST_F(HotPatchDownloadTest, ErrorPagesAndCutBodiesNeverReplaceAFile) {
  FaultServer faults;
  scene.Settings()->hotResURL = "http://" + faults.HostPort();
  PatchFile page("page.ab", "real", 1);
  PatchFile cut("cut.ab", std::string(4096, 'c'), 4);
  FaultRule document;
  document.body = ServerDocument({{"1.0.0", {{1, {page, cut}}}}});
  faults.SetRule("/HotFix/ServerInfo.xml", document);
  FaultRule notFound;
  notFound.status = 404;
  notFound.body = "real";  // even a matching body of an error answer is refused
  faults.SetRule("/HotFix/files/page.ab", notFound);
  FaultRule cutShort;
  cutShort.body = cut.content;
  cutShort.sendOnly = 1000;
  cutShort.end = FaultRule::End::Close;
  faults.SetRule("/HotFix/files/cut.ab", cutShort);
  fs::create_directories(Downloaded("").parent_path());
  WriteFile(Downloaded("page.ab"), "old page");
  ASSERT_TRUE(CheckVersion());
  Download();
  EXPECT_EQ(events, "I(page.ab;cut.ab;)");
  EXPECT_EQ(faults.Count("GET", "/HotFix/files/cut.ab"), 5);
  EXPECT_EQ(ReadFile(Downloaded("page.ab")), "old page");
  EXPECT_FALSE(fs::exists(Downloaded("cut.ab")));
  EXPECT_TRUE(Leftovers({"page.ab"}).empty());
}

// StartDownload is cleared on success also without a callback.
TEST_F(HotPatchDownloadTest, SuccessWithoutCallbackClearsTheFlag) {
  Publish({PatchFile("a.ab", "a", 1)});
  ASSERT_TRUE(CheckVersion());
  HotPatchManager& m = scene.Manager();
  scene.Host()->StartRoutine(m.StartDownLoadAB(nullptr));
  ASSERT_TRUE(scene.RunUntil([&] { return events == "L"; }));
  EXPECT_FALSE(m.StartDownload);
}

}  // namespace
}  // namespace hotstart::test
