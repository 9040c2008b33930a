#pragma once
// Builds a bundle in the container format of AssetBundleFormat.h (for the pack tool and
// tests). Assets keep the order in which they were added.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include <hotstart/core/Bytes.h>
#include <hotstart/engine/AssetBundleFormat.h>

namespace hotstart {

class AssetBundleWriter {
 public:
  // Each adds one asset; false (logged, naming the asset) for an invalid or repeated name,
  // or when the bundle would pass 4 GiB.
  [[nodiscard]] bool AddText(std::string name, std::span<const std::uint8_t> bytes);
  [[nodiscard]] bool AddText(std::string name, std::string_view text);
  [[nodiscard]] bool AddBytes(std::string name, std::span<const std::uint8_t> bytes);
  [[nodiscard]] bool AddSprite(std::string name, std::uint32_t width, std::uint32_t height);
  // `tree`: the data form of ObjectData.h; false (logged) when it is no object with a "name".
  [[nodiscard]] bool AddTemplate(std::string name, const nlohmann::json& tree);
  [[nodiscard]] bool Add(std::string name, AssetType type, std::span<const std::uint8_t> payload);

  [[nodiscard]] std::size_t Count() const { return assets_.size(); }
  // The whole bundle.
  [[nodiscard]] Bytes Finish() const;

 private:
  struct Pending {
    std::string name;
    AssetType type;
    Bytes payload;
  };
  [[nodiscard]] std::uint64_t Size() const;
  std::vector<Pending> assets_;
};

}  // namespace hotstart
