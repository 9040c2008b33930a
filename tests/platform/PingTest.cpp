#include <gtest/gtest.h>

#include <hotstart/platform/Engine.h>
#include <hotstart/platform/Ping.h>

namespace hotstart {
namespace {

// The resolver refuses a name with an empty label before it asks any server, so this name
// fails without a query leaving the machine.
constexpr const char* kUnresolvable = "unresolvable..invalid";

// Restores the socket kinds a test narrowed.
struct SocketKinds {
  ~SocketKinds() {
    IcmpEcho::allowDatagramSocket = true;
    IcmpEcho::allowRawSocket = true;
  }
};

TEST(PingTest, BlockingEchoOfTheLoopbackAnswers) {
  for (const char* host : {"127.0.0.1", "localhost"}) {
    auto reply = IcmpEcho::Send(host, 3000);
    ASSERT_TRUE(reply.Ok()) << host << ": " << reply.Error();
    EXPECT_EQ(reply->status, IPStatus::Success) << host;
    EXPECT_EQ(reply->address, "127.0.0.1");
    EXPECT_GE(reply->roundtripMilliseconds, 0);
    EXPECT_LT(reply->roundtripMilliseconds, 3000);
  }
  EXPECT_EQ(IPStatusName(IPStatus::Success), "Success");
  EXPECT_EQ(IPStatusName(IPStatus::TimedOut), "TimedOut");
}

TEST(PingTest, FailuresSayWhy) {
  SocketKinds restore;
  const struct {
    const char* host;
    bool datagram, raw;
    const char* error;
  } cases[] = {
      {kUnresolvable, true, true, "cannot resolve 'unresolvable..invalid': "},
      {"", true, true, "cannot ping '': not a host"},
      {"127.0.0.1", false, false, "ICMP is not permitted here (datagram socket: not allowed; raw socket: not allowed)"},
  };
  for (const auto& c : cases) {
    IcmpEcho::allowDatagramSocket = c.datagram;
    IcmpEcho::allowRawSocket = c.raw;
    auto reply = IcmpEcho::Send(c.host, 3000);
    ASSERT_FALSE(reply.Ok()) << c.host;
    EXPECT_EQ(reply.Error().rfind(c.error, 0), 0u) << reply.Error();
  }
}

TEST(PingTest, AsynchronousPingsCompleteInTheFrameLoop) {
  Engine engine{std::make_shared<ManualClock>()};
  auto ping = engine.Pings().Start("127.0.0.1");
  EXPECT_FALSE(ping->IsDone()) << "never inside the call that made it";
  EXPECT_EQ(ping->Time(), -1);
  ASSERT_TRUE(engine.RunUntil([&] { return ping->IsDone(); }, 10));
  EXPECT_GE(ping->Time(), 0);
  EXPECT_EQ(ping->Error(), "");

  // A name is not looked up: the ping ends at once, unanswered, with the reason.
  auto named = engine.Pings().Start("localhost");
  ASSERT_TRUE(engine.RunUntil([&] { return named->IsDone(); }, 10));
  EXPECT_EQ(named->Time(), -1);
  EXPECT_EQ(named->Error().rfind("cannot resolve 'localhost': ", 0), 0u) << named->Error();

  // Dropped before it completed: it never completes and the client forgets it.
  bool completed = false;
  {
    auto dropped = engine.Pings().Start("127.0.0.1");
    dropped->OnComplete([&] { completed = true; });
  }
  EXPECT_FALSE(engine.Pings().Busy());
  engine.RunFrame();
  EXPECT_FALSE(completed);
}

TEST(PingTest, AnAsynchronousPingWithoutASocketEndsUnanswered) {
  SocketKinds restore;
  IcmpEcho::allowDatagramSocket = false;
  IcmpEcho::allowRawSocket = false;
  Engine engine{std::make_shared<ManualClock>()};
  auto ping = engine.Pings().Start("127.0.0.1");
  engine.RunFrame();
  ASSERT_TRUE(ping->IsDone());
  EXPECT_EQ(ping->Time(), -1);
  EXPECT_NE(ping->Error().find("ICMP is not permitted here"), std::string::npos);
}

}  // namespace
}  // namespace hotstart
