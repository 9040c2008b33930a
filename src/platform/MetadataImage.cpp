/*
 * Serializes a metadata image to bytes and parses it back. Write appends the fields in format
 * order, and Read walks the same order through a Cursor that checks the remaining length before it
 * takes anything, so truncated input ends in a result with a reason. Both directions apply
 * ValidName, so a name that Write accepts also passes Read.
 */
#include <hotstart/platform/MetadataImage.h>

#include <algorithm>

#include <hotstart/core/Text.h>

namespace hotstart {
namespace {

class Cursor {
 public:
  explicit Cursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  [[nodiscard]] std::size_t Left() const { return bytes_.size() - at_; }
  // Compares with what is left instead of adding count to at_, so a huge length taken from the
  // input cannot wrap around. On failure neither the position nor `out` changes.
  bool Take(std::size_t count, std::span<const std::uint8_t>& out) {
    if (Left() < count) return false;
    out = bytes_.subspan(at_, count);
    at_ += count;
    return true;
  }
  template <class T>
  bool Number(T& out) {
    std::span<const std::uint8_t> raw;
    if (!Take(sizeof(T), raw)) return false;
    out = 0;
    // Byte i lands at bit 8 * i whatever the host's byte order: the bytes 01 02 read as a 16-bit
    // number give 0x0201, which is 513.
    for (std::size_t i = 0; i < sizeof(T); ++i) out = static_cast<T>(out | (T{raw[i]} << (8 * i)));
    return true;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

template <class T>
void PutNumber(Bytes& out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

}  // namespace

std::string_view MetadataResultName(MetadataResult result) {
  switch (result) {
    case MetadataResult::OK: return "OK";
    case MetadataResult::BAD_IMAGE_FORMAT: return "BAD_IMAGE_FORMAT";
    case MetadataResult::UNSUPPORTED_FORMAT_VERSION: return "UNSUPPORTED_FORMAT_VERSION";
    case MetadataResult::ALREADY_LOADED: return "ALREADY_LOADED";
  }
  return "UNKNOWN";
}

std::string_view MetadataModeName(MetadataMode mode) {
  switch (mode) {
    case MetadataMode::SuperSet: return "SuperSet";
  }
  return "UNKNOWN";
}

bool MetadataImage::ValidName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxNameBytes && !text::HasControl(name);
}

Bytes MetadataImage::Write() const {
  // An empty result is the failure signal. It cannot be mistaken for an image, since the smallest
  // one takes 19 bytes: 8 + 4 + 2 + 1 + 4. The size check also keeps the 32-bit cast of the
  // payload length from losing bits.
  if (!ValidName(name) || payload.size() > UINT32_MAX) return {};
  Bytes out(kMagic.begin(), kMagic.end());
  out.reserve(kMagic.size() + 4 + 2 + name.size() + 4 + payload.size());
  PutNumber(out, kFormatVersion);
  PutNumber(out, static_cast<std::uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
  PutNumber(out, static_cast<std::uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

MetadataRead MetadataImage::Read(std::span<const std::uint8_t> bytes) {
  MetadataRead out;
  auto bad = [&out](std::string why) {
    out.result = MetadataResult::BAD_IMAGE_FORMAT;
    out.why = std::move(why);
    return out;
  };
  Cursor cursor(bytes);
  std::span<const std::uint8_t> magic;
  if (!cursor.Take(kMagic.size(), magic) || !std::equal(magic.begin(), magic.end(), kMagic.begin()))
    return bad("no metadata image magic");
  std::uint32_t version = 0;
  if (!cursor.Number(version)) return bad("cut short in the format version");
  // Decided before any later field is read, because those are parsed by the layout of this one
  // version.
  if (version != kFormatVersion) {
    out.result = MetadataResult::UNSUPPORTED_FORMAT_VERSION;
    out.why = "format version " + std::to_string(version) + ", this runtime reads " + std::to_string(kFormatVersion);
    return out;
  }
  std::uint16_t nameLength = 0;
  std::span<const std::uint8_t> name;
  if (!cursor.Number(nameLength) || !cursor.Take(nameLength, name)) return bad("cut short in the image name");
  std::string nameText(name.begin(), name.end());
  if (!ValidName(nameText)) return bad("the image name is empty, too long or holds control characters");
  std::uint32_t payloadLength = 0;
  std::span<const std::uint8_t> payload;
  if (!cursor.Number(payloadLength)) return bad("cut short in the payload length");
  if (!cursor.Take(payloadLength, payload)) return bad("the payload is shorter than its length says");
  if (cursor.Left() != 0) return bad(std::to_string(cursor.Left()) + " bytes after the payload");
  out.result = MetadataResult::OK;
  // The image is filled only after the last check, so a failed read hands back an empty one.
  out.image.name = std::move(nameText);
  out.image.payload.assign(payload.begin(), payload.end());
  return out;
}

}  // namespace hotstart
