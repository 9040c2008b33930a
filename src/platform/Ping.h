#pragma once
// ICMP echo ("ping"), IPv4 and IPv6: the blocking form, which holds the calling thread until
// the reply or the time limit, and the asynchronous pings of PingClient, which the frame loop
// drives. Each echo goes through an unprivileged ICMP datagram socket where the system allows
// one (on Linux: net.ipv4.ping_group_range), else through a raw socket (root or
// CAP_NET_RAW); when neither opens, the ping fails with the reason. Main thread only.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/AsyncOperation.h>
#include <hotstart/core/IoSource.h>
#include <hotstart/core/Result.h>
#include <hotstart/core/UniqueFd.h>

namespace hotstart {

// How an echo ended when it could be sent: answered, not answered in time, or answered by an
// ICMP error report (a router's or the system's), which ends the wait when it arrives.
enum class IPStatus {
  Success,
  TimedOut,
  DestinationNetworkUnreachable,
  DestinationHostUnreachable,
  DestinationProtocolUnreachable,
  DestinationPortUnreachable,
  DestinationProhibited,
  DestinationUnreachable,  // another kind of unreachable destination
  PacketTooBig,
  TtlExpired,
  ParameterProblem,
  SourceQuench,
  IcmpError,  // any other error report
};
// The enumerator's name: "Success", "TimedOut", "DestinationHostUnreachable", ...
[[nodiscard]] std::string_view IPStatusName(IPStatus status);

struct PingReply {
  IPStatus status = IPStatus::TimedOut;
  // Whole milliseconds from sending to the reply; 0 unless Success.
  std::int64_t roundtripMilliseconds = 0;
  // The numeric address that was pinged.
  std::string address;
};

class IcmpEcho {
 public:
  // The socket kinds an echo may use, tried in this order. Tests narrow them.
  static bool allowDatagramSocket;
  static bool allowRawSocket;

  // One echo to `host` (a name or a numeric address; a name is looked up first, which may
  // block) and the wait for its reply. A failure when the host does not resolve, no ICMP
  // socket can be opened or the request cannot be sent; a reply that does not come within
  // `timeoutMilliseconds` is TimedOut.
  [[nodiscard]] static Result<PingReply> Send(std::string_view host, int timeoutMilliseconds);

  // --- one echo in flight (used by Send and PingClient)
  // Opens a socket for the numeric `address` and sends the request; the error says why not.
  [[nodiscard]] static Result<std::unique_ptr<IcmpEcho>> Start(std::string_view address);
  ~IcmpEcho();
  IcmpEcho(const IcmpEcho&) = delete;
  IcmpEcho& operator=(const IcmpEcho&) = delete;

  // Reads what has arrived without blocking; true once the matching reply, or an error report
  // about this echo, is in.
  [[nodiscard]] bool TryReceive();
  [[nodiscard]] bool Answered() const { return answered_; }
  [[nodiscard]] int Descriptor() const { return socket_.Get(); }
  [[nodiscard]] const std::string& Address() const { return address_; }
  [[nodiscard]] std::chrono::steady_clock::time_point SentAt() const { return sentAt_; }
  // The reply: Success with the round trip when answered, the error report's status when one
  // came, else TimedOut.
  [[nodiscard]] PingReply Reply() const;

 private:
  IcmpEcho() = default;
  [[nodiscard]] bool Matches(const std::uint8_t* packet, std::size_t size) const;
  // True when `packet` (an ICMP header and what follows) is the request this echo sent.
  [[nodiscard]] bool IsOwnRequest(const std::uint8_t* packet, std::size_t size) const;
  // Reads the socket's error queue; true once a report about this echo is in.
  bool ReceiveErrors();

  UniqueFd socket_;
  int family_ = 0;
  bool raw_ = false;
  std::uint16_t id_ = 0;
  std::uint16_t sequence_ = 0;
  std::vector<std::uint8_t> payload_;
  std::string address_;
  std::chrono::steady_clock::time_point sentAt_;
  std::chrono::steady_clock::time_point answeredAt_;
  bool answered_ = false;
  // Set when an error report about this echo came.
  IPStatus reported_ = IPStatus::TimedOut;
};

class PingClient;

// One asynchronous ping: done when its reply came, its time limit passed or it failed to
// start. Made by PingClient only; dropping the last reference stops it.
class PingRequest final : public AsyncOperation {
  struct Passkey {};

 public:
  PingRequest(Passkey, PingClient* client, std::string address, double timeoutSeconds);
  ~PingRequest() override;

  [[nodiscard]] const std::string& Address() const { return address_; }
  // Round trip in milliseconds once done and answered; -1 otherwise.
  [[nodiscard]] std::int64_t Time() const { return time_; }
  // How the echo ended, once done: Success, TimedOut (also when it could not be sent), or the
  // status of the error report that answered it.
  [[nodiscard]] IPStatus Status() const { return status_; }
  // Why the ping could not be sent; "" when it was (also for one that timed out).
  [[nodiscard]] const std::string& Error() const { return error_; }

 protected:
  void OnAbort() override;

 private:
  friend class PingClient;
  void Finish(IPStatus status, std::int64_t time, std::string error);

  PingClient* client_;
  std::string address_;
  std::chrono::steady_clock::time_point deadline_;
  std::unique_ptr<IcmpEcho> echo_;
  std::int64_t time_ = -1;
  IPStatus status_ = IPStatus::TimedOut;
  std::string error_;
};

// The engine's asynchronous pings (Engine::Pings()): started at once, completed in a later
// Poll of the frame loop.
class PingClient final : public IoSource {
 public:
  static constexpr double kDefaultTimeoutSeconds = 3;

  PingClient() = default;
  // Pings still in flight never complete.
  ~PingClient() override;
  PingClient(const PingClient&) = delete;
  PingClient& operator=(const PingClient&) = delete;

  // A ping of the numeric IPv4 or IPv6 `address` (names are not looked up: that would block).
  // It completes in a later Poll, also when it cannot be sent.
  [[nodiscard]] std::shared_ptr<PingRequest> Start(std::string address, double timeoutSeconds = kDefaultTimeoutSeconds);

  void Poll() override;
  [[nodiscard]] bool Busy() const override { return !pending_.empty(); }
  void Wait(double seconds) override;

 private:
  friend class PingRequest;
  void Forget(PingRequest& request) { std::erase(pending_, &request); }

  std::vector<PingRequest*> pending_;
};

}  // namespace hotstart
