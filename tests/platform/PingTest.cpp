#include <gtest/gtest.h>

#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <hotstart/core/UniqueFd.h>
#include <hotstart/engine/Engine.h>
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

// Runs `body` on a thread of its own in a new network namespace: its loopback is up, it
// ignores echo requests (an echo there gets no reply) and lets root open datagram ICMP
// sockets. Nothing leaves the machine. False when the system gives no namespace here.
bool InOwnNetwork(const std::function<void()>& body) {
  bool entered = false;
  std::thread([&] {
    if (::unshare(CLONE_NEWNET) != 0) return;
    const UniqueFd control(::socket(AF_INET, SOCK_DGRAM, 0));
    ifreq loopback{};
    std::strcpy(loopback.ifr_name, "lo");
    if (!control || ::ioctl(control.Get(), SIOCGIFFLAGS, &loopback) != 0) return;
    loopback.ifr_flags = static_cast<short>(loopback.ifr_flags | IFF_UP);
    if (::ioctl(control.Get(), SIOCSIFFLAGS, &loopback) != 0) return;
    std::ofstream("/proc/sys/net/ipv4/icmp_echo_ignore_all") << "1";
    std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 0";
    entered = true;
    body();
  }).join();
  return entered;
}

// Answers the first echo request that `raw` (a raw ICMP socket) sees with the report of a
// router that cannot reach the host: ICMP "destination host unreachable" quoting the request.
void ReportHostUnreachable(int raw) {
  std::array<std::uint8_t, 2048> seen{};
  ssize_t size = 0;
  std::size_t header = 0;
  for (;;) {
    pollfd fd{raw, POLLIN, 0};
    ASSERT_EQ(::poll(&fd, 1, 2000), 1) << "no echo request within 2 s";
    size = ::recv(raw, seen.data(), seen.size(), 0);
    ASSERT_GT(size, 20);
    header = std::size_t{seen[0] & 0x0Fu} * 4;
    if (static_cast<std::size_t>(size) > header && seen[header] == 8) break;
  }
  std::vector<std::uint8_t> report = {3, 1, 0, 0, 0, 0, 0, 0};
  report.insert(report.end(), seen.begin(), seen.begin() + size);
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < report.size(); i += 2) sum += (std::uint32_t{report[i]} << 8) | report[i + 1];
  if (report.size() % 2) sum += std::uint32_t{report.back()} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  report[2] = static_cast<std::uint8_t>(~sum >> 8);
  report[3] = static_cast<std::uint8_t>(~sum);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::sendto(raw, report.data(), report.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to),
            static_cast<ssize_t>(report.size()));
}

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

// Mended: an error report waited out the whole time limit and was shown as a time-out.
TEST(PingTest, AnErrorReportEndsTheEchoAtOnceAsWhatItIs) {
  SocketKinds restore;
  using std::chrono::steady_clock;
  for (const bool datagram : {false, true}) {
    SCOPED_TRACE(datagram ? "datagram socket" : "raw socket");
    const bool ran = InOwnNetwork([&] {
      IcmpEcho::allowDatagramSocket = datagram;
      IcmpEcho::allowRawSocket = !datagram;
      const UniqueFd router(::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP));
      ASSERT_TRUE(router);

      std::thread answering([&] { ReportHostUnreachable(router.Get()); });
      const auto start = steady_clock::now();
      auto reply = IcmpEcho::Send("127.0.0.1", 3000);
      const auto waited = steady_clock::now() - start;
      answering.join();
      ASSERT_TRUE(reply.Ok()) << reply.Error();
      EXPECT_EQ(reply->status, IPStatus::DestinationHostUnreachable);
      EXPECT_EQ(IPStatusName(reply->status), "DestinationHostUnreachable");
      EXPECT_EQ(reply->roundtripMilliseconds, 0);
      EXPECT_LT(waited, std::chrono::milliseconds(2000)) << "ended when the report came, not at the limit";

      Engine engine{std::make_shared<ManualClock>()};
      auto ping = engine.Pings().Start("127.0.0.1");
      ReportHostUnreachable(router.Get());
      ASSERT_TRUE(engine.RunUntil([&] { return ping->IsDone(); }, 2));
      EXPECT_EQ(ping->Status(), IPStatus::DestinationHostUnreachable);
      EXPECT_EQ(ping->Time(), -1);
      EXPECT_EQ(ping->Error(), "");

      // Without a report the echo still waits out its limit.
      auto silent = engine.Pings().Start("127.0.0.1", 0.2);
      ASSERT_TRUE(engine.RunUntil([&] { return silent->IsDone(); }, 2));
      EXPECT_EQ(silent->Status(), IPStatus::TimedOut);
    });
    if (!ran) GTEST_SKIP() << "no network namespace of its own here";
  }
}

}  // namespace
}  // namespace hotstart
