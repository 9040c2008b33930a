#include <gtest/gtest.h>

#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/platform/TextAsset.h>

namespace hotstart {
namespace {

TEST(AssetSignatureTest, OnlyAValidSignatureUnderTheTrustedKeyPasses) {
  auto key = Ed25519PrivateKey::Generate();
  ASSERT_TRUE(key) << key.Error();
  const Ed25519PublicKey trusted = key->PublicKey();
  auto other = Ed25519PrivateKey::Generate();
  ASSERT_TRUE(other);
  const Bytes code = ToBytes(
      "\x7f"
      "ELF code");
  auto sig = [](std::string text) { return std::make_shared<TextAsset>("GameCode.so.bytes", ToBytes(text)); };
  const auto good = sig(AssetSignature::Sign(key.Value(), code));
  Bytes tampered = code;
  tampered[3] ^= 1;

  EXPECT_TRUE(AssetSignature::Check(&trusted, "GameCode.so", code, good.get()));
  const struct {
    const char* what;
    const Ed25519PublicKey* key;
    Bytes bytes;
    std::shared_ptr<TextAsset> signature;
    const char* reason;
  } cases[] = {
      {"no key", nullptr, code, good, "no trusted public key to check 'GameCode.so' against"},
      {"no signature", &trusted, code, nullptr, "'GameCode.so' has no signature in its bundle"},
      {"not Base64", &trusted, code, sig("not base64!"),
       "the signature of 'GameCode.so' is not the Base64 text of an Ed25519 signature"},
      {"too short", &trusted, code, sig("AAAA"),
       "the signature of 'GameCode.so' is not the Base64 text of an Ed25519 signature"},
      {"other bytes", &trusted, tampered, good, "the signature of 'GameCode.so' does not match the trusted public key"},
      {"other key", &trusted, code, sig(AssetSignature::Sign(other.Value(), code)),
       "the signature of 'GameCode.so' does not match the trusted public key"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(AssetSignature::Check(c.key, "GameCode.so", c.bytes, c.signature.get()).Error(), c.reason) << c.what;
}

}  // namespace
}  // namespace hotstart
