// Engine::Http lives apart from the rest of the engine so the HTTP client can change alone.
#include "platform/ObjectData.h"  // Engine.h uses AssetResolver
#include "platform/Engine.h"

#include "platform/HttpClient.h"

namespace hotstart {

HttpClient& Engine::Http() {
  if (!http_) {
    http_ = std::make_unique<HttpClient>();
    AddIoSource(http_.get());
  }
  return *http_;
}

}  // namespace hotstart
