// CDN host choice: the list fetch and save, strictly sequential timed HEAD probes and the
// choice of the fastest answering host.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include "support/FaultServer.h"
#include "support/HotPatchScene.h"
#include "support/LogCapture.h"

namespace hotstart::test {
namespace {

using namespace std::chrono_literals;

class HotPatchCdnTest : public ::testing::Test {
 protected:
  void SetUp() override {
    HotPatchManager::Config().cdnHost = server.HostPort();
    scene.Settings()->hotResURL = "http://unchanged";
    scene.Manager().Init(scene.Host());
  }
  void TearDown() override {
    HotPatchManager::Config().cdnHost = "127.0.0.1";
    HotPatchManager::Config().probeTimeoutSeconds = HotPatchManager::kProbeTimeoutSeconds;
    HotPatchManager::Config().cdnCheckSeconds = HotPatchManager::kCdnCheckSeconds;
  }

  void ServeList(const std::string& body, int status = 200) {
    FaultRule rule;
    rule.status = status;
    rule.body = body;
    server.SetRule("/cdn.json", rule);
  }
  // Runs one check; returns how often its callback ran.
  int RunCheck(double seconds = 20) {
    int calls = 0;
    scene.Manager().CheckCdn([&] { ++calls; });
    EXPECT_TRUE(scene.RunUntil([&] { return calls > 0; }, seconds));
    scene.RunFor(0.1);
    return calls;
  }
  std::string Entry(const std::string& path) const { return server.HostPort() + path; }
  int HeadCount() const {
    int heads = 0;
    for (const auto& r : server.Requests()) heads += r.method == "HEAD";
    return heads;
  }

  FaultServer server;
  HotPatchScene scene;
};

// Refused, never answering, slow, fast and 404: the fastest positive time wins, the probes
// are HEAD requests one after another, and the callback runs once after the last.
TEST_F(HotPatchCdnTest, FastestAnsweringHostWins) {
  FaultRule never;
  never.start = FaultRule::Start::NeverAnswer;
  FaultRule slow;
  slow.delay = 400ms;
  FaultRule fast;
  FaultRule notFound;
  notFound.status = 404;
  notFound.delay = 200ms;
  server.SetRule("/never", never);
  server.SetRule("/slow", slow);
  server.SetRule("/fast", fast);
  server.SetRule("/missing", notFound);
  std::string refused = "127.0.0.1:" + std::to_string(ClosedPort());
  const std::vector<std::string> hosts = {refused, Entry("/never"), Entry("/slow"), Entry("/fast"), Entry("/missing")};
  std::string list = "{\"other\":1,\"web\":[";
  for (std::size_t i = 0; i < hosts.size(); ++i) list += (i ? ",\"" : "\"") + hosts[i] + "\"";
  ServeList(list + "]}");

  // A short probe limit keeps the never-answered probe from taking the default 10 s.
  HotPatchManager::Config().probeTimeoutSeconds = 1;
  test::LogCapture log;
  EXPECT_EQ(RunCheck(30), 1);
  EXPECT_EQ(scene.Settings()->hotResURL, "http://" + Entry("/fast"));
  EXPECT_EQ(HotPatchManager::HotUrl(), "http://" + Entry("/fast") + "/HotFix/");
  EXPECT_EQ(ReadFile(scene.Persistent() / "cdn.json"), list + "]}");

  std::vector<FaultRequestRecord> heads;
  for (const auto& r : server.Requests())
    if (r.method == "HEAD") heads.push_back(r);
  ASSERT_EQ(heads.size(), 4u);
  const char* order[] = {"/never", "/slow", "/fast", "/missing"};
  for (std::size_t i = 0; i < heads.size(); ++i) EXPECT_EQ(heads[i].target, order[i]);
  // The server learns that the client gave up on the never-answered probe only when it reads
  // the closed connection, which may come after the next probe arrived on a new one; so that
  // probe must merely have waited out most of the limit. A probe started alongside would
  // arrive within milliseconds.
  EXPECT_GE(heads[1].arrived - heads[0].arrived, 750ms) << "the second probe did not wait for the first";
  for (std::size_t i = 2; i < heads.size(); ++i) {
    EXPECT_GE(heads[i].arrived, heads[i - 1].ended) << "probe " << i << " overlapped the one before";
  }
  EXPECT_EQ(server.Count("GET", "/cdn.json"), 1);

  EXPECT_TRUE(log.Contains(LogLevel::Info, "url=" + refused + ",detime=-1"));
  EXPECT_TRUE(log.Contains(LogLevel::Info, "url=" + Entry("/never") + ",detime=-1"));
  int probeLines = 0, errorLines = 0;
  for (const auto& text : log.Texts(LogLevel::Info)) {
    probeLines += text.starts_with("url=");
    errorLines += text.starts_with("Download Error");
  }
  EXPECT_EQ(probeLines, 5);
  EXPECT_EQ(errorLines, 2);
}

// A later check changes the address only for a host faster than every earlier best.
TEST_F(HotPatchCdnTest, SlowerSecondCheckKeepsTheFirstChoice) {
  FaultRule slow;
  slow.delay = 300ms;
  server.SetRule("/slow", slow);
  server.SetRule("/fast", FaultRule{});
  ServeList("{\"web\":[\"" + Entry("/fast") + "\"]}");
  EXPECT_EQ(RunCheck(), 1);
  ServeList("{\"web\":[\"" + Entry("/slow") + "\"]}");
  EXPECT_EQ(RunCheck(), 1);
  EXPECT_EQ(scene.Settings()->hotResURL, "http://" + Entry("/fast"));
}

std::string ListOf(const std::vector<std::string>& hosts) {
  std::string list = "{\"web\":[";
  for (std::size_t i = 0; i < hosts.size(); ++i) list += (i ? ",\"" : "\"") + hosts[i] + "\"";
  return list + "]}";
}

// A host listed again and again is waited for once.
TEST_F(HotPatchCdnTest, AHostListedManyTimesIsProbedOnce) {
  FaultRule never;
  never.start = FaultRule::Start::NeverAnswer;
  server.SetRule("/never", never);
  server.SetRule("/fast", FaultRule{});
  std::vector<std::string> hosts(20, Entry("/never"));
  hosts.push_back(Entry("/fast"));
  hosts.push_back(Entry("/never"));
  ServeList(ListOf(hosts));
  HotPatchManager::Config().probeTimeoutSeconds = 0.5;
  test::LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCheck(), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 3s) << "the repeats were waited for";
  EXPECT_EQ(server.Count("HEAD", "/never"), 1);
  EXPECT_EQ(server.Count("HEAD", "/fast"), 1);
  EXPECT_EQ(scene.Settings()->hotResURL, "http://" + Entry("/fast"));
  EXPECT_TRUE(log.Contains(LogLevel::Info,
                           "HotPatchManager: 20 CDN list entries repeat earlier ones; each host is "
                           "probed once"));
}

// However many listed hosts never answer, the whole check, list and probes, ends within its
// time, and the callback still runs once.
TEST_F(HotPatchCdnTest, TheWholeCheckEndsWithinItsTime) {
  FaultRule never;
  never.start = FaultRule::Start::NeverAnswer;
  std::vector<std::string> hosts;
  for (int i = 0; i < 40; ++i) {
    hosts.push_back(Entry("/never/" + std::to_string(i)));
    server.SetRule("/never/" + std::to_string(i), never);
  }
  ServeList(ListOf(hosts));
  HotPatchManager::Config().probeTimeoutSeconds = 1;
  HotPatchManager::Config().cdnCheckSeconds = 2.5;
  test::LogCapture log;
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(RunCheck(), 1);
  const auto took = std::chrono::steady_clock::now() - started;
  EXPECT_GE(took, 2s);
  EXPECT_LT(took, 4s) << "40 hosts of 1 s each were waited for";
  EXPECT_GE(HeadCount(), 2);
  EXPECT_LE(HeadCount(), 4);
  EXPECT_TRUE(log.ContainsSubstring("HotPatchManager: the CDN check's 2.5 s are spent; "));
  EXPECT_TRUE(log.ContainsSubstring(" listed hosts were not probed"));
  EXPECT_EQ(scene.Settings()->hotResURL, "http://unchanged");
}

struct ListCase {
  const char* name;
  std::string body;
  int status;
};

// Bodies that are no usable CDN list: no probe, one callback, the address unchanged, and the
// body saved as it came.
TEST_F(HotPatchCdnTest, NoUsableListProbesNothing) {
  const ListCase cases[] = {
      {"empty array", R"({"web":[]})", 200},
      {"string", R"({"web":"host"})", 200},
      {"no key", R"({"cdn":["h"]})", 200},
      {"array root", R"(["h"])", 200},
      {"null", R"({"web":null})", 200},
      {"number element", R"({"web":[1]})", 200},
      {"error page", "<html>not found</html>", 404},
      {"rejected entries", R"({"web":["user:pw@127.0.0.1:1","h?x=1","h#f","h x","h\u0001"]})", 200},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ServeList(c.body, c.status);
    test::LogCapture log;
    EXPECT_EQ(RunCheck(), 1);
    EXPECT_EQ(HeadCount(), 0);
    EXPECT_EQ(scene.Settings()->hotResURL, "http://unchanged");
    EXPECT_EQ(ReadFile(scene.Persistent() / "cdn.json"), c.body);
    EXPECT_FALSE(log.ContainsSubstring("pw@"));
  }
}

TEST_F(HotPatchCdnTest, UnreachableOrOversizedListEndsInTheCallback) {
  ServeList(std::string(HotPatchManager::kMaxCdnListBytes + 1, ' '));
  test::LogCapture log;
  EXPECT_EQ(RunCheck(), 1);
  EXPECT_FALSE(std::filesystem::exists(scene.Persistent() / "cdn.json"));
  HotPatchManager::Config().cdnHost = "127.0.0.1:" + std::to_string(ClosedPort());
  EXPECT_EQ(RunCheck(), 1);
  int errors = 0;
  for (const auto& text : log.Texts(LogLevel::Info)) errors += text.starts_with("Download Error");
  EXPECT_EQ(errors, 2);
  EXPECT_EQ(scene.Settings()->hotResURL, "http://unchanged");
}

}  // namespace
}  // namespace hotstart::test
