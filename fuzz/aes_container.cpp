// Any bytes as ciphertext (never crash, never succeed on garbage padding silently wrong),
// and any bytes as plain text (must round-trip).
#include <cstdint>
#include <cstdlib>

#include "foundation/AES.h"
#include "foundation/Base64.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)hotstart::AES::AESDecrypt(bytes, "Pirla");
  (void)hotstart::AES::AESDecrypt(std::string_view(reinterpret_cast<const char*>(data), size), "Pirla");
  auto decoded = hotstart::Base64::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (decoded && hotstart::Base64::Decode(hotstart::Base64::Encode(*decoded)) != decoded) std::abort();
  if (size == 0) return 0;
  auto cipher = hotstart::AES::AESEncrypt(bytes, "Pirla");
  if (!cipher || cipher->size() != (size / 16 + 1) * 16) std::abort();
  auto plain = hotstart::AES::AESDecrypt(std::span<const std::uint8_t>(cipher.Value()), "Pirla");
  if (!plain || plain.Value() != hotstart::Bytes(data, data + size)) std::abort();
  return 0;
}
