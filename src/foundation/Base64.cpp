/*
 * Converts bytes to Base64 and back, 6 bits per character; kAlphabet and Sextet must stay inverse
 * to each other.
 */
#include <hotstart/foundation/Base64.h>

namespace hotstart {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int Sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::string Base64::Encode(std::span<const std::uint8_t> data) {
  std::string out;
  // Four characters per started group of three bytes: 4 bytes give 8.
  out.reserve((data.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= data.size(); i += 3) {
    std::uint32_t v = (data[i] << 16) | (data[i + 1] << 8) | data[i + 2];
    for (int s = 18; s >= 0; s -= 6) out.push_back(kAlphabet[(v >> s) & 0x3F]);
  }
  std::size_t rest = data.size() - i;
  if (rest > 0) {
    // One or two bytes remain, placed as if zeros followed: the single byte 0x4D becomes "TQ==".
    std::uint32_t v = data[i] << 16;
    if (rest == 2) v |= data[i + 1] << 8;
    out.push_back(kAlphabet[(v >> 18) & 0x3F]);
    out.push_back(kAlphabet[(v >> 12) & 0x3F]);
    out.push_back(rest == 2 ? kAlphabet[(v >> 6) & 0x3F] : '=');
    out.push_back('=');
  }
  return out;
}

std::optional<Bytes> Base64::Decode(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (char c : text)
    if (!IsSpace(c)) clean.push_back(c);
  // Counted without white space; padding is required, so "TQ" is refused while "TQ==" decodes.
  if (clean.size() % 4 != 0) return std::nullopt;
  // At most two trailing "=" count as padding; one anywhere else fails in Sextet.
  std::size_t pad = 0;
  while (pad < 2 && pad < clean.size() && clean[clean.size() - 1 - pad] == '=') ++pad;
  Bytes out;
  out.reserve(clean.size() / 4 * 3);
  std::uint32_t acc = 0;
  int bits = 0;
  for (std::size_t i = 0; i < clean.size() - pad; ++i) {
    int v = Sextet(clean[i]);
    if (v < 0) return std::nullopt;
    // Old bits shift out of the top harmlessly, since fewer than 8 are still waiting.
    acc = (acc << 6) | static_cast<std::uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<std::uint8_t>((acc >> bits) & 0xFF));
    }
  }
  // Empty text gives empty bytes, not nullopt.
  return out;
}

}  // namespace hotstart
