/*
 * Builds patch entries from in-memory content and serialises them into a server document, so the
 * listed hash and size match the bytes a test serves.
 */
#include "support/PatchDocument.h"

#include <cstdint>
#include <span>

#include <hotstart/core/Md5.h>
#include <hotstart/foundation/BinarySerializeOpt.h>

namespace hotstart::test {

std::string Md5Text(std::string_view content) {
  return Md5::Of(std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size()));
}

// The size is in units of 1024 bytes: content of 1536 bytes gives 1.5.
Patch PatchOf(const std::string& name, const std::string& content, const std::string& url,
              const std::string& platform) {
  return Patch{name, url, platform, Md5Text(content), static_cast<float>(static_cast<double>(content.size()) / 1024.0)};
}

std::string ServerInfoXml(const std::string& gameVersion, int patchSet, const std::vector<Patch>& files) {
  Patches patches;
  patches.Version = patchSet;
  patches.Des = "test patch";
  patches.Files = files;
  VersionInfo version;
  version.Version = gameVersion;
  version.Patches.push_back(std::move(patches));
  ServerInfo info;
  info.GameVersion.push_back(std::move(version));
  return BinarySerializeOpt::XmlToText(info);
}

// Steps a xorshift generator from a start that depends on the seed alone and keeps the top byte of
// each state. With one seed, a shorter result is therefore a prefix of a longer one.
std::string FileContent(std::size_t size, unsigned seed) {
  std::string out(size, '\0');
  std::uint64_t x = 0x9E3779B97F4A7C15ull ^ (static_cast<std::uint64_t>(seed) * 0xBF58476D1CE4E5B9ull);
  for (std::size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    out[i] = static_cast<char>(x >> 56);
  }
  return out;
}

}  // namespace hotstart::test
