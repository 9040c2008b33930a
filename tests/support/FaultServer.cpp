/*
 * Serves scripted HTTP answers from one accepting thread and one thread per connection. Each
 * connection thread collects bytes up to the end of a request head, records the request, looks up
 * its rule and plays that rule out, then either reads the next request or closes. Rules, records,
 * counters and the connection list are shared under one mutex, which is not held while a thread
 * waits on or writes to its socket. Blocking waits also watch a wake pipe, so one byte written by
 * the destructor gets the threads out of them before they are joined.
 */
#include "support/FaultServer.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hotstart::test {
namespace {

using Clock = std::chrono::steady_clock;

std::string_view Reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    // Any other status still gets a non-empty phrase, so a rule may use codes not listed here.
    default: return "Status";
  }
}

std::string Lower(std::string_view text) {
  std::string out(text);
  // tolower needs a value in the range of unsigned char; a plain char above 127 could be negative.
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// An abortive close: the peer sees "connection reset".
void ResetAndClose(int& fd) {
  // Lingering switched on with a time of zero makes close drop unsent data and send a reset
  // instead of an orderly end.
  linger abort{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
  ::close(fd);
  // Serve shares this variable through Answer's reference. The -1 keeps it from closing the number
  // a second time, when it may already belong to another connection.
  fd = -1;
}

struct RequestHead {
  std::string method;
  std::string target;
  std::size_t contentLength = 0;
  bool close = false;
};

// Expects the head without its closing blank line. "GET /a?x=1 HTTP/1.1" gives the method "GET"
// and the target "/a?x=1"; the query stays part of the target, so rules and counts have to include
// it.
RequestHead ParseHead(std::string_view head) {
  RequestHead out;
  const auto lineEnd = head.find("\r\n");
  const std::string_view line = head.substr(0, lineEnd);
  const auto first = line.find(' ');
  const auto second = line.find(' ', first + 1);
  out.method = line.substr(0, first);
  if (first != std::string_view::npos) out.target = line.substr(first + 1, second - first - 1);
  std::size_t at = lineEnd == std::string_view::npos ? head.size() : lineEnd + 2;
  while (at < head.size()) {
    auto end = head.find("\r\n", at);
    // The last header has no line break of its own, because Serve cuts the head just before the
    // final "\r\n\r\n".
    if (end == std::string_view::npos) end = head.size();
    const std::string_view header = head.substr(at, end - at);
    at = end + 2;
    const auto colon = header.find(':');
    // A line without a colon is skipped rather than failing the request.
    if (colon == std::string_view::npos) continue;
    const std::string name = Lower(header.substr(0, colon));
    std::string_view value = header.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    if (name == "content-length") out.contentLength = std::stoul(std::string(value));
    if (name == "connection" && Lower(value) == "close") out.close = true;
  }
  return out;
}

}  // namespace

// Binds to port 0 so that the system picks a free port, and reads the choice back with
// getsockname. The socket never listens, and the port is free again on return, so another process
// could take it later.
int ClosedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("cannot find a free port: " + std::string(std::strerror(errno)));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  if (!bound) throw std::runtime_error("cannot find a free port");
  return ntohs(address.sin_port);
}

// Only the status and the Location header are set; the body stays empty and the connection may be
// kept alive.
FaultRule FaultRule::Redirect(std::string location, int status) {
  FaultRule rule;
  rule.status = status;
  rule.headers.emplace_back("Location", std::move(location));
  return rule;
}

FaultServer::FaultServer(Loopback loopback) : v6_(loopback == Loopback::V6) {
  defaultRule_.status = 404;
  defaultRule_.body = "not found";
  listenFd_.Reset(::socket(v6_ ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listenFd_) throw std::runtime_error(std::string("fault server: socket: ") + std::strerror(errno));
  const int on = 1;
  setsockopt(listenFd_.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  // The zeroed storage leaves the port at 0 in both families, which asks the system for a free
  // one.
  sockaddr_storage address{};
  socklen_t length = 0;
  if (v6_) {
    auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
    v6.sin6_family = AF_INET6;
    v6.sin6_addr = in6addr_loopback;
    length = sizeof v6;
  } else {
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    length = sizeof v4;
  }
  if (::bind(listenFd_.Get(), reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listenFd_.Get(), 64) != 0 ||
      ::getsockname(listenFd_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    // The error text is taken first, before building the message can change errno.
    const std::string why = std::strerror(errno);
    throw std::runtime_error(std::string("fault server: cannot listen on ") + (v6_ ? "[::1]" : "127.0.0.1") + ": " +
                             why);
  }
  // getsockname has overwritten the address with the real one, so this is the port the system
  // chose.
  port_ = ntohs(v6_ ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                    : reinterpret_cast<sockaddr_in&>(address).sin_port);
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::runtime_error(std::string("fault server: pipe: ") + std::strerror(errno));
  wakeRead_.Reset(wake[0]);
  wakeWrite_.Reset(wake[1]);
  // Started last: the loop uses the listening socket and the wake pipe, and an exception thrown
  // above must not meet a running thread.
  acceptThread_ = std::thread([this] { AcceptLoop(); });
}

FaultServer::~FaultServer() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Never drained: every poll of the server sees it readable from now on.
  [[maybe_unused]] const auto written = ::write(wakeWrite_.Get(), "x", 1);
  // Once the accepting thread is gone no connection can be added, so the list taken below is
  // complete.
  acceptThread_.join();
  std::vector<std::unique_ptr<Connection>> connections;
  {
    std::lock_guard lock(mutex_);
    // The joins happen outside the lock because each Serve needs the mutex to record its end;
    // joining while holding it would deadlock.
    connections.swap(connections_);
  }
  for (auto& connection : connections) connection->thread.join();
}

void FaultServer::SetRule(std::string target, FaultRule rule) {
  std::lock_guard lock(mutex_);
  rules_[std::move(target)] = std::move(rule);
}

void FaultServer::SetDefaultRule(FaultRule rule) {
  std::lock_guard lock(mutex_);
  defaultRule_ = std::move(rule);
}

std::string FaultServer::HostPort() const { return (v6_ ? "[::1]:" : "127.0.0.1:") + std::to_string(port_); }

std::string FaultServer::Url(std::string_view target) const { return "http://" + HostPort() + std::string(target); }

// Returns a copy, so the caller can examine it while connections go on adding records.
std::vector<FaultRequestRecord> FaultServer::Requests() const {
  std::lock_guard lock(mutex_);
  return records_;
}

int FaultServer::Count(std::string_view method, std::string_view target) const {
  std::lock_guard lock(mutex_);
  return static_cast<int>(std::count_if(records_.begin(), records_.end(), [&](const FaultRequestRecord& r) {
    return r.method == method && r.target == target;
  }));
}

int FaultServer::ConnectionsAccepted() const {
  std::lock_guard lock(mutex_);
  return accepted_;
}

int FaultServer::ConnectionsClosedByPeer() const {
  std::lock_guard lock(mutex_);
  return closedByPeer_;
}

// The condition is tested before the deadline, so it gets one try even with zero seconds.
bool FaultServer::WaitFor(const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

void FaultServer::AcceptLoop() {
  for (;;) {
    pollfd fds[2] = {{listenFd_.Get(), POLLIN, 0}, {wakeRead_.Get(), POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
    // Stopping is checked before a waiting client, so no further connection is taken up once the
    // wake byte is there.
    if (fds[1].revents) return;
    if (!(fds[0].revents & POLLIN)) continue;
    const int fd = ::accept4(listenFd_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) continue;
    std::lock_guard lock(mutex_);
    // Ended connections leave first, so that they don't count against the limit below.
    ReapEnded();
    // With 32 connections still open the next one is closed at once, without a record and without
    // raising accepted_.
    if (stopping_ || static_cast<int>(connections_.size()) >= kMaxConnections) {
      ::close(fd);
      continue;
    }
    auto connection = std::make_unique<Connection>();
    connection->fd = fd;
    connection->id = ++accepted_;
    Connection* raw = connection.get();
    // The new thread may run before the push below, but it blocks on the mutex at its first shared
    // access. The raw pointer stays valid because the Connection lives on the heap and does not
    // move when the vector grows.
    connection->thread = std::thread([this, raw] { Serve(raw); });
    connections_.push_back(std::move(connection));
  }
}

// Call with the mutex held. Joining under the lock cannot deadlock here: ended is set under the
// same mutex as the last step of Serve, so such a thread needs the lock no more.
void FaultServer::ReapEnded() {
  for (auto& connection : connections_)
    if (connection->ended) connection->thread.join();
  std::erase_if(connections_, [](const auto& connection) { return connection->ended; });
}

void FaultServer::Serve(Connection* connection) {
  int fd = connection->fd;
  std::string buffer;
  bool open = true;
  while (open) {
    std::size_t headEnd;
    // Bytes left from the previous read are searched first, so a request sent right behind another
    // is served without waiting for new data.
    while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
      // True here means that data can be read; the server stopping or the peer closing gives
      // false.
      if (!Pause(fd, std::chrono::milliseconds(-1))) {
        open = false;
        break;
      }
      char chunk[4096];
      const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
      if (got > 0) {
        buffer.append(chunk, static_cast<std::size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EINTR)) {
        CountPeerClose();
        open = false;
        break;
      }
    }
    if (!open) break;
    const RequestHead head = ParseHead(std::string_view(buffer).substr(0, headEnd));
    // A request body (none is expected) is dropped as far as it has arrived.
    buffer.erase(0, std::min(buffer.size(), headEnd + 4 + head.contentLength));
    // Recorded before the answer, so tests can see requests that are never answered or are still
    // waiting.
    const std::size_t index = Record(head.method, head.target, connection->id);
    // Answer runs first in this expression, so a request with "Connection: close" is still
    // answered before the loop ends.
    open = Answer(fd, head.method, RuleFor(head.target)) && !head.close;
    MarkEnded(index);
  }
  if (fd >= 0) ::close(fd);
  // These are the thread's last steps; after the flag is set, ReapEnded may join the thread and
  // destroy the Connection.
  std::lock_guard lock(mutex_);
  connection->ended = true;
}

// Runs a rule in order: start, delay, head, body, end. The descriptor comes by reference because a
// reset closes it here; in the other cases Serve closes it after a false result.
bool FaultServer::Answer(int& fd, const std::string& method, const FaultRule& rule) {
  if (rule.start == FaultRule::Start::NeverAnswer) {
    [[maybe_unused]] const bool ignored = Pause(fd, std::chrono::milliseconds(-1));
    return false;
  }
  if (rule.start == FaultRule::Start::Reset) {
    ResetAndClose(fd);
    return false;
  }
  if (rule.delay.count() > 0 && !Pause(fd, rule.delay)) return false;

  // With a body of 100 bytes and sendOnly 40, the head announces 100 and 40 follow, so the client
  // sees a body that breaks off. A sendOnly of 100 or more cuts nothing.
  const bool cut = rule.sendOnly && *rule.sendOnly < rule.body.size();
  const bool announce = rule.announceLength && !rule.endless;
  // A client can find the next answer on the same connection only if this body's length is
  // announced and fully sent; otherwise the connection ends whatever the rule's end says.
  const bool keepAlive = !cut && announce && rule.end == FaultRule::End::KeepAlive;
  std::string head = "HTTP/1.1 " + std::to_string(rule.status) + " " + std::string(Reason(rule.status)) + "\r\n";
  // A rule may bring its own Content-Length, even one that doesn't match the body; then none is
  // added, so the client doesn't get two.
  const bool ownLength = std::any_of(rule.headers.begin(), rule.headers.end(),
                                     [](const auto& header) { return Lower(header.first) == "content-length"; });
  if (!ownLength && announce) head += "Content-Length: " + std::to_string(rule.body.size()) + "\r\n";
  for (const auto& [name, value] : rule.headers) head += name + ": " + value + "\r\n";
  if (!keepAlive) head += "Connection: close\r\n";
  head += "\r\n";
  if (!SendAll(fd, head)) return false;

  // HEAD gets the same headers, including the length, but no body.
  if (method != "HEAD") {
    std::string_view body = rule.body;
    if (cut) body = body.substr(0, *rule.sendOnly);
    // With dripBytes 4 a body of 10 bytes goes out as 4, 4 and 2; without dripping it is a single
    // piece.
    const std::size_t piece = rule.dripBytes > 0 ? rule.dripBytes : std::max<std::size_t>(body.size(), 1);
    do {
      for (std::size_t at = 0; at < body.size(); at += piece) {
        // The pause comes before each piece, the first included, and also notices a peer that
        // leaves between pieces.
        if (rule.dripBytes > 0 && rule.dripEvery.count() > 0 && !Pause(fd, rule.dripEvery)) return false;
        if (!SendAll(fd, body.substr(at, piece))) return false;
      }
    } while (rule.endless && !body.empty());
  }
  if (keepAlive) return true;
  if (rule.end == FaultRule::End::Reset) {
    ResetAndClose(fd);
  } else if (rule.end == FaultRule::End::Stall) {
    [[maybe_unused]] const bool ignored = Pause(fd, std::chrono::milliseconds(-1));
  }
  return false;
}

// Returns a copy made under the lock, so a rule replaced during a long answer affects later
// requests and not the one in progress.
FaultRule FaultServer::RuleFor(const std::string& target) const {
  std::lock_guard lock(mutex_);
  const auto found = rules_.find(target);
  return found != rules_.end() ? found->second : defaultRule_;
}

std::size_t FaultServer::Record(std::string method, std::string target, int connection) {
  std::lock_guard lock(mutex_);
  const auto now = Clock::now();
  // The same instant goes into arrived and ended, which makes them equal until MarkEnded. The
  // returned index stays valid because records are appended and not removed.
  records_.push_back({std::move(method), std::move(target), connection, now, now, false});
  return records_.size() - 1;
}

void FaultServer::MarkEnded(std::size_t index) {
  std::lock_guard lock(mutex_);
  records_[index].ended = Clock::now();
  records_[index].finished = true;
}

void FaultServer::CountPeerClose() {
  std::lock_guard lock(mutex_);
  ++closedByPeer_;
}

// Besides a plain delay this serves as a wait for input: with a negative time it returns true as
// soon as the peer has sent something.
bool FaultServer::Pause(int fd, std::chrono::milliseconds wait) {
  const bool forever = wait.count() < 0;
  const auto deadline = Clock::now() + wait;
  bool watchPeer = fd >= 0;
  for (;;) {
    int timeout = -1;
    if (!forever) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      // The remainder is rounded down to whole milliseconds, so less than one left counts as done.
      if (left <= 0) return true;
      timeout = static_cast<int>(left);
    }
    // poll ignores an entry whose descriptor is -1, which is how watching the peer is switched
    // off.
    pollfd fds[2] = {{wakeRead_.Get(), POLLIN, 0}, {watchPeer ? fd : -1, POLLIN, 0}};
    if (::poll(fds, 2, timeout) < 0 && errno != EINTR) return false;
    if (fds[0].revents) return false;
    if (!fds[1].revents) continue;
    char byte;
    // Peeking leaves the byte in the socket for Serve; a result of 0 means the peer has closed.
    const ssize_t got = ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EINTR)) {
      CountPeerClose();
      return false;
    }
    // Data waits to be read (the next request): a reader's matter, not a close.
    if (forever) return true;
    // Unread data keeps the socket readable, so watching it further would turn the rest of the
    // delay into a busy loop.
    watchPeer = false;
  }
}

bool FaultServer::SendAll(int fd, std::string_view data) {
  while (!data.empty()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the test process.
    const ssize_t sent = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      data.remove_prefix(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && (errno == EAGAIN || errno == EINTR)) {
      // The socket doesn't block, so a full send buffer ends up here. A client that stops reading
      // holds the thread until it reads again, goes away, or the server stops.
      pollfd fds[2] = {{wakeRead_.Get(), POLLIN, 0}, {fd, POLLOUT, 0}};
      if (::poll(fds, 2, -1) < 0 && errno != EINTR) return false;
      if (fds[0].revents) return false;
      continue;
    }
    CountPeerClose();
    return false;
  }
  return true;
}

}  // namespace hotstart::test
