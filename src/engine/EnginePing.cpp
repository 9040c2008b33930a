// Engine::Pings lives apart from the rest of the engine, as Engine::Http does.
#include <hotstart/engine/Engine.h>

#include <hotstart/platform/Ping.h>

namespace hotstart {

PingClient& Engine::Pings() {
  if (!pings_) {
    pings_ = std::make_unique<PingClient>();
    AddIoSource(pings_.get());
  }
  return static_cast<PingClient&>(*pings_);
}

}  // namespace hotstart
