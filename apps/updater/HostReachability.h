#pragma once
// Internet reachability as a desktop tool can tell it: whether the system has a route to
// the host the road talks to first. Nothing is sent.

#include <string>

#include <hotstart/engine/Application.h>

namespace hotstart {

class HostReachability {
 public:
  // ViaLocalArea when `hostPort` (HOST[:PORT], [IPV6][:PORT]) resolves and a route to it exists, else
  // NotReachable with `why` naming the host and the cause.
  [[nodiscard]] static NetworkReachability Probe(const std::string& hostPort, std::string* why = nullptr);
};

}  // namespace hotstart
