#pragma once
// The readers of BinarySerializeOpt that take their bytes from a text asset of a bundle
// instead of a file: the data tables of the game code. The asset is named by its asset path,
// loaded through the resource cache and given back to it (dropped from the cache when nothing
// else holds it) once read, whether the read succeeded or not. Main thread only.

#include <exception>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include <hotstart/core/Log.h>
#include <hotstart/engine/TextAsset.h>
#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/resources/ResourceManager.h>

namespace hotstart {

class TextAssetSerializeOpt : public BinarySerializeOpt {
 public:
  // One [MS-NRBF] object graph of a T from the text asset at `path`; nullopt (logged) when
  // the asset does not load ("cant load TextAsset: <path>") or holds no T ("load TextAsset
  // exception: <path>,<error>").
  template <typename T>
  [[nodiscard]] static std::optional<T> BinaryDeserilize(const std::string& path) {
    return ReadTextAsset<T>(path, [](std::span<const std::uint8_t> bytes) { return NrbfMapping<T>::Read(bytes); });
  }
  // One XML document of a T from the text asset at `path`; as BinaryDeserilize.
  template <typename T>
  [[nodiscard]] static std::optional<T> XmlDeserializeRun(const std::string& path) {
    return ReadTextAsset<T>(path, [](std::span<const std::uint8_t> bytes) {
      return XmlFromText<T>(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    });
  }

 private:
  template <typename T, typename Decode>
  static std::optional<T> ReadTextAsset(const std::string& path, Decode decode) {
    ResourceManager& cache = ResourceManager::Instance();
    Handle<TextAsset> asset = cache.LoadResource<TextAsset>(path);
    if (!asset) {
      Log::Error("cant load TextAsset: " + path);
      return std::nullopt;
    }
    std::optional<T> value;
    std::string error;
    try {
      auto decoded = decode(std::span<const std::uint8_t>(asset->GetBytes()));
      if (decoded)
        value = std::move(decoded).Value();
      else
        error = decoded.Error();
    } catch (const std::exception& caught) {
      error = caught.what();
    }
    // Exactly once on every path, or each bad read would pin the asset and its bundles.
    cache.ReleaseResouce(path, true);
    if (!value) {
      Log::Error("load TextAsset exception: " + path + "," + (error.empty() ? "no object was read" : error));
      return std::nullopt;
    }
    return value;
  }
};

}  // namespace hotstart
