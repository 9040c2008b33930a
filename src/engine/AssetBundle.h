#pragma once
// A loaded asset bundle (format: AssetBundleFormat.h) and the assets loaded from it.
//
// The bundle owns every asset loaded from it; code keeps Handles. Loading the same asset
// again gives the same object. Unload(true) ends the life of every loaded asset (their
// Handles read as absent); Unload(false) leaves them alive for as long as this object
// lives. Either way the bundle itself then reads as destroyed and loads nothing more.
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/engine/AssetBundleFormat.h>
#include <hotstart/engine/BinaryAsset.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/engine/Sprite.h>
#include <hotstart/engine/TextAsset.h>

namespace hotstart {

class AssetBundleRequest;

// The asset type that loads as T; nullopt (any type) for Object.
template <class T>
constexpr std::optional<AssetType> AssetTypeOf() {
  if constexpr (std::is_same_v<T, TextAsset>)
    return AssetType::Text;
  else if constexpr (std::is_same_v<T, SceneObject>)
    return AssetType::Template;
  else if constexpr (std::is_same_v<T, Sprite>)
    return AssetType::Sprite;
  else if constexpr (std::is_same_v<T, BinaryAsset>)
    return AssetType::Bytes;
  else {
    static_assert(std::is_same_v<T, Object>, "not an asset class");
    return std::nullopt;
  }
}

class AssetBundle final : public Object {
 public:
  // A bundle read from a copy of `bytes`, or nullptr when they are no bundle.
  [[nodiscard]] static std::shared_ptr<AssetBundle> LoadFromMemory(std::span<const std::uint8_t> bytes,
                                                                   std::string name = {});
  // The same, with the reason when the bytes are no bundle.
  [[nodiscard]] static Result<std::shared_ptr<AssetBundle>> TryLoadFromMemory(std::span<const std::uint8_t> bytes,
                                                                              std::string name = {});
  // Both, taking the bytes over instead of copying them.
  [[nodiscard]] static std::shared_ptr<AssetBundle> LoadFromMemory(Bytes&& bytes, std::string name = {});
  [[nodiscard]] static Result<std::shared_ptr<AssetBundle>> TryLoadFromMemory(Bytes&& bytes, std::string name = {});

  // Use LoadFromMemory; public only for std::make_shared.
  AssetBundle(std::string name, Bytes data, std::vector<AssetEntry> entries);

  [[nodiscard]] const std::vector<AssetEntry>& Entries() const { return entries_; }

  // The asset named `name`, with its extension or without it, of `type` (any type when
  // nullopt); the first in table order when several match. Absent when there is none, after
  // Unload, or when a template does not build (logged with the reason).
  [[nodiscard]] Handle<Object> LoadAsset(std::string_view name, std::optional<AssetType> type = std::nullopt);
  template <class T>
  [[nodiscard]] Handle<T> LoadAsset(std::string_view name) {
    return HandleCast<T>(LoadAsset(name, AssetTypeOf<T>()));
  }

  // The same load, completed on a later frame of the current engine (at once when there is
  // none). Keep the request until it completes: dropping it cancels the load.
  [[nodiscard]] std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string_view name,
                                                                   std::optional<AssetType> type = std::nullopt);

  // Every asset of `type` (every asset when nullopt), in table order; templates that do
  // not build are left out (logged).
  [[nodiscard]] std::vector<Handle<Object>> LoadAllAssets(std::optional<AssetType> type = std::nullopt);
  template <class T>
  [[nodiscard]] std::vector<Handle<T>> LoadAllAssets() {
    std::vector<Handle<T>> out;
    for (const auto& asset : LoadAllAssets(AssetTypeOf<T>())) out.push_back(HandleCast<T>(asset));
    return out;
  }

  // Ends the bundle; with `unloadAllLoadedObjects` also every asset loaded from it.
  void Unload(bool unloadAllLoadedObjects);

 private:
  [[nodiscard]] std::optional<std::size_t> Find(std::string_view name, std::optional<AssetType> type) const;
  [[nodiscard]] Handle<Object> LoadEntry(std::size_t index);
  [[nodiscard]] std::shared_ptr<Object> MakeAsset(std::size_t index);
  [[nodiscard]] std::shared_ptr<Object> MakeTemplate(const AssetEntry& entry, std::span<const std::uint8_t> payload);

  Bytes data_;
  std::vector<AssetEntry> entries_;
  std::vector<std::shared_ptr<Object>> loaded_;  // by entry index
  std::vector<bool> building_;                   // templates being built, against reference cycles
};

}  // namespace hotstart
