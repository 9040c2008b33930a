/*
 * Signs assets and checks their signatures, with the signature kept as a small text. Sign and
 * Check both build the signed bytes with Message, so the two agree on the layout; a change there
 * invalidates existing signatures. Sign writes the text that Split takes apart for Check and
 * ReleaseOf. Only Check verifies anything, and it returns the release without comparing it with
 * another one.
 */
#include <hotstart/foundation/AssetSignature.h>

#include <algorithm>

#include <hotstart/core/Text.h>
#include <hotstart/engine/TextAsset.h>
#include <hotstart/foundation/Base64.h>
#include <hotstart/foundation/NumberText.h>

namespace hotstart {
namespace {

constexpr std::string_view kReleaseLine = "release ";

// `value` in `bytes` bytes, most significant first, at `at`; the position after them.
std::size_t PutBigEndian(Bytes& out, std::size_t at, std::uint64_t value, int bytes) {
  // Shifts run from the top byte down: 258 in 4 bytes is written as 0, 0, 1, 2. `out` must already
  // be large enough.
  for (int i = bytes - 1; i >= 0; --i) out[at++] = static_cast<std::uint8_t>(value >> (8 * i));
  return at;
}

struct SignatureText {
  std::uint64_t release = 0;
  // A view into the text given to Split, valid only as long as that text.
  std::string_view base64;
};

// "release <N>\n<Base64>" with an optional last line feed; nothing for any other text.
std::optional<SignatureText> Split(std::string_view text) {
  if (!text.starts_with(kReleaseLine)) return std::nullopt;
  text.remove_prefix(kReleaseLine.size());
  const std::size_t end = text.find('\n');
  if (end == std::string_view::npos) return std::nullopt;
  auto release = AssetSignature::ParseRelease(text.substr(0, end));
  if (!release) return std::nullopt;
  std::string_view base64 = text.substr(end + 1);
  // Drops one line feed at most; Base64::Decode skips any other white space.
  if (base64.ends_with('\n')) base64.remove_suffix(1);
  return SignatureText{*release, base64};
}

}  // namespace

Bytes AssetSignature::Message(std::string_view name, std::uint64_t release, std::span<const std::uint8_t> bytes) {
  // Sized in full up front because the steps below write by position: the name "a" with 3 asset
  // bytes takes 23 + 1 + 4 + 1 + 8 + 8 + 3 = 48.
  Bytes message(kContext.size() + 1 + 4 + name.size() + 8 + 8 + bytes.size());
  std::size_t at = std::copy(kContext.begin(), kContext.end(), message.begin()) - message.begin();
  message[at++] = 0;
  // The lengths keep the fields apart, so bytes cannot move between name and content and still
  // give the same message.
  at = PutBigEndian(message, at, name.size(), 4);
  at = std::copy(name.begin(), name.end(), message.begin() + static_cast<std::ptrdiff_t>(at)) - message.begin();
  at = PutBigEndian(message, at, release, 8);
  at = PutBigEndian(message, at, bytes.size(), 8);
  std::copy(bytes.begin(), bytes.end(), message.begin() + static_cast<std::ptrdiff_t>(at));
  return message;
}

std::optional<std::uint64_t> AssetSignature::ParseRelease(std::string_view text) {
  if (text.empty() || text[0] < '0' || text[0] > '9') return std::nullopt;  // no sign
  auto release = ParsePlainInteger<std::uint64_t>(text);
  if (!release || *release == 0) return std::nullopt;
  return release;
}

std::string AssetSignature::Sign(const Ed25519PrivateKey& key, std::string_view name, std::uint64_t release,
                                 std::span<const std::uint8_t> bytes) {
  // The message has 4 bytes for the name's length, so a longer name is refused rather than cut.
  if (release == 0 || name.size() > UINT32_MAX) return {};
  const Bytes signature = key.Sign(Message(name, release, bytes));
  if (signature.empty()) return {};
  std::string text(kReleaseLine);
  text.append(std::to_string(release)).append("\n").append(Base64::Encode(signature)).append("\n");
  return text;
}

// The Base64 part is not decoded, so a damaged signature still yields its release.
std::optional<std::uint64_t> AssetSignature::ReleaseOf(std::string_view signatureText) {
  auto split = Split(signatureText);
  if (!split) return std::nullopt;
  return split->release;
}

Result<std::uint64_t> AssetSignature::Check(const Ed25519PublicKey* key, std::string_view name,
                                            std::span<const std::uint8_t> bytes, const TextAsset* signature) {
  std::string quoted;  // appended: GCC 12 warns falsely on "'" + std::string at -O3
  // The printable form is for the messages only; the signature covers the name as given.
  quoted.append("'").append(text::Printable(name)).append("'");
  using R = Result<std::uint64_t>;
  if (!key) return R::Failure("no trusted public key to check " + quoted + " against");
  if (!signature) return R::Failure(quoted + " has no signature in its bundle");
  const std::string_view content = signature->Text();
  auto split = Split(content);
  auto raw = split ? Base64::Decode(split->base64) : std::nullopt;
  if (!raw || raw->size() != Ed25519PublicKey::kSignatureBytes)
    return R::Failure("the signature of " + quoted +
                      " is not a release line and the Base64 text of an Ed25519 signature");
  // The release read from the text goes into the message, so editing that number alone makes the
  // check fail.
  if (name.size() > UINT32_MAX || !key->Verify(Message(name, split->release, bytes), *raw))
    return R::Failure("the signature of " + quoted + " does not match the trusted public key");
  return split->release;
}

}  // namespace hotstart
