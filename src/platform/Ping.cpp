/*
 * Sends ICMP echo requests and matches what comes back to them. An IcmpEcho is one request on its
 * own non-blocking socket: Start sends it, TryReceive looks for a reply or an error report, and
 * Reply turns the state into a result. IcmpEcho::Send drives these steps in a blocking loop, while
 * PingClient drives many from the frame loop through Poll and Wait. The client holds plain
 * pointers to its requests, so a request that ends first calls Forget, and a client that ends
 * first clears the requests' pointers to it.
 */
#include <hotstart/platform/Ping.h>

#include <linux/errqueue.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <hotstart/core/Text.h>

namespace hotstart {
namespace {

using SteadyClock = std::chrono::steady_clock;

constexpr std::uint8_t kEchoRequestV4 = 8;
constexpr std::uint8_t kEchoReplyV4 = 0;
constexpr std::uint8_t kEchoRequestV6 = 128;
constexpr std::uint8_t kEchoReplyV6 = 129;
// Type, code, two bytes of checksum, two of identifier and two of sequence number.
constexpr std::size_t kHeaderBytes = 8;
constexpr std::size_t kPayloadBytes = 16;

// Counts echoes across the whole process; being atomic, it gives concurrent Starts different
// numbers.
std::atomic<std::uint32_t> g_sequence{0};

std::string Quoted(std::string_view host) { return "'" + text::Printable(host) + "'"; }

// The ones' complement sum of RFC 1071 over `bytes`.
std::uint16_t Checksum(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t sum = 0;
  for (std::size_t i = 0; i + 1 < size; i += 2) sum += (std::uint32_t{bytes[i]} << 8) | bytes[i + 1];
  // An odd last byte counts as the high half of a word padded with zero. The carry is then folded
  // until none is left, since one fold can produce another: 0x2FFFE becomes 0x10000, then 1, and
  // the result is 0xFFFE.
  if (size % 2) sum += std::uint32_t{bytes[size - 1]} << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<std::uint16_t>(~sum);
}

// An address that owns its storage, with room for either family. `numeric` is its text form, which
// Send passes on to Start.
struct Resolved {
  sockaddr_storage address{};
  socklen_t length = 0;
  int family = 0;
  std::string numeric;
};

// The first address of `host`; with `numericOnly` no name is looked up.
Result<Resolved> Resolve(std::string_view host, bool numericOnly) {
  using R = Result<Resolved>;
  // Control characters are refused up front; a NUL among them would make c_str() below end early
  // and look up a different name.
  if (host.empty() || text::HasControl(host)) return R::Failure("cannot ping " + Quoted(host) + ": not a host");
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps getaddrinfo from listing each address once per type. It does not
  // decide which socket Start opens.
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_flags = numericOnly ? AI_NUMERICHOST : 0;
  addrinfo* found = nullptr;
  const std::string name(host);
  if (int rc = ::getaddrinfo(name.c_str(), nullptr, &hints, &found); rc != 0 || !found) {
    if (found) ::freeaddrinfo(found);
    const char* why = rc != 0 ? ::gai_strerror(rc) : "no address";
    return R::Failure("cannot resolve " + Quoted(host) + ": " + why);
  }
  // Frees the list on every return below, so whatever is kept must be copied out of it first.
  std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> owner(found, &::freeaddrinfo);
  const addrinfo* pick = found;
  // Prefers IPv4: a list of one IPv6 address followed by one IPv4 address yields the second.
  // Without any IPv4 address the first entry stays picked, and its family is checked next.
  for (const addrinfo* a = found; a; a = a->ai_next)
    if (a->ai_family == AF_INET) {
      pick = a;
      break;
    }
  if (pick->ai_family != AF_INET && pick->ai_family != AF_INET6)
    return R::Failure("cannot ping " + Quoted(host) + ": no IPv4 or IPv6 address");
  Resolved out;
  std::memcpy(&out.address, pick->ai_addr, pick->ai_addrlen);
  out.length = static_cast<socklen_t>(pick->ai_addrlen);
  out.family = pick->ai_family;
  char numeric[NI_MAXHOST] = {};
  if (::getnameinfo(pick->ai_addr, pick->ai_addrlen, numeric, sizeof numeric, nullptr, 0, NI_NUMERICHOST) != 0)
    return R::Failure("cannot ping " + Quoted(host) + ": the address cannot be shown");
  out.numeric = numeric;
  return out;
}

// The status of an ICMP error report of `type` and `code` (ICMPv6 when `v6`).
IPStatus StatusOfReport(bool v6, std::uint8_t type, std::uint8_t code) {
  // The two protocols number their reports differently, so the type means nothing without the
  // version: type 3 with code 3 is an unreachable port in ICMP, while type 3 in ICMPv6 means that
  // the hop limit or reassembly time ran out.
  if (!v6) {
    switch (type) {
      case 3:  // destination unreachable
        switch (code) {
          case 0:
          case 6: return IPStatus::DestinationNetworkUnreachable;
          case 1:
          case 7: return IPStatus::DestinationHostUnreachable;
          case 2: return IPStatus::DestinationProtocolUnreachable;
          case 3: return IPStatus::DestinationPortUnreachable;
          case 4: return IPStatus::PacketTooBig;  // fragmentation needed
          // Codes 9, 10 and 13 say that a network, a host or the communication as such is
          // administratively prohibited.
          case 9:
          case 10:
          case 13: return IPStatus::DestinationProhibited;
          default: return IPStatus::DestinationUnreachable;
        }
      case 4: return IPStatus::SourceQuench;
      case 11: return IPStatus::TtlExpired;
      case 12: return IPStatus::ParameterProblem;
      default: return IPStatus::IcmpError;
    }
  }
  switch (type) {
    case 1:  // destination unreachable
      switch (code) {
        case 0: return IPStatus::DestinationNetworkUnreachable;  // no route
        case 1: return IPStatus::DestinationProhibited;
        case 3: return IPStatus::DestinationHostUnreachable;  // address unreachable
        case 4: return IPStatus::DestinationPortUnreachable;
        default: return IPStatus::DestinationUnreachable;
      }
    case 2: return IPStatus::PacketTooBig;
    case 3: return IPStatus::TtlExpired;
    case 4: return IPStatus::ParameterProblem;
    default: return IPStatus::IcmpError;
  }
}

}  // namespace

// These two switches apply to the whole process and are read in Start, so a change affects only
// echoes started afterwards.
bool IcmpEcho::allowDatagramSocket = true;
bool IcmpEcho::allowRawSocket = true;

std::string_view IPStatusName(IPStatus status) {
  switch (status) {
    case IPStatus::Success: return "Success";
    case IPStatus::TimedOut: return "TimedOut";
    case IPStatus::DestinationNetworkUnreachable: return "DestinationNetworkUnreachable";
    case IPStatus::DestinationHostUnreachable: return "DestinationHostUnreachable";
    case IPStatus::DestinationProtocolUnreachable: return "DestinationProtocolUnreachable";
    case IPStatus::DestinationPortUnreachable: return "DestinationPortUnreachable";
    case IPStatus::DestinationProhibited: return "DestinationProhibited";
    case IPStatus::DestinationUnreachable: return "DestinationUnreachable";
    case IPStatus::PacketTooBig: return "PacketTooBig";
    case IPStatus::TtlExpired: return "TtlExpired";
    case IPStatus::ParameterProblem: return "ParameterProblem";
    case IPStatus::SourceQuench: return "SourceQuench";
    case IPStatus::IcmpError: return "IcmpError";
  }
  return "IcmpError";
}

// --- IcmpEcho ------------------------------------------------------------------------

Result<std::unique_ptr<IcmpEcho>> IcmpEcho::Start(std::string_view address) {
  using R = Result<std::unique_ptr<IcmpEcho>>;
  // Only a numeric address is accepted here, so starting an echo never waits for a name lookup.
  // Send resolves names beforehand.
  auto resolved = Resolve(address, true);
  if (!resolved) return R::Failure(resolved.Error());
  std::unique_ptr<IcmpEcho> echo(new IcmpEcho());
  echo->family_ = resolved->family;
  echo->address_ = resolved->numeric;
  const int protocol = echo->family_ == AF_INET ? int{IPPROTO_ICMP} : int{IPPROTO_ICMPV6};

  std::string why;
  if (allowDatagramSocket) {
    echo->socket_.Reset(::socket(echo->family_, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol));
    if (!echo->socket_) why = std::string("datagram socket: ") + std::strerror(errno);
  } else {
    why = "datagram socket: not allowed";
  }
  // The raw socket is the second choice because it usually needs a privilege that ordinary
  // processes lack. `why` collects the reason for each attempt, so the final error explains both.
  if (!echo->socket_) {
    if (allowRawSocket) {
      echo->socket_.Reset(::socket(echo->family_, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, protocol));
      // raw_ changes how packets are read later: the identifier must match, and over IPv4 an IP
      // header comes first.
      echo->raw_ = echo->socket_.Valid();
      if (!echo->socket_) why += std::string("; raw socket: ") + std::strerror(errno);
    } else {
      why += "; raw socket: not allowed";
    }
  }
  if (!echo->socket_) return R::Failure("ICMP is not permitted here (" + why + ")");
  // Error reports about the echo (unreachable, time exceeded) come to the error queue.
  const int on = 1;
  if (echo->family_ == AF_INET)
    (void)::setsockopt(echo->socket_.Get(), IPPROTO_IP, IP_RECVERR, &on, sizeof on);
  else
    (void)::setsockopt(echo->socket_.Get(), IPPROTO_IPV6, IPV6_RECVERR, &on, sizeof on);

  const std::uint32_t serial = ++g_sequence;
  // A datagram socket's replies come to that socket only (the system sets the identifier);
  // a raw socket sees every ICMP packet, so ours carry this process's identifier.
  echo->id_ = static_cast<std::uint16_t>(::getpid() ^ (serial >> 16));
  // The low 16 bits of the serial become the sequence number and the high bits go into the
  // identifier. Serial 0x00010002 gives sequence 2 and an identifier of the process id XOR 1.
  echo->sequence_ = static_cast<std::uint16_t>(serial);
  const auto stamp = static_cast<std::uint64_t>(SteadyClock::now().time_since_epoch().count());
  echo->payload_.resize(kPayloadBytes);
  // The first half of the payload is the clock and the second is the serial times an odd constant,
  // which differs for each 64-bit serial. This lets Matches reject a stale reply whose 16-bit
  // sequence number happens to be the same.
  for (std::size_t i = 0; i < 8; ++i) {
    echo->payload_[i] = static_cast<std::uint8_t>(stamp >> (8 * i));
    echo->payload_[8 + i] = static_cast<std::uint8_t>((std::uint64_t{serial} * 0x9E3779B97F4A7C15ull) >> (8 * i));
  }

  std::array<std::uint8_t, kHeaderBytes + kPayloadBytes> packet{};
  packet[0] = echo->family_ == AF_INET ? kEchoRequestV4 : kEchoRequestV6;
  // Identifier and sequence go out high byte first, the order in which Matches and IsOwnRequest
  // put them together again.
  packet[4] = static_cast<std::uint8_t>(echo->id_ >> 8);
  packet[5] = static_cast<std::uint8_t>(echo->id_);
  packet[6] = static_cast<std::uint8_t>(echo->sequence_ >> 8);
  packet[7] = static_cast<std::uint8_t>(echo->sequence_);
  std::copy(echo->payload_.begin(), echo->payload_.end(), packet.begin() + kHeaderBytes);
  if (echo->family_ == AF_INET) {  // ICMPv6 checksums cover a pseudo header: the system fills them in
    // Must run after all other fields are set and while the two checksum bytes are still zero,
    // since the sum covers them too.
    const std::uint16_t sum = Checksum(packet.data(), packet.size());
    packet[2] = static_cast<std::uint8_t>(sum >> 8);
    packet[3] = static_cast<std::uint8_t>(sum);
  }
  // Taken before sending, so that a very fast reply cannot appear to precede the request.
  echo->sentAt_ = SteadyClock::now();
  const ssize_t sent = ::sendto(echo->socket_.Get(), packet.data(), packet.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&resolved->address), resolved->length);
  if (sent != static_cast<ssize_t>(packet.size()))
    return R::Failure("cannot send an ICMP echo to " + Quoted(echo->address_) + ": " +
                      (sent < 0 ? std::strerror(errno) : "sent in part"));
  return echo;
}

IcmpEcho::~IcmpEcho() = default;

bool IcmpEcho::Matches(const std::uint8_t* packet, std::size_t size) const {
  if (raw_ && family_ == AF_INET) {  // a raw IPv4 socket hands over the IP header too
    if (size < 20 || (packet[0] >> 4) != 4) return false;
    // The low four bits give the header length in 32-bit words: a first byte of 0x45 means 5 * 4 =
    // 20 bytes. Options make it longer, so the length is read rather than assumed.
    const std::size_t header = std::size_t{packet[0] & 0x0Fu} * 4;
    if (header < 20 || header > size) return false;
    packet += header;
    size -= header;
  }
  // An echo reply returns the payload unchanged, so ours is exactly 24 bytes long.
  if (size != kHeaderBytes + kPayloadBytes) return false;
  if (packet[0] != (family_ == AF_INET ? kEchoReplyV4 : kEchoReplyV6) || packet[1] != 0) return false;
  const auto id = static_cast<std::uint16_t>((packet[4] << 8) | packet[5]);
  const auto sequence = static_cast<std::uint16_t>((packet[6] << 8) | packet[7]);
  // On a datagram socket the system replaces the identifier, so comparing it there would reject
  // our own replies.
  if ((raw_ && id != id_) || sequence != sequence_) return false;
  return std::equal(payload_.begin(), payload_.end(), packet + kHeaderBytes);
}

// Tells whether the packet quoted by an error report is this echo, so it looks for the request
// type where Matches looks for the reply type. A bare request is not mistaken for an IP header:
// its first byte is 8 or 128, whose upper four bits are 0 or 8, not 4 or 6.
bool IcmpEcho::IsOwnRequest(const std::uint8_t* packet, std::size_t size) const {
  // A raw socket may hand over the quoted IP header in front.
  if (size >= 20 && (packet[0] >> 4) == 4 && family_ == AF_INET) {
    const std::size_t header = std::size_t{packet[0] & 0x0Fu} * 4;
    if (header < 20 || header > size) return false;
    packet += header;
    size -= header;
  } else if (size >= 40 && (packet[0] >> 4) == 6 && family_ == AF_INET6) {
    packet += 40;
    size -= 40;
  }
  if (size < kHeaderBytes) return false;
  if (packet[0] != (family_ == AF_INET ? kEchoRequestV4 : kEchoRequestV6) || packet[1] != 0) return false;
  const auto id = static_cast<std::uint16_t>((packet[4] << 8) | packet[5]);
  const auto sequence = static_cast<std::uint16_t>((packet[6] << 8) | packet[7]);
  if ((raw_ && id != id_) || sequence != sequence_) return false;
  // A report may quote only the start of the packet. With 16 bytes left, 8 bytes of payload are
  // compared; with just the 8-byte header, nothing is, and the header fields alone decide.
  const std::size_t quoted = std::min(size - kHeaderBytes, payload_.size());
  return std::equal(payload_.begin(), payload_.begin() + static_cast<std::ptrdiff_t>(quoted), packet + kHeaderBytes);
}

// Takes reports off the error queue until one concerns this echo, discarding the others. The
// outcome goes into reported_; false means that recvmsg had nothing more to give.
bool IcmpEcho::ReceiveErrors() {
  std::array<std::uint8_t, 2048> buffer{};
  std::array<char, 512> control{};
  for (;;) {
    iovec io{buffer.data(), buffer.size()};
    // Built anew for each report because recvmsg overwrites the control length with what it
    // actually used.
    msghdr message{};
    message.msg_iov = &io;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t got = ::recvmsg(socket_.Get(), &message, MSG_ERRQUEUE | MSG_DONTWAIT);
    if (got < 0) return false;  // the queue is empty
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
      const bool v4 = c->cmsg_level == IPPROTO_IP && c->cmsg_type == IP_RECVERR;
      const bool v6 = c->cmsg_level == IPPROTO_IPV6 && c->cmsg_type == IPV6_RECVERR;
      if (!v4 && !v6) continue;
      sock_extended_err report{};
      // Copied out so that the code does not depend on the alignment of the control data.
      std::memcpy(&report, CMSG_DATA(c), sizeof report);
      // The queue can also carry errors raised by the local system; their type and code are not
      // ICMP values, so they are passed over.
      const bool icmp = report.ee_origin == SO_EE_ORIGIN_ICMP || report.ee_origin == SO_EE_ORIGIN_ICMP6;
      if (!icmp || !IsOwnRequest(buffer.data(), static_cast<std::size_t>(got))) continue;
      reported_ = StatusOfReport(report.ee_origin == SO_EE_ORIGIN_ICMP6, report.ee_type, report.ee_code);
      return true;
    }
  }
}

bool IcmpEcho::TryReceive() {
  std::array<std::uint8_t, 2048> buffer{};
  // TimedOut in reported_ stands for "no report so far". Packets that do not match are dropped and
  // the loop reads on, so one foreign packet does not hide a reply queued behind it.
  while (!answered_ && reported_ == IPStatus::TimedOut) {
    const ssize_t got = ::recv(socket_.Get(), buffer.data(), buffer.size(), MSG_DONTWAIT);
    if (got < 0) {
      // Nothing more now, or a pending error report (which a raw socket also hears about
      // other processes' echoes): see whether one is about this echo.
      (void)ReceiveErrors();
      break;
    }
    if (Matches(buffer.data(), static_cast<std::size_t>(got))) {
      answeredAt_ = SteadyClock::now();
      answered_ = true;
    }
  }
  return answered_ || reported_ != IPStatus::TimedOut;
}

PingReply IcmpEcho::Reply() const {
  PingReply reply;
  reply.address = address_;
  if (answered_) {
    reply.status = IPStatus::Success;
    // The cast drops fractions: 1.9 ms is reported as 1, and anything under a millisecond as 0.
    reply.roundtripMilliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(answeredAt_ - sentAt_).count();
  } else {
    reply.status = reported_;
  }
  return reply;
}

Result<PingReply> IcmpEcho::Send(std::string_view host, int timeoutMilliseconds) {
  auto resolved = Resolve(host, false);
  if (!resolved) return Result<PingReply>::Failure(resolved.Error());
  auto echo = Start(resolved->numeric);
  if (!echo) return Result<PingReply>::Failure(echo.Error());
  // Counted from the moment of sending, so the name lookup does not use up the timeout. A negative
  // timeout acts as 0, which still allows one TryReceive.
  const auto deadline = echo.Value()->SentAt() + std::chrono::milliseconds(std::max(0, timeoutMilliseconds));
  while (!echo.Value()->TryReceive()) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    if (left <= 0) break;
    // Error reports wake the poll as well, since POLLERR is signalled without being requested.
    // Each wait is capped at one second, so a 2500 ms timeout takes up to three rounds or more.
    pollfd fd{echo.Value()->Descriptor(), POLLIN, 0};
    (void)::poll(&fd, 1, static_cast<int>(std::min<std::int64_t>(left, 1000)));
  }
  return echo.Value()->Reply();
}

// --- PingRequest / PingClient --------------------------------------------------------

PingRequest::PingRequest(Passkey, PingClient* client, std::string address, double timeoutSeconds)
    : client_(client),
      address_(std::move(address)),
      deadline_(SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                         std::chrono::duration<double>(std::max(0.0, timeoutSeconds)))) {}

// The client's list holds a plain pointer to this object, so it has to be told before the memory
// goes.
PingRequest::~PingRequest() {
  if (client_) client_->Forget(*this);
}

void PingRequest::OnAbort() {
  if (client_) client_->Forget(*this);
  // Cleared after Forget so that the destructor does not call into the client a second time.
  client_ = nullptr;
  echo_.reset();
}

void PingRequest::Finish(IPStatus status, std::int64_t time, std::string error) {
  status_ = status;
  time_ = time;
  error_ = std::move(error);
  echo_.reset();
  client_ = nullptr;
  // Comes last, so that code run by the completion finds the result in place and the socket
  // already released.
  Complete();
}

PingClient::~PingClient() {
  // Requests may outlive the client through their shared pointers. They are cut loose without
  // being completed, and their destructors then no longer reach for it.
  for (PingRequest* request : pending_) {
    request->client_ = nullptr;
    request->echo_.reset();
  }
}

// Returns a request even when the echo cannot be started. Such a request keeps the error text and
// has no echo_, by which the next Poll recognises it and completes it, so the caller sees failures
// through the same path as answers.
std::shared_ptr<PingRequest> PingClient::Start(std::string address, double timeoutSeconds) {
  auto request = std::make_shared<PingRequest>(PingRequest::Passkey{}, this, std::move(address), timeoutSeconds);
  if (auto echo = IcmpEcho::Start(request->address_)) {
    request->echo_ = std::move(echo.Value());
  } else {
    request->error_ = echo.Error();
  }
  pending_.push_back(request.get());
  return request;
}

void PingClient::Poll() {
  const auto now = SteadyClock::now();
  // Finished requests are collected first, so neither Forget nor Finish runs while pending_ is
  // being walked. The shared pointers keep each request alive through its completion even if the
  // last outside owner lets go meanwhile.
  std::vector<std::shared_ptr<PingRequest>> finished;
  for (PingRequest* request : pending_) {
    // Checked before the deadline counts, so a reply that is already waiting is still taken in a
    // late frame.
    const bool answered = request->echo_ && request->echo_->TryReceive();
    if (!request->echo_ || answered || now >= request->deadline_)
      finished.push_back(std::static_pointer_cast<PingRequest>(request->shared_from_this()));
  }
  for (const auto& request : finished) {
    Forget(*request);
    if (!request->echo_) {
      // The status is the same as for a real timeout; the error text is what tells them apart, as
      // the branch below passes an empty one.
      request->Finish(IPStatus::TimedOut, -1, request->error_);
    } else {
      const PingReply reply = request->echo_->Reply();
      request->Finish(reply.status, reply.status == IPStatus::Success ? reply.roundtripMilliseconds : -1, {});
    }
  }
}

// Sleeps until a socket has something, `seconds` have passed or the earliest deadline is reached.
// With 5 seconds asked for and a request due in 300 ms, it waits about 300 ms. One call waits at
// most a second.
void PingClient::Wait(double seconds) {
  std::vector<pollfd> fds;
  auto until = SteadyClock::now() +
               std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(std::max(0.0, seconds)));
  for (PingRequest* request : pending_) {
    if (!request->echo_) return;  // completes in the next Poll
    fds.push_back({request->echo_->Descriptor(), POLLIN, 0});
    until = std::min(until, request->deadline_);
  }
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now()).count();
  // With no requests there is nothing to wake the poll, so it returns at once instead of sleeping.
  if (fds.empty() || left <= 0) return;
  (void)::poll(fds.data(), fds.size(), static_cast<int>(std::min<std::int64_t>(left, 1000)));
}

}  // namespace hotstart
