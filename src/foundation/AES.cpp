/*
 * Encrypts and decrypts byte arrays, texts and whole files with AES-256-CBC under a pass phrase.
 * The byte overloads refuse empty input and hand the rest to Run, which has Derive build the key
 * and then drives OpenSSL. The text overloads wrap the byte overloads in Base64, and the file
 * methods add or strip the container tag around them. Errors travel up as Result values; the file
 * methods that return a bool or an optional turn them into log lines.
 */
#include <hotstart/foundation/AES.h>

#include <array>
#include <filesystem>
#include <memory>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/Base64.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>

namespace hotstart {
namespace {

// Part of the key derivation: with another count, existing containers no longer decrypt.
constexpr int kIterations = 100;
// Derive fills this from two 20-byte digests, so it cannot exceed 40 without another one.
constexpr std::size_t kKeySize = 32;

// Key bytes that wipe themselves whatever path leaves the scope.
struct KeyMaterial {
  std::array<std::uint8_t, kKeySize> key{};
  std::array<std::uint8_t, 16> iv{};
  // OPENSSL_cleanse rather than memset, which the compiler may drop for memory about to go out of
  // use.
  ~KeyMaterial() {
    OPENSSL_cleanse(key.data(), key.size());
    OPENSSL_cleanse(iv.data(), iv.size());
  }
};

// SHA-1 with the digest looked up once and one context for all the rounds of a derivation:
// the one-shot SHA1() looks the digest up and makes a context on every call, which was most
// of a derivation's time.
class Sha1Rounds {
 public:
  // If either call fails its pointer is null and Hash returns false; both free functions accept
  // null.
  Sha1Rounds() : md_(EVP_MD_fetch(nullptr, "SHA1", nullptr)), ctx_(EVP_MD_CTX_new()) {}
  ~Sha1Rounds() {
    EVP_MD_CTX_free(ctx_);
    EVP_MD_free(md_);
  }
  // A copy would free the same digest and context a second time.
  Sha1Rounds(const Sha1Rounds&) = delete;
  Sha1Rounds& operator=(const Sha1Rounds&) = delete;

  // False when the digest failed; `out` then holds no result.
  [[nodiscard]] bool Hash(const std::uint8_t* data, std::size_t size, std::uint8_t* out) {
    // The init call restarts the context for each round. `out` may be the same buffer as `data`,
    // as in Derive, because the input is consumed before the final step writes.
    return md_ && ctx_ && EVP_DigestInit_ex2(ctx_, md_, nullptr) == 1 && EVP_DigestUpdate(ctx_, data, size) == 1 &&
           EVP_DigestFinal_ex(ctx_, out, nullptr) == 1;
  }

 private:
  EVP_MD* md_;
  EVP_MD_CTX* ctx_;
};

// Reports the oldest queued OpenSSL error and clears the queue, so a later failure on this thread
// does not show a stale one. With nothing queued, the fallback stands alone.
std::string CipherError(const char* fallback) {
  unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0) return fallback;
  char text[256];
  ERR_error_string_n(code, text, sizeof text);
  return std::string(fallback) + " (" + text + ")";
}

// PBKDF1 with SHA-1 and 100 iterations gives bytes 0-19; bytes 20-31 continue the way
// the shipped containers were made: SHA-1 of the digit "1" followed by the 99th hash.
std::string Derive(std::string_view phrase, KeyMaterial& km) {
  auto salt = Base64::Decode(CryptoSettings::Salt());
  auto iv = Base64::Decode(CryptoSettings::Vector());
  // The vector must have exactly the size of km.iv, because the copy below has no bound of its
  // own.
  if (!salt || !iv || iv->size() != km.iv.size())
    return "the AES vector or salt setting is not valid Base64 of 16 bytes";
  std::copy(iv->begin(), iv->end(), km.iv.begin());
  OPENSSL_cleanse(iv->data(), iv->size());

  // Round 1 hashes the phrase followed by the salt; each later round hashes only the digest before
  // it.
  Bytes input(phrase.begin(), phrase.end());
  input.insert(input.end(), salt->begin(), salt->end());
  OPENSSL_cleanse(salt->data(), salt->size());
  std::array<std::uint8_t, SHA_DIGEST_LENGTH> t{};
  std::array<std::uint8_t, SHA_DIGEST_LENGTH + 1> extension{};
  Sha1Rounds sha1;
  bool ok = sha1.Hash(input.data(), input.size(), t.data());
  OPENSSL_cleanse(input.data(), input.size());
  // Round 1 is done above, so this runs rounds 2 to 100. When i reaches 100, t still holds round
  // 99, which is saved behind the free first byte before round 100 overwrites it. A failed round
  // ends the loop.
  for (int i = 2; ok && i <= kIterations; ++i) {
    if (i == kIterations) std::copy(t.begin(), t.end(), extension.begin() + 1);  // T99
    ok = sha1.Hash(t.data(), t.size(), t.data());
  }
  std::copy(t.begin(), t.end(), km.key.begin());
  // The character '1', not the number 1, leads the 21-byte input.
  extension[0] = '1';
  ok = ok && sha1.Hash(extension.data(), extension.size(), t.data());
  // Uses the first 32 - 20 = 12 bytes of this digest, as key bytes 20 to 31.
  std::copy(t.begin(), t.begin() + (kKeySize - SHA_DIGEST_LENGTH), km.key.begin() + SHA_DIGEST_LENGTH);
  // Wiped before ok is checked, so a failed derivation leaves no digest here either.
  OPENSSL_cleanse(t.data(), t.size());
  OPENSSL_cleanse(extension.data(), extension.size());
  if (!ok) return CipherError("cannot derive the AES key");
  return {};
}

Result<Bytes> Run(std::span<const std::uint8_t> in, std::string_view phrase, bool encrypt) {
  // Before the key is derived: a wrong length needs no key to be refused.
  if (!encrypt && in.size() % 16 != 0)
    return Result<Bytes>::Failure("the ciphertext length " + std::to_string(in.size()) +
                                  " is not a whole number of AES blocks");
  KeyMaterial km;
  if (auto error = Derive(phrase, km); !error.empty()) return Result<Bytes>::Failure(error);
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, km.key.data(), km.iv.data(), encrypt ? 1 : 0) != 1)
    return Result<Bytes>::Failure(CipherError("cannot set up the AES cipher"));
  // Room for one more block: padding adds 1 to 16 bytes, so 20 plain bytes become 32, and 32
  // become 48.
  Bytes out(in.size() + 16);
  int n1 = 0;
  int n2 = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &n1, in.data(), static_cast<int>(in.size())) != 1)
    return Result<Bytes>::Failure(CipherError("AES failed"));
  // Decryption checks the padding here, when `out` may already hold decrypted bytes, hence the
  // wipe on failure.
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + n1, &n2) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return Result<Bytes>::Failure(CipherError("the padding is invalid: wrong pass phrase or damaged data"));
  }
  // Encrypting 20 bytes gives n1 = 16 and n2 = 16, so the 36-byte buffer shrinks to 32.
  out.resize(static_cast<std::size_t>(n1) + static_cast<std::size_t>(n2));
  return out;
}

// AESFileByteDecrypt compares an error with this text to choose the log level, so no other failure
// may use the same words.
constexpr std::string_view kNotContainer = "the file is no encrypted container";

// The error_code overload does not throw; a directory or a failed lookup gives false.
bool Exists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

}  // namespace

bool AES::IsContainer(std::span<const std::uint8_t> content) {
  // The size test goes first so that std::equal does not read past short content.
  return content.size() >= kTag.size() && std::equal(kTag.begin(), kTag.end(), content.begin());
}

Result<Bytes> AES::AESEncrypt(std::span<const std::uint8_t> EncryptByte, std::string_view EncryptKey) {
  if (EncryptByte.empty()) return Result<Bytes>::Failure("明文不得为空");
  if (EncryptKey.empty()) return Result<Bytes>::Failure("密钥不得为空");
  return Run(EncryptByte, EncryptKey, true);
}

Result<Bytes> AES::AESDecrypt(std::span<const std::uint8_t> DecryptByte, std::string_view DecryptKey) {
  if (DecryptByte.empty()) return Result<Bytes>::Failure("密文不得为空");
  if (DecryptKey.empty()) return Result<Bytes>::Failure("密钥不得为空");
  return Run(DecryptByte, DecryptKey, false);
}

Result<std::string> AES::AESEncrypt(std::string_view EncryptString, std::string_view EncryptKey) {
  auto plain = ToBytes(EncryptString);
  auto cipher = AESEncrypt(std::span<const std::uint8_t>(plain), EncryptKey);
  // Wiped before the result is checked, so a failed encryption clears this copy too.
  OPENSSL_cleanse(plain.data(), plain.size());
  if (!cipher) return Result<std::string>::Failure(cipher.Error());
  return Base64::Encode(cipher.Value());
}

Result<std::string> AES::AESDecrypt(std::string_view DecryptString, std::string_view DecryptKey) {
  // An empty text decodes to zero bytes, which the byte overload then refuses.
  auto cipher = Base64::Decode(DecryptString);
  if (!cipher) return Result<std::string>::Failure("the ciphertext is not valid Base64");
  auto plain = AESDecrypt(std::span<const std::uint8_t>(*cipher), DecryptKey);
  if (!plain) return Result<std::string>::Failure(plain.Error());
  std::string text = ToText(plain.Value());
  OPENSSL_cleanse(plain->data(), plain->size());
  return text;
}

bool AES::AESFileEncrypt(const std::string& path, std::string_view EncrptyKey) {
  if (!Exists(path)) return false;
  auto content = FileTool::ReadFile(path);
  if (!content) {
    Log::Error(content.Error());
    return false;
  }
  // Keeps a second run from encrypting twice. The phrase is not tried, so true does not mean that
  // it fits the container.
  if (IsContainer(content.Value())) return true;
  auto cipher = AESEncrypt(std::span<const std::uint8_t>(content.Value()), EncrptyKey);
  OPENSSL_cleanse(content->data(), content->size());
  if (!cipher) {
    Log::Error(cipher.Error());
    return false;
  }
  Bytes container(kTag.begin(), kTag.end());
  container.insert(container.end(), cipher->begin(), cipher->end());
  if (auto saved = FileTool::ReplaceFile(path, container); !saved) {
    Log::Error(saved.Error());
    return false;
  }
  return true;
}

bool AES::AESFileDecrypt(const std::string& path, std::string_view EncrptyKey) {
  if (!Exists(path)) return false;
  auto content = FileTool::ReadFile(path);
  if (!content) {
    Log::Error(content.Error());
    return false;
  }
  if (!IsContainer(content.Value())) return false;
  // The tag is no part of the ciphertext. A file holding only the tag leaves an empty span, which
  // AESDecrypt refuses.
  auto plain = AESDecrypt(std::span<const std::uint8_t>(content.Value()).subspan(kTag.size()), EncrptyKey);
  if (!plain) {
    Log::Error(plain.Error());
    return false;
  }
  // The outcome is kept and checked after the wipe, so the plain bytes are cleared even when the
  // write fails.
  const auto saved = FileTool::ReplaceFile(path, plain.Value());
  OPENSSL_cleanse(plain->data(), plain->size());
  if (!saved) {
    Log::Error(saved.Error());
    return false;
  }
  return true;
}

Result<Bytes> AES::ContainerContent(const std::string& path, std::string_view EncrptyKey) {
  if (!Exists(path)) return Result<Bytes>::Failure("the file is missing");
  auto content = FileTool::ReadFile(path);
  if (!content) return Result<Bytes>::Failure(content.Error());
  if (!IsContainer(content.Value())) return Result<Bytes>::Failure(std::string(kNotContainer));
  return AESDecrypt(std::span<const std::uint8_t>(content.Value()).subspan(kTag.size()), EncrptyKey);
}

std::optional<Bytes> AES::AESFileByteDecrypt(const std::string& path, std::string_view EncrptyKey) {
  // Tested here as well as in ContainerContent, whose "missing" error would otherwise be logged
  // below.
  if (!Exists(path)) return std::nullopt;
  auto plain = ContainerContent(path, EncrptyKey);
  if (plain) return std::move(plain).Value();
  if (plain.Error() == kNotContainer)
    Log::Info("解密文件失败");
  else
    Log::Error(plain.Error());
  return std::nullopt;
}

// The tag is not examined: a container comes back still encrypted, tag included.
std::optional<Bytes> AES::AESFileByte(const std::string& path) {
  if (!Exists(path)) return std::nullopt;
  auto content = FileTool::ReadFile(path);
  if (!content) {
    Log::Error(content.Error());
    return std::nullopt;
  }
  return std::move(content).Value();
}

}  // namespace hotstart
