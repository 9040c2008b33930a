// Commands on the foundation formats: asset keys, MD5 texts, the encrypted container, the
// packed MD5 list and the server information document.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>

#include "PackCommand.h"
#include "foundation/AES.h"
#include "foundation/BinarySerializeOpt.h"
#include "foundation/Crc32.h"
#include "foundation/CryptoSettings.h"
#include "foundation/FileTool.h"
#include "foundation/MD5Manager.h"
#include "hotpatch/ABMD5.h"
#include "hotpatch/ServerInfo.h"

namespace hotstart::pack {
namespace {

namespace fs = std::filesystem;

int Misuse(const char* usage) {
  std::fprintf(stderr, "usage: hotstart-pack %s\n", usage);
  return 2;
}

int Crc(const std::vector<std::string>& args) {
  if (args.empty()) return Misuse("crc <text>...");
  for (const auto& text : args) std::printf("%u\t%s\n", Crc32::GetCrc32(text), text.c_str());
  return 0;
}

int Md5(const std::vector<std::string>& args) {
  if (args.empty()) return Misuse("md5 <file>...");
  int rc = 0;
  for (const auto& file : args) {
    auto md5 = MD5Manager::Instance().BuildFileMd5(file);
    if (!md5) {
      rc = 1;
      continue;
    }
    std::printf("%s  %s\n", md5->c_str(), file.c_str());
  }
  return rc;
}

int Crypt(const std::vector<std::string>& args, bool encrypt) {
  if (args.empty()) return Misuse(encrypt ? "encrypt <file>..." : "decrypt <file>...");
  std::string phrase = CryptoSettings::BundlePassPhrase();
  int rc = 0;
  for (const auto& file : args) {
    if (!fs::is_regular_file(file)) {
      rc = Fail("no file '" + file + "'");
      continue;
    }
    auto content = AES::AESFileByte(file);
    bool isContainer = content && AES::IsContainer(*content);
    if (encrypt == isContainer) {
      std::fprintf(stderr, "hotstart-pack: '%s' is %s; left as it is\n", file.c_str(),
                   isContainer ? "already a container" : "not a container");
      continue;
    }
    bool ok = encrypt ? AES::AESFileEncrypt(file, phrase) : AES::AESFileDecrypt(file, phrase);
    if (!ok) rc = Fail("cannot " + std::string(encrypt ? "encrypt" : "decrypt") + " '" + file + "'");
  }
  SecureClear(phrase);
  return rc;
}
int Encrypt(const std::vector<std::string>& args) { return Crypt(args, true); }
int Decrypt(const std::vector<std::string>& args) { return Crypt(args, false); }

// Every file of the packed bundle folder and of its scene sub-folder, by file name.
int Abmd5(const std::vector<std::string>& args) {
  if (args.size() != 2) return Misuse("abmd5 <bundle folder> <output file>");
  const fs::path folder = args[0];
  if (!fs::is_directory(folder)) return Fail("no folder '" + folder.string() + "'");
  std::vector<fs::path> files;
  for (const auto& dir : {folder, folder / "AbScene"}) {
    if (!fs::is_directory(dir)) continue;
    for (const auto& entry : fs::directory_iterator(dir))
      if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  ABMD5 list;
  std::set<std::string> names;
  for (const auto& file : files) {
    auto name = file.filename().string();
    if (!names.insert(name).second) return Fail("two bundles named '" + name + "' in '" + folder.string() + "'");
    auto md5 = MD5Manager::Instance().BuildFileMd5(file.string());
    if (!md5) return Fail("cannot read bundle '" + name + "' at " + file.string());
    list.ABMD5List.push_back({name, *md5, static_cast<float>(static_cast<double>(fs::file_size(file)) / 1024.0)});
  }
  auto bytes = WriteABMD5(list);
  if (!bytes) return Fail("cannot write the packed MD5 list: " + bytes.Error());
  if (auto error = FileTool::ReplaceFile(args[1], bytes.Value()); !error.empty()) return Fail(error);
  std::printf("%zu bundles listed in %s\n", list.ABMD5List.size(), args[1].c_str());
  return 0;
}

int Abmd5Xml(const std::vector<std::string>& args) {
  if (args.size() != 1) return Misuse("abmd5-xml <packed MD5 list>");
  auto bytes = FileTool::ReadFile(args[0]);
  if (!bytes) return Fail(bytes.Error());
  auto list = ReadABMD5(bytes.Value());
  if (!list) return Fail("cannot read '" + args[0] + "': " + list.Error());
  auto text = BinarySerializeOpt::XmlToText(list.Value());
  std::fwrite(text.data(), 1, text.size(), stdout);
  return 0;
}

bool IsMd5Text(const std::string& s) {
  return s.size() == 32 && std::all_of(s.begin(), s.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// The rules the hot update relies on: unique names per patch set, the last Url segment
// equal to Name, MD5 texts in lower-case hexadecimal.
int ServerInfoCheck(const std::vector<std::string>& args) {
  if (args.size() != 1) return Misuse("serverinfo-check <ServerInfo.xml>");
  auto bytes = FileTool::ReadFile(args[0]);
  if (!bytes) return Fail(bytes.Error());
  auto info = BinarySerializeOpt::XmlFromText<ServerInfo>(ToText(bytes.Value()));
  if (!info) return Fail("cannot read '" + args[0] + "': " + info.Error());
  int problems = 0;
  auto problem = [&](const std::string& text) {
    ++problems;
    std::fprintf(stderr, "hotstart-pack: %s\n", text.c_str());
  };
  for (const auto& version : info->GameVersion) {
    for (const auto& patches : version.Patches) {
      std::set<std::string> names;
      auto where = "game version '" + version.Version + "' patch set " + std::to_string(patches.Version) + ": ";
      for (const auto& file : patches.Files) {
        if (!names.insert(file.Name).second) problem(where + "file '" + file.Name + "' listed twice");
        auto slash = file.Url.find_last_of('/');
        if (file.Url.substr(slash == std::string::npos ? 0 : slash + 1) != file.Name)
          problem(where + "file '" + file.Name + "' has Url '" + file.Url + "' whose last segment differs");
        if (!IsMd5Text(file.MD5)) problem(where + "file '" + file.Name + "' has MD5 '" + file.MD5 + "', not 32 lower-case hex digits");
      }
    }
    std::printf("game version '%s': %zu patch sets, current %d with %zu files\n", version.Version.c_str(),
                version.Patches.size(), version.Patches.empty() ? 0 : version.Patches.back().Version,
                version.Patches.empty() ? 0 : version.Patches.back().Files.size());
  }
  return problems == 0 ? 0 : 1;
}

constexpr PackCommand kCommands[] = {
    {"crc", "<text>...", "print the asset key of each text", &Crc},
    {"md5", "<file>...", "print the MD5 text of each file", &Md5},
    {"encrypt", "<file>...", "turn each file into an encrypted container in place", &Encrypt},
    {"decrypt", "<file>...", "turn each container back into its plain file in place", &Decrypt},
    {"abmd5", "<bundle folder> <output file>", "write the packed MD5 list of the folder and its AbScene/", &Abmd5},
    {"abmd5-xml", "<packed MD5 list>", "print a packed MD5 list as XML", &Abmd5Xml},
    {"serverinfo-check", "<ServerInfo.xml>", "read a server information document and check its files", &ServerInfoCheck},
};

}  // namespace

std::span<const PackCommand> FormatCommands() { return kCommands; }

}  // namespace hotstart::pack
