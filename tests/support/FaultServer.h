#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (or [::1]) that misbehaves on demand: per request path a rule says
// what to answer and how (late, dripping, cut short, reset, never). It records every request
// (method, path, connection, times) for tests that check order and count. One thread per
// connection, at most kMaxConnections at a time; the destructor ends them all within about a
// second.

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include <hotstart/core/UniqueFd.h>

namespace hotstart::test {

struct FaultRule {
  // What happens once a request has arrived.
  enum class Start { Answer, NeverAnswer, Reset };
  // What happens after the (possibly cut) body.
  enum class End { KeepAlive, Close, Reset, Stall };

  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;  // sent after Content-Length
  std::string body;
  // False: no Content-Length; the body ends when the server closes the connection.
  bool announceLength = true;
  Start start = Start::Answer;
  std::chrono::milliseconds delay{0};      // before the status line
  std::size_t dripBytes = 0;               // > 0: the body goes out this many bytes at a time,
  std::chrono::milliseconds dripEvery{0};  //      each piece after this pause
  // Body bytes actually sent; Content-Length still announces the whole body. A cut body
  // never keeps the connection alive.
  std::optional<std::size_t> sendOnly;
  // The body (dripped or not) is sent again and again until the client goes or the server
  // stops: a body that never ends. Implies announceLength false.
  bool endless = false;
  End end = End::KeepAlive;

  [[nodiscard]] static FaultRule Redirect(std::string location, int status = 302);
};

struct FaultRequestRecord {
  std::string method;
  std::string target;                             // as in the request line, e.g. "/a/b?x=1"
  int connection = 0;                             // 1, 2, ... in accept order
  std::chrono::steady_clock::time_point arrived;  // request head read
  // Answer done or given up; == arrived until then. For an answer never sent, the moment the
  // server read that the peer closed, which can lag behind the peer's next request.
  std::chrono::steady_clock::time_point ended;
  bool finished = false;
};

// A port of 127.0.0.1 on which nothing listens (bound for a moment by the system's choice,
// then let go); throws std::runtime_error when none can be had.
[[nodiscard]] int ClosedPort();

class FaultServer {
 public:
  static constexpr int kMaxConnections = 32;

  enum class Loopback { V4, V6 };
  // Listens on a free port of 127.0.0.1, or of [::1]; throws std::runtime_error when it
  // cannot.
  explicit FaultServer(Loopback loopback = Loopback::V4);
  ~FaultServer();
  FaultServer(const FaultServer&) = delete;
  FaultServer& operator=(const FaultServer&) = delete;

  // The rule for requests whose target equals `target` exactly; replaces an earlier one.
  void SetRule(std::string target, FaultRule rule);
  // For targets without a rule; at first a 404 with the body "not found".
  void SetDefaultRule(FaultRule rule);

  [[nodiscard]] int Port() const { return port_; }
  // "127.0.0.1:PORT" or "[::1]:PORT".
  [[nodiscard]] std::string HostPort() const;
  // "http://" + HostPort() + target.
  [[nodiscard]] std::string Url(std::string_view target) const;

  [[nodiscard]] std::vector<FaultRequestRecord> Requests() const;
  [[nodiscard]] int Count(std::string_view method, std::string_view target) const;
  [[nodiscard]] int ConnectionsAccepted() const;
  // Connections the client closed or reset while the server still had them open.
  [[nodiscard]] int ConnectionsClosedByPeer() const;
  // Polls `done` (under no lock of this server) until it holds, at most `seconds`.
  [[nodiscard]] static bool WaitFor(const std::function<bool()>& done, double seconds);

 private:
  struct Connection {
    int fd = -1;
    int id = 0;
    std::thread thread;
    bool ended = false;
  };

  void AcceptLoop();
  void Serve(Connection* connection);
  // Answers one request; false when the connection must end afterwards.
  [[nodiscard]] bool Answer(int& fd, const std::string& method, const FaultRule& rule);
  [[nodiscard]] FaultRule RuleFor(const std::string& target) const;
  [[nodiscard]] std::size_t Record(std::string method, std::string target, int connection);
  void MarkEnded(std::size_t index);
  void CountPeerClose();
  // Sleeps up to `wait` (forever when negative), waking early when the server stops or the
  // peer closes; false in those two cases.
  [[nodiscard]] bool Pause(int fd, std::chrono::milliseconds wait);
  [[nodiscard]] bool SendAll(int fd, std::string_view data);
  void ReapEnded();

  UniqueFd listenFd_;
  UniqueFd wakeRead_;
  UniqueFd wakeWrite_;
  int port_ = 0;
  bool v6_ = false;
  std::thread acceptThread_;

  mutable std::mutex mutex_;
  bool stopping_ = false;
  std::map<std::string, FaultRule, std::less<>> rules_;
  FaultRule defaultRule_;
  std::vector<FaultRequestRecord> records_;
  std::vector<std::unique_ptr<Connection>> connections_;
  int accepted_ = 0;
  int closedByPeer_ = 0;
};

}  // namespace hotstart::test
