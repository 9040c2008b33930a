/*
 * Loads one asset from a bundle on a later frame: Start registers with the current engine, Poll
 * waits until the frame count has moved on, and Finish loads the asset, lets go of the bundle and
 * completes.
 */
#include <hotstart/engine/AssetBundleRequest.h>

#include <hotstart/engine/AssetBundle.h>
#include <hotstart/engine/Engine.h>

namespace hotstart {

AssetBundleRequest::AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name,
                                       std::optional<AssetType> type)
    : bundle_(std::move(bundle)), name_(std::move(name)), type_(type) {}

AssetBundleRequest::~AssetBundleRequest() { Unregister(); }

void AssetBundleRequest::Start() {
  engine_ = Engine::Current();
  if (!engine_) {
    Finish();
    return;
  }
  startFrame_ = engine_->Time().frameCount;
  engine_->AddIoSource(this);
}

void AssetBundleRequest::Poll() {
  // A request started in frame 7 stays pending through polls in frame 7 and completes at the first
  // poll in frame 8 or later.
  if (engine_->Time().frameCount <= startFrame_) return;
  auto keepAlive = shared_from_this();  // a completion callback may drop the last owner
  // Comes before Finish so that completion callbacks meet a request that has already left the
  // engine's sources.
  Unregister();
  Finish();
}

void AssetBundleRequest::Finish() {
  asset_ = bundle_->LoadAsset(name_, type_);
  bundle_.reset();
  Complete();
}

void AssetBundleRequest::Unregister() {
  if (engine_) engine_->RemoveIoSource(this);
  engine_ = nullptr;
}

}  // namespace hotstart
