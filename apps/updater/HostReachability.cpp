/*
 * Parses the host, resolves it and tries a datagram connect on one address after another until one
 * succeeds. The reason text is written only on failure, and only when the caller passed a string
 * for it.
 */
#include "updater/HostReachability.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include "updater/HostPort.h"

namespace hotstart {

NetworkReachability HostReachability::Probe(const std::string& hostPort, std::string* why) {
  const auto split = SplitHostPort(hostPort);
  if (!split) {
    if (why) *why = "'" + hostPort + "' " + split.Error();
    return NetworkReachability::NotReachable;
  }
  const std::string& host = split->host;
  const std::string port = split->port.empty() ? "80" : split->port;
  addrinfo hints{};
  // A bracketed address is already numeric, so this flag rules out a name lookup for it.
  if (split->ipv6) hints.ai_flags = AI_NUMERICHOST;
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (const int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &found); rc != 0) {
    if (why) *why = "cannot resolve " + host + ": " + gai_strerror(rc);
    return NetworkReachability::NotReachable;
  }
  std::string lastError = "no address";
  bool routed = false;
  for (addrinfo* a = found; a && !routed; a = a->ai_next) {
    const int fd = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
    if (fd < 0) {
      lastError = std::strerror(errno);
      continue;
    }
    // A datagram connect only picks the route; no packet leaves.
    if (connect(fd, a->ai_addr, a->ai_addrlen) == 0)
      routed = true;
    else
      lastError = std::strerror(errno);
    // Closed only after errno was read, since close may change it.
    close(fd);
  }
  freeaddrinfo(found);
  if (!routed && why) *why = "no route to " + hostPort + ": " + lastError;
  return routed ? NetworkReachability::ViaLocalArea : NetworkReachability::NotReachable;
}

}  // namespace hotstart
