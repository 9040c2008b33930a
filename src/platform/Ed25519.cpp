#include <hotstart/platform/Ed25519.h>

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace hotstart {
namespace {

constexpr std::size_t kMaxPemBytes = 64 * 1024;

struct FreeBio {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct FreeContext {
  void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct FreePkeyContext {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};
using Bio = std::unique_ptr<BIO, FreeBio>;

std::string OpenSslError() {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return "no reason given";
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return text;
}

// The key that `read` finds in `pem`, checked to be an Ed25519 key; `what` names it in errors.
template <class ReadKey>
Result<std::shared_ptr<evp_pkey_st>> ReadPem(std::string_view pem, const char* what, ReadKey read) {
  using R = Result<std::shared_ptr<evp_pkey_st>>;
  if (pem.size() > kMaxPemBytes) return R::Failure(std::string(what) + ": the text is too long to be a key");
  Bio bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return R::Failure(std::string(what) + ": " + OpenSslError());
  EVP_PKEY* raw = read(bio.get());
  if (!raw) return R::Failure(std::string(what) + ": no PEM " + what + " (" + OpenSslError() + ")");
  std::shared_ptr<evp_pkey_st> key(raw, detail::FreeKey{});
  if (EVP_PKEY_get_base_id(raw) != EVP_PKEY_ED25519) return R::Failure(std::string(what) + ": not an Ed25519 key");
  return key;
}

template <class WriteKey>
std::string WritePem(WriteKey write) {
  Bio bio(BIO_new(BIO_s_mem()));
  if (!bio || write(bio.get()) != 1) return {};
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  std::string text(data, static_cast<std::size_t>(size));
  OPENSSL_cleanse(data, static_cast<std::size_t>(size));
  return text;
}

}  // namespace

void detail::FreeKey::operator()(evp_pkey_st* key) const { EVP_PKEY_free(key); }

Result<Ed25519PublicKey> Ed25519PublicKey::FromPem(std::string_view pem) {
  auto key = ReadPem(pem, "public key", [](BIO* bio) { return PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr); });
  if (!key) return Result<Ed25519PublicKey>::Failure(key.Error());
  return Ed25519PublicKey(std::move(key.Value()));
}

std::string Ed25519PublicKey::ToPem() const {
  return WritePem([this](BIO* bio) { return PEM_write_bio_PUBKEY(bio, key_.get()); });
}

bool Ed25519PublicKey::Verify(std::span<const std::uint8_t> message, std::span<const std::uint8_t> signature) const {
  if (!key_ || signature.size() != kSignatureBytes) return false;
  std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  const bool ok =
      context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key_.get()) == 1 &&
      EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
  ERR_clear_error();
  return ok;
}

Result<Ed25519PrivateKey> Ed25519PrivateKey::Generate() {
  using R = Result<Ed25519PrivateKey>;
  std::unique_ptr<EVP_PKEY_CTX, FreePkeyContext> context(EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr));
  EVP_PKEY* raw = nullptr;
  if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &raw) != 1)
    return R::Failure("cannot make an Ed25519 key: " + OpenSslError());
  return Ed25519PrivateKey(std::shared_ptr<evp_pkey_st>(raw, detail::FreeKey{}));
}

Result<Ed25519PrivateKey> Ed25519PrivateKey::FromPem(std::string_view pem) {
  auto key = ReadPem(pem, "private key",
                     [](BIO* bio) { return PEM_read_bio_PrivateKey(bio, nullptr, nullptr, const_cast<char*>("")); });
  if (!key) return Result<Ed25519PrivateKey>::Failure(key.Error());
  return Ed25519PrivateKey(std::move(key.Value()));
}

std::string Ed25519PrivateKey::ToPem() const {
  return WritePem(
      [this](BIO* bio) { return PEM_write_bio_PrivateKey(bio, key_.get(), nullptr, nullptr, 0, nullptr, nullptr); });
}

Ed25519PublicKey Ed25519PrivateKey::PublicKey() const {
  // A key of the public half alone, so that no copy of the secret travels with it.
  std::uint8_t raw[32];
  std::size_t size = sizeof raw;
  EVP_PKEY* pub = nullptr;
  if (EVP_PKEY_get_raw_public_key(key_.get(), raw, &size) == 1)
    pub = EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, raw, size);
  ERR_clear_error();
  return Ed25519PublicKey(std::shared_ptr<evp_pkey_st>(pub, detail::FreeKey{}));
}

Bytes Ed25519PrivateKey::Sign(std::span<const std::uint8_t> message) const {
  std::unique_ptr<EVP_MD_CTX, FreeContext> context(EVP_MD_CTX_new());
  Bytes signature(Ed25519PublicKey::kSignatureBytes);
  std::size_t size = signature.size();
  if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
      EVP_DigestSign(context.get(), signature.data(), &size, message.data(), message.size()) != 1 ||
      size != signature.size()) {
    ERR_clear_error();
    return {};
  }
  return signature;
}

}  // namespace hotstart
