#pragma once
// Ed25519 signatures (RFC 8032) on OpenSSL: code and metadata images from the network are
// checked against a public key; the build signs them with the private key. A signature
// covers the signed bytes exactly, as `openssl pkeyutl -sign -rawin` makes it. Keys are
// read and written as PEM: "PUBLIC KEY" (SubjectPublicKeyInfo) and "PRIVATE KEY" (PKCS #8).

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>

struct evp_pkey_st;

namespace hotstart {

namespace detail {
struct FreeKey {
  void operator()(evp_pkey_st* key) const;
};
}  // namespace detail

class Ed25519PublicKey {
 public:
  static constexpr std::size_t kSignatureBytes = 64;

  // The key of a PEM public key; an error saying why for any other text or key type.
  [[nodiscard]] static Result<Ed25519PublicKey> FromPem(std::string_view pem);
  [[nodiscard]] std::string ToPem() const;

  // True only for a valid signature of exactly `message`.
  [[nodiscard]] bool Verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) const;

 private:
  friend class Ed25519PrivateKey;
  explicit Ed25519PublicKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
  std::shared_ptr<evp_pkey_st> key_;  // shared by copies; never changed
};

class Ed25519PrivateKey {
 public:
  // A fresh key from the system's random source; an error when there is none.
  [[nodiscard]] static Result<Ed25519PrivateKey> Generate();
  // The key of a PEM private key (unencrypted); an error saying why for anything else.
  [[nodiscard]] static Result<Ed25519PrivateKey> FromPem(std::string_view pem);
  // Secret: keep it out of logs; the caller clears it when done.
  [[nodiscard]] std::string ToPem() const;
  [[nodiscard]] Ed25519PublicKey PublicKey() const;

  // The 64-byte signature of `message`; empty when signing failed.
  [[nodiscard]] Bytes Sign(std::span<const std::uint8_t> message) const;

 private:
  explicit Ed25519PrivateKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}
  std::shared_ptr<evp_pkey_st> key_;
};

}  // namespace hotstart
