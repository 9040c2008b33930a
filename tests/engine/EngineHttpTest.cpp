/*
 * Runs HTTP requests from component routines against local test servers. A routine waits on a
 * request with co_await and is resumed by the engine's frame; destroying the component's object
 * ends both the routine and its request.
 */
#include <gtest/gtest.h>

#include <hotstart/engine/Engine.h>
#include <hotstart/platform/HttpClient.h>
#include "support/FaultServer.h"
#include "support/NginxServer.h"

namespace hotstart {
namespace {

using namespace std::chrono_literals;

// Has no behaviour of its own; a routine needs a component to run on, and its lifetime bounds the
// routine's.
struct Fetcher : Component {};

// Fetches the addresses one after another, as the update's routines do.
Routine FetchAll(Engine* engine, std::vector<std::string> urls, std::vector<std::string>* bodies) {
  // The list is a by-value parameter, so the coroutine keeps its own copy across each wait. The
  // engine and bodies are pointers and have to outlive the routine.
  for (const auto& url : urls) {
    auto request = engine->Http().Get(url, {.timeoutSeconds = 5});
    co_await request;
    bodies->push_back(request->Succeeded() ? std::string(request->Text()) : "error: " + request->Error());
  }
}

TEST(EngineHttp, AChainOfRequestsResumesItsRoutineWithinOneFrame) {
  test::NginxServer nginx;
  nginx.Write("cdn.json", "{\"web\":[]}");
  nginx.Write("HotFix/ServerInfo.xml", "<ServerInfo/>");
  const auto packed = nginx.Write("packed/Version.txt", "version");
  Engine engine;
  auto* host = engine.CreateObject("HotFixUI")->AddComponent<Fetcher>();
  std::vector<std::string> bodies;
  RoutineHandle routine = host->StartRoutine(FetchAll(
      &engine, {nginx.Url("/cdn.json"), "file://" + packed.string(), nginx.Url("/HotFix/ServerInfo.xml")}, &bodies));
  // The frame may last up to 5 seconds and goes on while requests complete; frameCount staying at
  // 1 shows that no request cost an extra frame.
  engine.RunFrameFor(5.0);
  EXPECT_TRUE(routine.Ended());
  EXPECT_EQ(bodies, (std::vector<std::string>{"{\"web\":[]}", "version", "<ServerInfo/>"}));
  EXPECT_EQ(engine.Time().frameCount, 1);
}

Routine FetchOne(Engine* engine, std::string url, bool* resumed) {
  auto request = engine->Http().Get(url, {.timeoutSeconds = 10});
  co_await request;
  *resumed = true;
}

TEST(EngineHttp, DestroyingTheHostStopsTheRequestInFlight) {
  test::FaultServer server;
  test::FaultRule slow;
  slow.start = test::FaultRule::Start::NeverAnswer;
  server.SetRule("/ServerInfo.xml", slow);
  Engine engine;
  auto* host = engine.CreateObject("HotFixUI")->AddComponent<Fetcher>();
  bool resumed = false;
  host->StartRoutine(FetchOne(&engine, server.Url("/ServerInfo.xml"), &resumed));
  // Waits until the server has seen the request, as destroying the host earlier could end it
  // before it was ever sent.
  ASSERT_TRUE(engine.RunUntil([&] { return server.Count("GET", "/ServerInfo.xml") == 1; }, 5));
  engine.Destroy(host->Owner());
  // Destroy takes effect at the end of a frame, so the request is stopped only once this one has
  // run.
  engine.RunFrame();
  EXPECT_TRUE(test::FaultServer::WaitFor([&] { return server.ConnectionsClosedByPeer() == 1; }, 5));
  EXPECT_FALSE(resumed);
  EXPECT_FALSE(engine.Http().Busy());
}

}  // namespace
}  // namespace hotstart
