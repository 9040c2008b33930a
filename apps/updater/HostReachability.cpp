#include "updater/HostReachability.h"

#include <cerrno>
#include <cstring>

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace hotstart {

NetworkReachability HostReachability::Probe(const std::string& hostPort, std::string* why) {
  std::string host = hostPort;
  std::string port = "80";
  if (const auto colon = hostPort.rfind(':'); colon != std::string::npos && hostPort.find(':') == colon) {
    host = hostPort.substr(0, colon);
    port = hostPort.substr(colon + 1);
  }
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  addrinfo hints{};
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
    close(fd);
  }
  freeaddrinfo(found);
  if (!routed && why) *why = "no route to " + hostPort + ": " + lastError;
  return routed ? NetworkReachability::ViaLocalArea : NetworkReachability::NotReachable;
}

}  // namespace hotstart
