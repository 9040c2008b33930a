#include <hotstart/foundation/AssetSignature.h>

#include <hotstart/foundation/Base64.h>
#include <hotstart/platform/Text.h>
#include <hotstart/platform/TextAsset.h>

namespace hotstart {

std::string AssetSignature::Sign(const Ed25519PrivateKey& key, std::span<const std::uint8_t> bytes) {
  const Bytes signature = key.Sign(bytes);
  return signature.empty() ? std::string() : Base64::Encode(signature) + "\n";
}

Result<void> AssetSignature::Check(const Ed25519PublicKey* key, std::string_view what,
                                   std::span<const std::uint8_t> bytes, const TextAsset* signature) {
  std::string name;  // appended: GCC 12 warns falsely on "'" + std::string at -O3
  name.append("'").append(text::Printable(what)).append("'");
  using R = Result<void>;
  if (!key) return R::Failure("no trusted public key to check " + name + " against");
  if (!signature) return R::Failure(name + " has no signature in its bundle");
  auto raw = Base64::Decode(signature->Text());
  if (!raw || raw->size() != Ed25519PublicKey::kSignatureBytes)
    return R::Failure("the signature of " + name + " is not the Base64 text of an Ed25519 signature");
  if (!key->Verify(bytes, *raw))
    return R::Failure("the signature of " + name + " does not match the trusted public key");
  return {};
}

}  // namespace hotstart
