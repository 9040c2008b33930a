/*
 * Streams bytes through an OpenSSL digest context and turns the result into hexadecimal text. A
 * null context_ marks a digest that failed or was already finished; Update and FinishText test it
 * first, so after a failure they do nothing.
 */
#include <openssl/evp.h>

#include <hotstart/core/Md5.h>

namespace hotstart {
namespace {

// Fetched once: an implicit fetch on every init costs more than hashing a small body.
const EVP_MD* Md5Algorithm() {
  // A failed fetch is kept as null too, so later Md5 objects then start failed without trying
  // again.
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "MD5", nullptr);
  return algorithm;
}

}  // namespace

void Md5::Free::operator()(evp_md_ctx_st* context) const { EVP_MD_CTX_free(context); }

Md5::Md5() : context_(EVP_MD_CTX_new()) {
  const EVP_MD* md5 = Md5Algorithm();
  if (context_ && (!md5 || EVP_DigestInit_ex(context_.get(), md5, nullptr) != 1)) context_.reset();
}

Md5::~Md5() = default;
Md5::Md5(Md5&&) noexcept = default;
Md5& Md5::operator=(Md5&&) noexcept = default;

void Md5::Update(const void* data, std::size_t size) {
  // An empty span may carry a null pointer; skipping size 0 leaves the digest unchanged.
  if (context_ && size > 0 && EVP_DigestUpdate(context_.get(), data, size) != 1) context_.reset();
}

std::string Md5::FinishText() {
  if (!context_) return {};
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  const bool ok = EVP_DigestFinal_ex(context_.get(), digest, &size) == 1;
  context_.reset();
  return ok ? HexText(std::span<const std::uint8_t>(digest, size)) : std::string();
}

std::string Md5::Of(std::span<const std::uint8_t> data) {
  Md5 md5;
  md5.Update(data.data(), data.size());
  return md5.FinishText();
}

std::string Md5::HexText(std::span<const std::uint8_t> data) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  text.reserve(data.size() * 2);
  for (std::uint8_t b : data) {
    // High half first: 0xA3 gives 'a', then '3'.
    text.push_back(kDigits[b >> 4]);
    text.push_back(kDigits[b & 0x0F]);
  }
  return text;
}

}  // namespace hotstart
