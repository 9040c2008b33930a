// The diagnostic network probe: blocking pings of the loopback, the CDN list fetch against
// loopback servers, the asynchronous ping cycle, the packed CDN list and the checks that
// nothing calls.
#include <gtest/gtest.h>

#include <memory>

#include <hotstart/core/Log.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/PilvexWebDetail.h>
#include <hotstart/platform/Ping.h>
#include "support/FaultServer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart::test {
namespace {

// The resolver refuses a name with an empty label before it asks any server: it fails
// without a query leaving the machine.
constexpr const char* kUnresolvable = "unresolvable..invalid";

// Lines of `log` that start with `prefix`, in order.
std::vector<std::string> Starting(const test::LogCapture& log, std::string_view prefix) {
  // Lines of every level are taken, so a caller that cares about the level has to check it
  // separately.
  std::vector<std::string> out;
  for (const auto& line : log.Lines())
    if (line.text.starts_with(prefix)) out.push_back(line.text);
  return out;
}

class PilvexWebDetailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // These three settings are static and outlive the fixture, so TearDown has to put them back
    // for later tests in the same process. With them, pings and fetches stay on the loopback.
    HotPatchManager::Config().cdnHost = server.HostPort();
    PilvexWebDetail::publicPingAddress = "127.0.0.1";
    PilvexWebDetail::fetchTimeoutSeconds = 5;
    engine.Resources().SetFolder(resources.Path());
  }
  void TearDown() override {
    HotPatchManager::Config().cdnHost = "127.0.0.1";
    PilvexWebDetail::publicPingAddress = "114.114.114.114";
    PilvexWebDetail::fetchTimeoutSeconds = 30;
  }

  // The component has its IP as soon as this returns; the first test reads it before any frame has
  // run.
  PilvexWebDetail* AddProbe() { return engine.CreateObject("Probe")->AddComponent<PilvexWebDetail>(); }
  bool RunUntil(const std::function<bool()>& done) { return engine.RunUntil(done, 20, 0.1); }

  FaultServer server;
  TempDir resources;
  // The engine is built from the clock, so the clock has to be declared before it. As the engine
  // comes last, it is also destroyed first, while the server and the resource folder still exist.
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
  Engine engine{clock};
};

TEST_F(PilvexWebDetailTest, StartPingsFetchesAndListsThePackedHosts) {
  FaultRule list;
  // The served list and the packed one name different hosts on purpose: the "url=" lines below
  // must come from the packed list alone.
  list.body = R"({"web":["127.0.0.1:1"]})";
  server.SetRule("/cdn.json", list);
  resources.Write("cdn.json", R"({"web":["a.example:8080","b.example"],"other":1})");
  test::LogCapture log;
  PilvexWebDetail* probe = AddProbe();
  EXPECT_EQ(probe->IP, "127.0.0.1") << "the CDN-list host without its port";

  // A single frame is enough for the pings and the packed list, since the pings block. The fetch
  // needs more frames and is awaited further down.
  engine.RunFrame();
  const auto pings = Starting(log, "Ping 网址：");
  ASSERT_EQ(pings.size(), 2u);
  for (const auto& line : pings)
    EXPECT_TRUE(line.starts_with("Ping 网址：<127.0.0.1>------状态：Successtime=")) << line;
  EXPECT_TRUE(log.Contains(LogLevel::Info, "失败个数：0"));
  // Ports are kept in these lines, unlike in IP, and the member "other" adds none.
  EXPECT_EQ(Starting(log, "url="), (std::vector<std::string>{"url=a.example:8080", "url=b.example"}));

  // "time4=" comes after a fetch that got an answer, so the checks on "time2=" and on the request
  // count can follow it.
  ASSERT_TRUE(RunUntil([&] { return !Starting(log, "time4=").empty(); }));
  EXPECT_EQ(Starting(log, "time2=").size(), 1u);
  EXPECT_FALSE(log.ContainsSubstring("Download Error"));
  EXPECT_EQ(server.Count("GET", "/cdn.json"), 1) << "fetched once";
}

TEST_F(PilvexWebDetailTest, TheAsynchronousPingsFollowOneSecondApart) {
  PilvexWebDetail* probe = AddProbe();
  engine.RunFrame();
  ASSERT_TRUE(engine.Pings().Busy()) << "the first ping is in flight";
  ASSERT_TRUE(RunUntil([&] { return !engine.Pings().Busy(); }));
  EXPECT_GE(probe->DelayTime(), 0.0f) << "the loopback answers";
  // None in flight until the named call one second (of game time) later.
  const double finished = engine.Time().time;
  ASSERT_TRUE(RunUntil([&] { return engine.Pings().Busy(); }));
  EXPECT_GE(engine.Time().time - finished, 1.0 - 1e-9);
  // The next ping can only start on a frame, and frames are 0.1 seconds apart, so it may come up
  // to one step late. The 1e-9 absorbs the rounding of the added steps.
  EXPECT_LE(engine.Time().time - finished, 1.0 + 0.1 + 1e-9);
}

TEST_F(PilvexWebDetailTest, FetchOutcomes) {
  const struct {
    const char* what;
    bool refused;  // nothing listens at the CDN-list host
    int status;
    // Whether a "time4=" line is expected. Where it is not, one "Download Error" line must stand
    // in its place.
    bool time4;
  } cases[] = {
      {"answered", false, 200, true},
      {"HTTP error status", false, 500, true},
      {"connection error", true, 0, false},
  };
  for (const auto& c : cases) {
    std::unique_ptr<FaultServer> refused;
    if (c.refused) {
      // A server is started just to get a port that was free, and then closed, so that connecting
      // to it is refused. Its address has to be read before the reset.
      refused = std::make_unique<FaultServer>();
      HotPatchManager::Config().cdnHost = refused->HostPort();
      refused.reset();  // its port is closed now
    } else {
      // Set again in each row, so that a row does not depend on where the one before it pointed.
      HotPatchManager::Config().cdnHost = server.HostPort();
      FaultRule rule;
      rule.status = c.status;
      // The body is no JSON, and "time4=" is expected all the same: with status 200 or 500, any
      // answer counts as a finished fetch.
      rule.body = "<html>error</html>";
      server.SetRule("/cdn.json", rule);
    }
    test::LogCapture log;
    SceneObject* object = engine.CreateObject(c.what);
    object->AddComponent<PilvexWebDetail>();
    ASSERT_TRUE(RunUntil([&] { return !Starting(log, "time2=").empty(); })) << c.what;
    // "time2=" is logged in every row, and the line that tells the outcomes apart may follow it,
    // so one more frame runs before the counting.
    engine.RunFrame();
    EXPECT_EQ(Starting(log, "time4=").size(), c.time4 ? 1u : 0u) << c.what;
    EXPECT_EQ(Starting(log, "Download Error").size(), c.time4 ? 0u : 1u) << c.what;
    // The probe has to be gone before the next row, or its pings and lines would mix with those of
    // the next probe.
    engine.Destroy(object);
    engine.RunFrame();
  }
}

TEST_F(PilvexWebDetailTest, BlockingPingsCountFailures) {
  const struct {
    std::vector<std::string> hosts;
    bool result;
    // With a host that cannot be resolved this is the size of the whole list, not the number of
    // failures: two hosts of which one fails give 2.
    int count;
    int lines;  // "Ping 网址：" lines
  } cases[] = {
      {{"127.0.0.1", "localhost"}, true, 0, 2},
      // The first answers, the second cannot be pinged at all: both count, the first was logged.
      {{"127.0.0.1", kUnresolvable}, false, 2, 1},
      {{kUnresolvable, "127.0.0.1"}, false, 2, 0},
      {{}, true, 0, 0},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    // Starting at -1 shows that the call sets the count itself, even for the empty list, where 0
    // is expected.
    int count = -1;
    EXPECT_EQ(PilvexWebDetail::PilvexPing(c.hosts, count), c.result);
    EXPECT_EQ(count, c.count);
    EXPECT_EQ(static_cast<int>(Starting(log, "Ping 网址：").size()), c.lines);
    // A failed call stops at the first name it cannot resolve and logs it once. In the third row
    // the loopback after that name is therefore not pinged, and no ping line appears.
    EXPECT_EQ(Starting(log, "PilvexPing: cannot resolve").size(), c.result ? 0u : 1u);
  }
}

TEST_F(PilvexWebDetailTest, PackedListsThatLogNoHost) {
  // No host is logged when "web" is empty, no array or absent, when the text is no JSON object, or
  // when the first element is no string. None of these may disturb the frame.
  for (const char* body : {R"({"web":[]})", R"({"web":"a.example"})", R"({"other":["a"]})", "not json", "[1]",
                           R"({"web":[1,"late.example"]})"}) {
    resources.Write("cdn.json", body);
    test::LogCapture log;
    SceneObject* object = engine.CreateObject("Probe");
    object->AddComponent<PilvexWebDetail>();
    engine.RunFrame();
    EXPECT_TRUE(Starting(log, "url=").empty()) << body;
    engine.Destroy(object);
    engine.RunFrame();
  }
  // A string after the first element that is none is not reached either; one before it is.
  resources.Write("cdn.json", R"({"web":["first.example",2,"second.example"]})");
  test::LogCapture log;
  AddProbe();
  engine.RunFrame();
  EXPECT_EQ(Starting(log, "url="), (std::vector<std::string>{"url=first.example"}));
}

// Only static functions are called here, so the test does without the fixture's server and engine.
TEST(PilvexWebDetailChecksTest, ConnectionStateAndNameLookUp) {
  const struct {
    bool connected;
    int flags;
    bool result;
    std::vector<std::string> lines;
  } cases[] = {
      {false, 0, false, {"未连网!"}},
      {false, PilvexWebDetail::INTERNET_CONNECTION_OFFLINE, false, {"未连网!", "本地系统处于脱机模式。"}},
      {true,
       PilvexWebDetail::INTERNET_CONNECTION_LAN | PilvexWebDetail::INTERNET_CONNECTION_PROXY,
       true,
       {"网卡上网。"}},
      {true, PilvexWebDetail::INTERNET_CONNECTION_MODEM, true, {"调制解调器上网。"}},
      {true, PilvexWebDetail::INTERNET_CONNECTION_PROXY, true, {"代理服务器上网。"}},
      {true, PilvexWebDetail::INTERNET_CONNECTION_CONFIGURED, true, {"虽然可以联网，但可能链接也可能不连接。"}},
      {true, PilvexWebDetail::INTERNET_CONNECTION_OFFLINE, false, {}},
  };
  for (const auto& c : cases) {
    test::LogCapture log;
    // The rows show that one kind of connection is reported at most: LAN together with PROXY logs
    // the LAN line alone. The offline flag makes the result false even when connected, and then no
    // line is logged.
    EXPECT_EQ(PilvexWebDetail::ReportConnectionState(c.connected, c.flags), c.result);
    EXPECT_EQ(log.Texts(LogLevel::Info), c.lines);
  }

  // The query is a Windows one: here it answers false without a line of its own.
  test::LogCapture log;
  // The -1 shows that the call writes the flags, as 0 is expected afterwards.
  int flags = -1;
  EXPECT_FALSE(PilvexWebDetail::InternetGetConnectedState(flags, 0));
  EXPECT_EQ(flags, 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_FALSE(PilvexWebDetail::LocalConnectionStatus());
  EXPECT_EQ(log.Texts(LogLevel::Info), (std::vector<std::string>{"未连网!"}));

  log.Clear();
  EXPECT_TRUE(PilvexWebDetail::UrlExistsUsingSockets("https://localhost"));
  EXPECT_TRUE(PilvexWebDetail::UrlExistsUsingSockets("localhost"));
  // The address is accepted with and without its scheme, and each of the two successes logs one
  // line.
  EXPECT_EQ(log.Count(LogLevel::Info, "已联网"), 2);
  log.Clear();
  EXPECT_FALSE(PilvexWebDetail::UrlExistsUsingSockets(std::string("https://") + kUnresolvable));
  EXPECT_FALSE(PilvexWebDetail::UrlExistsUsingSockets(""));
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace hotstart::test
