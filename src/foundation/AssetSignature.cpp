#include <hotstart/foundation/AssetSignature.h>

#include <hotstart/foundation/Base64.h>
#include <hotstart/platform/TextAsset.h>

namespace hotstart {

std::string AssetSignature::Sign(const Ed25519PrivateKey& key, std::span<const std::uint8_t> bytes) {
  const Bytes signature = key.Sign(bytes);
  return signature.empty() ? std::string() : Base64::Encode(signature) + "\n";
}

std::string AssetSignature::Check(const Ed25519PublicKey* key, std::string_view what,
                                  std::span<const std::uint8_t> bytes, const TextAsset* signature) {
  const std::string name = "'" + std::string(what) + "'";
  if (!key) return "no trusted public key to check " + name + " against";
  if (!signature) return name + " has no signature in its bundle";
  auto raw = Base64::Decode(signature->Text());
  if (!raw || raw->size() != Ed25519PublicKey::kSignatureBytes)
    return "the signature of " + name + " is not the Base64 text of an Ed25519 signature";
  if (!key->Verify(bytes, *raw)) return "the signature of " + name + " does not match the trusted public key";
  return {};
}

}  // namespace hotstart
