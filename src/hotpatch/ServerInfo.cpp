#include "hotpatch/ServerInfo.h"

#include <pugixml.hpp>

#include "foundation/XmlValues.h"

namespace hotstart {
namespace {

std::string Where(const pugi::xml_node& node, std::size_t index) {
  return std::string(node.name()) + " element " + std::to_string(index + 1);
}

std::string BadNumber(const pugi::xml_node& node, std::size_t index, const char* attribute) {
  return Where(node, index) + ": " + attribute + " '" + node.attribute(attribute).value() + "' is not a number";
}

}  // namespace

void XmlMapping<ServerInfo>::Write(pugi::xml_node root, const ServerInfo& info) {
  for (const auto& version : info.GameVersion) {
    auto v = root.append_child("GameVersion");
    v.append_attribute("Version") = version.Version.c_str();
    for (const auto& patches : version.Patches) {
      auto p = v.append_child("Patches");
      p.append_attribute("Version") = patches.Version;
      p.append_attribute("Des") = patches.Des.c_str();
      for (const auto& file : patches.Files) {
        auto f = p.append_child("Files");
        f.append_attribute("Name") = file.Name.c_str();
        f.append_attribute("Url") = file.Url.c_str();
        f.append_attribute("Platform") = file.Platform.c_str();
        f.append_attribute("MD5") = file.MD5.c_str();
        f.append_attribute("Size") = XmlValues::FormatSingle(file.Size).c_str();
      }
    }
  }
}

Result<ServerInfo> XmlMapping<ServerInfo>::Read(const pugi::xml_node& root) {
  using R = Result<ServerInfo>;
  ServerInfo info;
  for (auto v : root.children("GameVersion")) {
    VersionInfo version;
    (void)XmlValues::ReadAttribute(v, "Version", version.Version);
    for (auto p : v.children("Patches")) {
      Patches patches;
      if (!XmlValues::ReadAttribute(p, "Version", patches.Version))
        return R::Failure(BadNumber(p, version.Patches.size(), "Version") + " (game version '" + version.Version + "')");
      (void)XmlValues::ReadAttribute(p, "Des", patches.Des);
      for (auto f : p.children("Files")) {
        Patch file;
        (void)XmlValues::ReadAttribute(f, "Name", file.Name);
        (void)XmlValues::ReadAttribute(f, "Url", file.Url);
        (void)XmlValues::ReadAttribute(f, "Platform", file.Platform);
        (void)XmlValues::ReadAttribute(f, "MD5", file.MD5);
        if (!XmlValues::ReadAttribute(f, "Size", file.Size))
          return R::Failure(BadNumber(f, patches.Files.size(), "Size") + " (file '" + file.Name + "')");
        patches.Files.push_back(std::move(file));
      }
      version.Patches.push_back(std::move(patches));
    }
    info.GameVersion.push_back(std::move(version));
  }
  return info;
}

}  // namespace hotstart
