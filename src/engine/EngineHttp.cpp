// Engine::Http lives apart from the rest of the engine so the HTTP client can change alone.
#include <hotstart/engine/Engine.h>

#include <hotstart/platform/HttpClient.h>

namespace hotstart {

HttpClient& Engine::Http() {
  if (!http_) {
    http_ = std::make_unique<HttpClient>();
    AddIoSource(http_.get());
  }
  // http_ is declared as an IoSource so Engine.h needs no HTTP header; only this makes it.
  return static_cast<HttpClient&>(*http_);
}

}  // namespace hotstart
