// Build settings, the version text, folders and addresses, and a scene without "VerInfo".
#include <gtest/gtest.h>

#include <filesystem>

#include <nlohmann/json.hpp>

#include <hotstart/core/Event.h>
#include <hotstart/core/Log.h>
#include <hotstart/hotpatch/HotAddress.h>
#include "support/HotPatchScene.h"
#include "support/LogCapture.h"

namespace hotstart::test {
namespace {

TEST(VerInfoTest, NewComponentHasTheBuildDefaults) {
  VerInfo info;
  EXPECT_EQ(info.mChannelType, EChannelType::QMV);
  EXPECT_EQ(info.mLanguageType, ELanguageType::CN);
  EXPECT_TRUE(info.isDirectlogin);
  EXPECT_FALSE(info.isHot);
  EXPECT_TRUE(info.verUrls.empty());
  EXPECT_EQ(info.hotResDir, "");
  EXPECT_EQ(info.mVersion, "0.1.0");
  EXPECT_EQ(info.baseHttpPort, 3989);
  EXPECT_EQ(static_cast<int>(EChannelType::Test), 4);
  EXPECT_EQ(static_cast<int>(ELanguageType::TC), 3);
}

TEST(VerInfoTest, LoadsFromSceneData) {
  Engine engine;
  ASSERT_TRUE(engine.LoadScene(nlohmann::json::parse(R"({"name":"VerInfo","components":[{"type":"VerInfo",
      "fields":{"hotResURL":"http://cdn.test:81","hotResDir":"/Hot/","mChannelType":3,
                "verUrls":[{"url":"u","channel":"c","httpPort":7,"hotResURL":"h"}]}}]})")));
  VerInfo* info = VerInfo::Find();
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->hotResURL, "http://cdn.test:81");
  EXPECT_EQ(info->mChannelType, EChannelType::TapTap);
  ASSERT_EQ(info->verUrls.size(), 1u);
  EXPECT_EQ(info->verUrls[0].httpPort, 7);
  EXPECT_EQ(HotPatchManager::HotUrl(), "http://cdn.test:81/Hot/");
}

struct VersionCase {
  const char* text;
  const char* version;  // nullptr: unchanged from "old"
};

void PrintTo(const VersionCase& c, std::ostream* out) {
  *out << '"';
  for (const char* p = c.text; *p; ++p) *out << (*p == '\r' ? "\\r" : *p == '\n' ? "\\n" : std::string(1, *p));
  *out << '"';
}

class VersionTextTest : public ::testing::TestWithParam<VersionCase> {};

// The version check reads the version text first; a check without a host reports at once,
// so read it through a check with a host and an unreachable server.
TEST_P(VersionTextTest, FirstLineGivesVersionAndPackage) {
  HotPatchScene scene;
  scene.WriteVersion("a|old;b|oldpack");
  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  int calls = 0;
  m.CheckVersion([&](bool) { ++calls; });
  ASSERT_TRUE(scene.RunUntil([&] { return calls == 1; }));
  scene.WriteVersion(GetParam().text);
  m.CheckVersion([&](bool) { ++calls; });
  ASSERT_TRUE(scene.RunUntil([&] { return calls == 2; }));
  EXPECT_EQ(m.CurVersion(), std::optional<std::string>(GetParam().version ? GetParam().version : "old"));
}

INSTANTIATE_TEST_SUITE_P(Cases, VersionTextTest,
                         ::testing::Values(VersionCase{"a|1.2.0;b|pack", "1.2.0"},
                                           VersionCase{"a|1.2.0|x;b|pack|y;c|z", "1.2.0"},
                                           VersionCase{"a|1.2.0", nullptr},
                                           VersionCase{"a|1.2.0;b|pack\r\nsecond|9;x|y", "1.2.0"},
                                           VersionCase{"a| 1.2.0;b|pack", " 1.2.0"}, VersionCase{"", nullptr},
                                           VersionCase{"a1.2.0;bpack", nullptr}));

TEST(VersionTextTest, MissingResourceKeepsTheEarlierValue) {
  HotPatchScene scene;
  scene.WriteVersion("a|2.0;b|p");
  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  int calls = 0;
  m.CheckVersion([&](bool) { ++calls; });
  ASSERT_TRUE(scene.RunUntil([&] { return calls == 1; }));
  std::filesystem::remove(scene.Root() / "Resources/Version.txt");
  test::LogCapture log;
  m.CheckVersion([&](bool) { ++calls; });
  ASSERT_TRUE(scene.RunUntil([&] { return calls == 2; }));
  EXPECT_TRUE(log.Contains(LogLevel::Error, "未读到本地版本！"));
  EXPECT_EQ(m.CurVersion(), std::optional<std::string>("2.0"));
}

TEST(HotPatchAddressTest, FoldersAndStreamPathFollowThePlatform) {
  HotPatchScene scene;
  EXPECT_EQ(HotPatchManager::ABStreamPath(), scene.Streaming().string() + "/AssetBundle/");
  scene.GetEngine().App().platform = RuntimePlatform::Android;
  scene.GetEngine().App().dataPath = "/data/app/game.apk";
  EXPECT_EQ(HotPatchManager::ABStreamPath(), "jar:file:///data/app/game.apk!/assets/AssetBundle/");
  EXPECT_EQ(scene.Manager().ComputeABPath("anything"), "");
}

TEST(HotPatchAddressTest, SetHotUrlThenHotUrlAppendsTheFolder) {
  HotPatchScene scene;
  EXPECT_EQ(HotPatchManager::SetHotUrl("cdn.test:8080/prefix"), "http://cdn.test:8080/prefix");
  EXPECT_EQ(scene.Settings()->hotResURL, "http://cdn.test:8080/prefix");
  EXPECT_EQ(HotPatchManager::hotUrl, "http://cdn.test:8080/prefix");
  EXPECT_EQ(HotPatchManager::HotUrl(), "http://cdn.test:8080/prefix/HotFix/");
  scene.Settings()->hotResDir = "/Other/";
  EXPECT_EQ(HotPatchManager::HotUrl(), "http://cdn.test:8080/prefix/Other/");
  EXPECT_EQ(HotPatchManager::hotResDir, "/Other/");
}

// Without the settings object: one error at construction, empty addresses, and every
// operation still ends in its callback exactly once.
TEST(HotPatchAddressTest, WithoutVerInfoEveryCallbackRunsOnce) {
  HotPatchScene scene(false);
  test::LogCapture log;
  HotPatchManager& m = scene.Manager();
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 1u);
  EXPECT_TRUE(log.ContainsSubstring("\"VerInfo\""));
  EXPECT_EQ(HotPatchManager::HotUrl(), "");
  m.Init(scene.Host());
  HotPatchManager::Config().cdnHost = "127.0.0.1:9";
  int cdn = 0, version = 0, serverError = 0;
  bool hot = true;
  ScopedConnection onError = m.ServerInfoError().Connect([&] { ++serverError; });
  m.CheckCdn([&] { ++cdn; });
  ASSERT_TRUE(scene.RunUntil([&] { return cdn == 1; }));
  m.CheckVersion([&](bool h) {
    hot = h;
    ++version;
  });
  ASSERT_TRUE(scene.RunUntil([&] { return version == 1; }));
  scene.RunFor(0.2);
  EXPECT_EQ(cdn, 1);
  EXPECT_EQ(version, 1);
  EXPECT_EQ(serverError, 1);
  EXPECT_FALSE(hot);
  HotPatchManager::Config().cdnHost = "127.0.0.1";
}

TEST(HotPatchAddressTest, WithoutHostChecksReportAtOnce) {
  HotPatchScene scene;
  HotPatchManager& m = scene.Manager();
  int cdn = 0;
  std::optional<bool> hot;
  m.CheckCdn([&] { ++cdn; });
  m.CheckVersion([&](bool h) { hot = h; });
  EXPECT_EQ(cdn, 1);
  EXPECT_EQ(hot, std::optional<bool>(false));
}

TEST(EventTest, HandlersRunInOrderAndCanBeRemovedWhileRaising) {
  Event<const std::string&> event;
  std::string seen;
  Connection second;
  ScopedConnection first = event.Sink().Connect([&](const std::string& s) {
    seen += "1" + s;
    second.Disconnect();
  });
  second = event.Sink().Connect([&](const std::string& s) { seen += "2" + s; });
  ScopedConnection third = event.Sink().Connect([&](const std::string& s) { seen += "3" + s; });
  event.Raise("x");
  event.Raise("y");
  EXPECT_EQ(seen, "1x3x1y3y");
  EXPECT_FALSE(event.Sink().Connect(nullptr).Connected());
}

TEST(EventTest, ScopedConnectionsDisconnectWhenTheyGoAndOutliveTheirEvent) {
  int calls = 0;
  ScopedConnection kept;
  {
    Event<> event;
    {
      ScopedConnection gone = event.Sink().Connect([&] { ++calls; });
      kept = event.Sink().Connect([&] { calls += 10; });
      event.Raise();
    }
    event.Raise();
    EXPECT_EQ(event.Count(), 1u);
    ScopedConnection moved = std::move(kept);
    EXPECT_FALSE(kept.Connected());
    EXPECT_TRUE(moved.Connected());
    kept = std::move(moved);
  }
  EXPECT_EQ(calls, 21);
  EXPECT_FALSE(kept.Connected());  // the event is gone; disconnecting does nothing
}

struct AddressCase {
  const char* text;
  bool cdnEntry;
};

TEST(HotAddressTest, CdnEntriesMustNameAHost) {
  const AddressCase cases[] = {
      {"cdn.example.com", true}, {"127.0.0.1:8080", true}, {"[::1]:80", true},
      {"host/pre/fix", true},    {"a-b.c:65535", true},    {"", false},
      {"user:pw@host", false},   {"host?x=1", false},      {"host#f", false},
      {"host name", false},      {"host\n", false},        {"host:0", false},
      {"host:65536", false},     {"host:", false},         {"http://host", false},
      {"host/../x", false},      {"host//x", false},       {"[::1", false},
      {"-host", false},          {"host/a\\b", false},     {"[::1]x", false},
  };
  for (const auto& c : cases) EXPECT_EQ(HotAddress::IsCdnHostEntry(c.text), c.cdnEntry) << c.text;
}

TEST(HotAddressTest, HostOfAnEntryLeavesPortAndPathOut) {
  const std::pair<const char*, const char*> cases[] = {
      {"cdn.example.com", "cdn.example.com"},
      {"127.0.0.1:8080", "127.0.0.1"},
      {"[::1]:80", "::1"},
      {"host/pre/fix", "host"},
      {"h:1/p", "h"},
      {"", ""},
  };
  for (const auto& [entry, host] : cases) EXPECT_EQ(HotAddress::HostOf(entry), host) << entry;
}

TEST(HotAddressTest, PatchUrlsStayOnTheHotServer) {
  const std::string prefix = "http://127.0.0.1:8080/HotFix/";
  EXPECT_EQ(HotAddress::Join(prefix, "1/a.ab"), std::optional<std::string>(prefix + "1/a.ab"));
  for (const char* bad : {"", "http://evil/a.ab", "//evil/a.ab", "x@evil/a.ab", "a\\b.ab", "a b.ab", "../a.ab",
                          "1/../../a.ab", "dir/", "a.ab\t"})
    EXPECT_FALSE(HotAddress::Join(prefix, bad)) << bad;
  // Without a folder the Url must not run on into the host or port.
  EXPECT_FALSE(HotAddress::Join("http://127.0.0.1:80", "80/a.ab"));
  EXPECT_FALSE(HotAddress::Join("http://host", ".evil.com/a.ab"));
  EXPECT_TRUE(HotAddress::Join("http://host", "/a.ab"));
  EXPECT_FALSE(HotAddress::Join("", "a.ab"));
  EXPECT_EQ(HotAddress::ForLog("http://user:pw@host/x"), "http://host/x");
}

}  // namespace
}  // namespace hotstart::test
