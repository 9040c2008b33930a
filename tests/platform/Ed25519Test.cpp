#include <gtest/gtest.h>

#include <hotstart/platform/Ed25519.h>
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

Ed25519PrivateKey NewKey() {
  auto key = Ed25519PrivateKey::Generate();
  EXPECT_TRUE(key) << key.Error();
  return std::move(key).Value();
}

TEST(Ed25519Test, OnlyTheSignatureOfTheVeryBytesUnderTheRightKeyVerifies) {
  const Ed25519PrivateKey key = NewKey();
  const Bytes message = ToBytes("code assembly bytes");
  const Bytes signature = key.Sign(message);
  ASSERT_EQ(signature.size(), Ed25519PublicKey::kSignatureBytes);
  auto pub = Ed25519PublicKey::FromPem(key.PublicKey().ToPem());
  ASSERT_TRUE(pub) << pub.Error();
  EXPECT_TRUE(pub->Verify(message, signature));

  Bytes otherMessage = message;
  otherMessage.back() ^= 1;
  Bytes otherSignature = signature;
  otherSignature[10] ^= 0x80;
  EXPECT_FALSE(pub->Verify(otherMessage, signature));
  EXPECT_FALSE(pub->Verify(message, otherSignature));
  EXPECT_FALSE(pub->Verify(message, Bytes(signature.begin(), signature.end() - 1)));
  EXPECT_FALSE(pub->Verify(message, {}));
  EXPECT_FALSE(NewKey().PublicKey().Verify(message, signature));
}

TEST(Ed25519Test, KeysTravelAsPemAndSignaturesMatchOpenSsl) {
  const Ed25519PrivateKey key = NewKey();
  const std::string privatePem = key.ToPem();
  ASSERT_NE(privatePem.find("BEGIN PRIVATE KEY"), std::string::npos);
  auto reread = Ed25519PrivateKey::FromPem(privatePem);
  ASSERT_TRUE(reread) << reread.Error();
  EXPECT_EQ(reread->PublicKey().ToPem(), key.PublicKey().ToPem());
  EXPECT_EQ(key.PublicKey().ToPem().find("PRIVATE"), std::string::npos);

  // The command-line tool of OpenSSL accepts what the key signs: the standard form.
  test::TempDir dir;
  const Bytes message = ToBytes("metadata image");
  dir.Write("key.pub", key.PublicKey().ToPem());
  dir.Write("message", ToText(message));
  dir.Write("message.sig", ToText(key.Sign(message)));
  const std::string out = dir.Str() + "/openssl.out";
  test::ChildProcess openssl("/usr/bin/openssl",
                             {"pkeyutl", "-verify", "-rawin", "-pubin", "-inkey", dir.Str() + "/key.pub", "-in",
                              dir.Str() + "/message", "-sigfile", dir.Str() + "/message.sig"},
                             out);
  ASSERT_TRUE(openssl.Wait(20));
  EXPECT_EQ(openssl.Status(), 0) << test::ReadFile(out);
}

TEST(Ed25519Test, TextThatIsNoEd25519KeyIsRefusedWithTheReason) {
  const Ed25519PrivateKey key = NewKey();
  const struct {
    const char* what;
    std::string pem;
    const char* error;
  } cases[] = {
      {"not PEM", "hello", "public key: no PEM public key"},
      {"a private key", key.ToPem(), "public key: no PEM public key"},
      {"too long", std::string(70000, 'A'), "too long"},
  };
  for (const auto& c : cases) {
    auto pub = Ed25519PublicKey::FromPem(c.pem);
    ASSERT_FALSE(pub) << c.what;
    EXPECT_NE(pub.Error().find(c.error), std::string::npos) << c.what << ": " << pub.Error();
  }
  EXPECT_FALSE(Ed25519PrivateKey::FromPem(key.PublicKey().ToPem()));
}

}  // namespace
}  // namespace hotstart
