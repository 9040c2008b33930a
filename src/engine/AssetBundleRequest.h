#pragma once
// An asynchronous asset load from a bundle (AssetBundle::LoadAssetAsync). It completes on
// a frame after the one it was made in: the engine polls it at the start of each frame.
// The engine current at its start must outlive it; dropping the request before it completes
// cancels the load.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <hotstart/core/AsyncOperation.h>
#include <hotstart/core/IoSource.h>
#include <hotstart/engine/AssetBundleFormat.h>
#include <hotstart/engine/Object.h>

namespace hotstart {

class AssetBundle;
class Engine;

class AssetBundleRequest final : public AsyncOperation, public IoSource {
 public:
  // Use AssetBundle::LoadAssetAsync; public only for std::make_shared.
  AssetBundleRequest(std::shared_ptr<AssetBundle> bundle, std::string name, std::optional<AssetType> type);
  ~AssetBundleRequest() override;

  // The loaded asset once done; absent before, or when the bundle holds no such asset or
  // was unloaded meanwhile.
  [[nodiscard]] Handle<Object> Asset() const { return asset_; }

  // For AssetBundle: registers with the current engine, or completes at once without one.
  void Start();

  void Poll() override;
  [[nodiscard]] bool Busy() const override { return false; }
  void Wait(double /*seconds*/) override {}

 private:
  void OnAbort() override { Unregister(); }
  void Unregister();
  void Finish();

  std::shared_ptr<AssetBundle> bundle_;
  std::string name_;
  std::optional<AssetType> type_;
  Handle<Object> asset_;
  Engine* engine_ = nullptr;
  std::int64_t startFrame_ = 0;
};

}  // namespace hotstart
