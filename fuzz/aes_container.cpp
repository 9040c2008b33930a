// Any bytes as the content of an encrypted container, as ciphertext and as its Base64 text:
// decryption fails cleanly or gives plain bytes, never crashes; any bytes as plain content
// round-trip through a container. In memory only: the file routines around these are
// exercised by the unit tests, where writing a file per input costs nothing.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Base64.h>

namespace {

constexpr std::string_view kPhrase = "Pirla";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool quiet = [] {
    hotstart::Log::SetConsoleOutput(false);
    return true;
  }();
  (void)quiet;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  // What the container reader does with a file's content: the tag, then the ciphertext.
  if (hotstart::AES::IsContainer(bytes))
    (void)hotstart::AES::AESDecrypt(bytes.subspan(hotstart::AES::kTag.size()), kPhrase);
  (void)hotstart::AES::AESDecrypt(bytes, kPhrase);
  (void)hotstart::AES::AESDecrypt(text, kPhrase);
  auto decoded = hotstart::Base64::Decode(text);
  if (decoded && hotstart::Base64::Decode(hotstart::Base64::Encode(*decoded)) != decoded) std::abort();
  if (size == 0) return 0;

  // Plain content becomes 16 * (n / 16 + 1) bytes of ciphertext and reads back (the text form
  // is the Base64 of the same ciphertext, whose round trip is checked above).
  auto cipher = hotstart::AES::AESEncrypt(bytes, kPhrase);
  if (!cipher || cipher->size() != (size / 16 + 1) * 16) std::abort();
  auto plain = hotstart::AES::AESDecrypt(std::span<const std::uint8_t>(cipher.Value()), kPhrase);
  if (!plain || plain.Value() != hotstart::Bytes(data, data + size)) std::abort();
  return 0;
}
