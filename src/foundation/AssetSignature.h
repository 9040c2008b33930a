#pragma once
// Signed bundle assets. The build signs an asset "<name>" by storing beside it, in the same
// bundle, the text asset "<name>.sig" (or, for a loose packed file, the file "<file>.sig"):
//
//   release <N>\n
//   <Base64 of the 64-byte Ed25519 signature>\n
//
// N is the release of the game code, a whole number of 1 or more in decimal that every
// release raises. The signature covers the message that Message lays out: the context text,
// the name the start-up loads the asset by, the release and the asset's bytes exactly as the
// bundle holds them. So a signature made for one name, release or kind of message verifies
// for no other. Code and metadata images are loaded only when that signature verifies
// against the trusted public key.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/platform/Ed25519.h>

namespace hotstart {

class TextAsset;

class AssetSignature {
 public:
  static constexpr std::string_view kSuffix = ".sig";
  // Opens every signed message, followed by one 0 byte; no other message in the system
  // begins with it.
  static constexpr std::string_view kContext = "hotstart signed asset 1";

  // The name of the signature asset of the asset named `assetName` in its bundle.
  [[nodiscard]] static std::string NameFor(std::string_view assetName) {
    return std::string(assetName) + std::string(kSuffix);
  }
  // The message a signature covers, byte by byte: kContext (23 bytes) and one 0 byte; the
  // length of `name` in bytes (4 bytes, most significant first) and `name` (its UTF-8
  // bytes); `release` (8 bytes, most significant first); the length of `bytes` (8 bytes,
  // most significant first) and `bytes`.
  [[nodiscard]] static Bytes Message(std::string_view name, std::uint64_t release, std::span<const std::uint8_t> bytes);
  // The signature asset's text for the asset `name` of `release` (1 or more) with `bytes`;
  // empty when signing failed or the release is 0.
  [[nodiscard]] static std::string Sign(const Ed25519PrivateKey& key, std::string_view name, std::uint64_t release,
                                        std::span<const std::uint8_t> bytes);
  // A release number's text: decimal digits only, without sign or blanks, 1 or more, within
  // 64 bits; nothing for any other text.
  [[nodiscard]] static std::optional<std::uint64_t> ParseRelease(std::string_view text);
  // The release that a signature text names, unchecked (for listings); nothing when the text
  // is no signature text.
  [[nodiscard]] static std::optional<std::uint64_t> ReleaseOf(std::string_view signatureText);

  // The release the signature carries when `signature` (the signature asset, nullptr when
  // there is none) is a valid signature of the asset `name` with `bytes` under `key`
  // (nullptr: no trusted key); else the reason, naming the asset.
  [[nodiscard]] static Result<std::uint64_t> Check(const Ed25519PublicKey* key, std::string_view name,
                                                   std::span<const std::uint8_t> bytes, const TextAsset* signature);
};

}  // namespace hotstart
