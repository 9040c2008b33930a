#pragma once
// Signed bundle assets. The build signs an asset "<name>" by storing beside it, in the same
// bundle, the text asset "<name>.sig": the Base64 text of the Ed25519 signature of the
// asset's bytes exactly as the bundle holds them. Code and metadata images are loaded only
// when that signature verifies against the trusted public key.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include <hotstart/platform/Bytes.h>
#include <hotstart/platform/Ed25519.h>
#include <hotstart/platform/Result.h>

namespace hotstart {

class TextAsset;

class AssetSignature {
 public:
  static constexpr std::string_view kSuffix = ".sig";

  // The name of the signature asset of the asset named `assetName` in its bundle.
  [[nodiscard]] static std::string NameFor(std::string_view assetName) {
    return std::string(assetName) + std::string(kSuffix);
  }
  // The signature asset's text for `bytes`; empty when signing failed.
  [[nodiscard]] static std::string Sign(const Ed25519PrivateKey& key, std::span<const std::uint8_t> bytes);

  // Success when `signature` (the signature asset, nullptr when there is none) is a valid
  // signature of `bytes` under `key` (nullptr: no trusted key); else the reason, naming
  // the asset by `what`.
  [[nodiscard]] static Result<void> Check(const Ed25519PublicKey* key, std::string_view what,
                                          std::span<const std::uint8_t> bytes, const TextAsset* signature);
};

}  // namespace hotstart
