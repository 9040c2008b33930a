#pragma once
// AES-256-CBC with PKCS #7 padding under a key derived from a pass phrase, and the
// encrypted file container: the 10-byte tag "AESEncrypt" followed by the ciphertext of the
// whole plain file. The vector and salt come from CryptoSettings, decoded on every call;
// the key is derived anew on every call and wiped afterwards.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>

namespace hotstart {

class AES {
 public:
  AES() = default;

  static constexpr std::string_view kTag = "AESEncrypt";

  // Byte arrays. Empty input fails with "明文不得为空" / "密文不得为空", then an empty
  // pass phrase with "密钥不得为空"; a cipher failure (bad length, bad padding, wrong
  // phrase) fails with the cipher's text. Nothing is logged here.
  [[nodiscard]] static Result<Bytes> AESEncrypt(std::span<const std::uint8_t> EncryptByte, std::string_view EncryptKey);
  [[nodiscard]] static Result<Bytes> AESDecrypt(std::span<const std::uint8_t> DecryptByte, std::string_view DecryptKey);
  // Texts: the text's bytes are encrypted and the ciphertext given as Base64; the exact inverse.
  [[nodiscard]] static Result<std::string> AESEncrypt(std::string_view EncryptString, std::string_view EncryptKey);
  [[nodiscard]] static Result<std::string> AESDecrypt(std::string_view DecryptString, std::string_view DecryptKey);

  // Turns a plain file into a container in place; a container stays as it is. No file:
  // false, nothing logged. Errors are logged at error level and leave the file unchanged.
  // True when the file is a container afterwards.
  static bool AESFileEncrypt(const std::string& path, std::string_view EncrptyKey);
  // Turns a container back into its plain file in place; any other file stays as it is.
  // True when the file was decrypted. Logging as AESFileEncrypt.
  static bool AESFileDecrypt(const std::string& path, std::string_view EncrptyKey);
  // The plain content of a container; the file is not changed. Nullopt for no file
  // (nothing logged), for an untagged file (information line "解密文件失败") and for any
  // error (its text at error level).
  [[nodiscard]] static std::optional<Bytes> AESFileByteDecrypt(const std::string& path, std::string_view EncrptyKey);
  // The same, logging nothing: the plain content, or why there is none (no file, an untagged
  // file, a read or decrypt error), for a caller that reports it in its own words.
  [[nodiscard]] static Result<Bytes> ContainerContent(const std::string& path, std::string_view EncrptyKey);
  // The whole file as it is; nullopt for no file (nothing logged) or an error (logged).
  [[nodiscard]] static std::optional<Bytes> AESFileByte(const std::string& path);

  // True when `content` begins with the tag (shorter content never does).
  [[nodiscard]] static bool IsContainer(std::span<const std::uint8_t> content);
};

}  // namespace hotstart
