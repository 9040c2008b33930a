/*
 * Assembles the XML by hand from plain structures, which lets a test leave out attributes or give
 * values that contradict the content.
 */
#include "support/ServerDocument.h"

#include "support/HotPatchScene.h"

namespace hotstart::test {
namespace {

// An empty string still yields an attribute, as in Name="", while nullopt yields nothing. Values
// go in unescaped.
std::string Attribute(const char* name, const std::optional<std::string>& value) {
  return value ? std::string(" ") + name + "=\"" + *value + "\"" : std::string();
}

}  // namespace

// The hash is taken once, here; changing content later leaves md5 as it was.
PatchFile::PatchFile(const std::string& fileName, const std::string& body, float sizeKb, const std::string& tags)
    : name(fileName), url("files/" + fileName), platform(tags), md5(Md5Text(body)), size(sizeKb), content(body) {}

std::string ServerDocument(const std::vector<GameVersionEntry>& versions) {
  std::string xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ServerInfo>\n";
  for (const auto& v : versions) {
    xml += "  <GameVersion Version=\"" + v.version + "\">\n";
    for (const auto& p : v.patches) {
      xml += "    <Patches Version=\"" + std::to_string(p.version) + "\" Des=\"test\">\n";
      // std::to_string writes six decimals, so a size of 1 appears as "1.000000".
      for (const auto& f : p.files)
        xml += "      <Files" + Attribute("Name", f.name) + Attribute("Url", f.url) +
               Attribute("Platform", f.platform) + Attribute("MD5", f.md5) + " Size=\"" + std::to_string(f.size) +
               "\"/>\n";
      xml += "    </Patches>\n";
    }
    xml += "  </GameVersion>\n";
  }
  return xml + "</ServerInfo>\n";
}

}  // namespace hotstart::test
