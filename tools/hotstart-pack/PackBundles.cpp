// Commands on asset bundles: writing a bundle from files, and listing a bundle's assets and
// the bundle configuration it carries.
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/AssetBundle.h>
#include <hotstart/platform/AssetBundleWriter.h>
#include <hotstart/platform/Ed25519.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "PackCommand.h"
#include "PackRecording.h"

namespace hotstart::pack {
namespace {

namespace fs = std::filesystem;

constexpr const char* kBundleUsage = "bundle [--encrypt] [--sign <private key file>] <output> <file>...";
constexpr std::string_view kConfigName = "assetbundleconfig";

int Misuse(const char* usage) {
  std::fprintf(stderr, "usage: hotstart-pack %s\n", usage);
  return 2;
}

bool IsTextExtension(const std::string& ext) {
  static const std::set<std::string> kText = {".txt", ".bytes", ".json", ".xml", ".csv",
                                              ".lua", ".yaml",  ".yml",  ".md"};
  return kText.contains(ext);
}

// Width and height from a PNG file's header chunk.
std::optional<std::array<std::uint32_t, 2>> PngSize(const Bytes& png) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (png.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), png.begin())) return std::nullopt;
  if (std::string(png.begin() + 12, png.begin() + 16) != "IHDR") return std::nullopt;
  auto be = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
           std::uint32_t{png[at + 3]};
  };
  return std::array<std::uint32_t, 2>{be(16), be(20)};
}

// Adds one file, typed by its extension, counting the templates whose recording it made, and
// with `signer` the signature of a text or bytes asset beside it; false (reported) when it
// cannot.
bool AddFile(AssetBundleWriter& writer, const std::string& file, int& recorded, const Ed25519PrivateKey* signer) {
  auto content = FileTool::ReadFile(file);
  if (!content) {
    Fail("cannot read '" + file + "': " + content.Error());
    return false;
  }
  const fs::path path(file);
  const std::string name = path.filename().string();
  const std::string ext = path.extension().string();
  if (ext == ".prefab") {
    auto tree = nlohmann::json::parse(content->begin(), content->end(), nullptr, false);
    if (tree.is_discarded()) {
      Fail("cannot read template '" + file + "': not JSON");
      return false;
    }
    auto prepared = RecordTemplate(tree);
    if (!prepared) {
      Fail("cannot record template '" + file + "': " + prepared.Error());
      return false;
    }
    if (prepared->recorded) ++recorded;
    return writer.AddTemplate(name, prepared->tree);
  }
  if (ext == ".png") {
    auto size = PngSize(content.Value());
    if (!size) {
      Fail("cannot read sprite '" + file + "': not a PNG image");
      return false;
    }
    return writer.AddSprite(name, (*size)[0], (*size)[1]);
  }
  const bool added =
      IsTextExtension(ext) ? writer.AddText(name, content.Value()) : writer.AddBytes(name, content.Value());
  if (!added || !signer) return added;
  const std::string signature = AssetSignature::Sign(*signer, content.Value());
  if (signature.empty()) {
    Fail("cannot sign '" + file + "'");
    return false;
  }
  return writer.AddText(AssetSignature::NameFor(name), std::string_view(signature));
}

int WriteBundle(const std::vector<std::string>& args) {
  std::vector<std::string> rest = args;
  bool encrypt = false;
  std::optional<std::string> keyFile;
  while (!rest.empty() && rest.front().starts_with("--")) {
    if (rest.front() == "--encrypt") {
      encrypt = true;
      rest.erase(rest.begin());
    } else if (rest.front() == "--sign" && rest.size() >= 2) {
      keyFile = rest[1];
      rest.erase(rest.begin(), rest.begin() + 2);
    } else {
      return Misuse(kBundleUsage);
    }
  }
  if (rest.size() < 2) return Misuse(kBundleUsage);
  std::optional<Ed25519PrivateKey> signer;
  if (keyFile && !(signer = ReadSigningKey(*keyFile))) return Fail("no bundle written to '" + rest[0] + "'");
  AssetBundleWriter writer;
  int recorded = 0;
  for (std::size_t i = 1; i < rest.size(); ++i)
    if (!AddFile(writer, rest[i], recorded, signer ? &*signer : nullptr))
      return Fail("no bundle written to '" + rest[0] + "'");
  Bytes bytes = writer.Finish();
  if (encrypt) {
    auto cipher = AES::AESEncrypt(bytes, CryptoSettings::BundlePassPhrase());
    if (!cipher) return Fail("cannot encrypt '" + rest[0] + "': " + cipher.Error());
    bytes.assign(AES::kTag.begin(), AES::kTag.end());
    bytes.insert(bytes.end(), cipher->begin(), cipher->end());
  }
  if (auto saved = FileTool::ReplaceFile(rest[0], bytes); !saved)
    return Fail("cannot write '" + rest[0] + "': " + saved.Error());
  std::string notes = recorded > 0 ? ", " + std::to_string(recorded) + " templates recorded" : "";
  if (signer) notes += ", signed";
  if (encrypt) notes += ", encrypted";
  std::printf("%s: %zu assets%s\n", rest[0].c_str(), writer.Count(), notes.c_str());
  return 0;
}

// The bundle bytes in `file`, decrypted first when it is a container.
Result<Bytes> ReadPlain(const std::string& file) {
  auto content = FileTool::ReadFile(file);
  if (!content) return Result<Bytes>::Failure(content.Error());
  Bytes plain = std::move(content.Value());
  if (AES::IsContainer(plain)) {
    auto decrypted = AES::AESDecrypt(std::span(plain).subspan(AES::kTag.size()), CryptoSettings::BundlePassPhrase());
    if (!decrypted) return Result<Bytes>::Failure("cannot decrypt: " + decrypted.Error());
    plain = std::move(decrypted.Value());
  }
  return plain;
}

// " (<recording>)" for a template that carries a recording, else "".
std::string RecordingNote(const AssetEntry& entry, std::span<const std::uint8_t> bundle) {
  if (entry.type != AssetType::Template) return {};
  const auto payload = bundle.subspan(entry.offset, entry.length);
  auto tree = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
  if (tree.is_discarded()) return {};
  auto description = DescribeRecording(tree);
  return description ? "\t" + *description : std::string();
}

void PrintConfig(const TextAsset& text) {
  auto config = ReadAssetBundleConfig(text.GetBytes());
  if (!config) {
    std::printf("configuration: unreadable (%s)\n", config.Error().c_str());
    return;
  }
  std::printf("configuration: %zu entries\n", config->ABList.size());
  for (const ABBase& e : config->ABList) {
    std::string deps;
    for (const auto& d : e.ABDependce) deps += (deps.empty() ? "" : ",") + d;
    std::printf("  %u\t%s\t%s\t%s\t%s\n", e.Crc, e.Path.c_str(), e.ABName.c_str(), e.AssetName.c_str(), deps.c_str());
  }
}

int Inspect(const std::vector<std::string>& args) {
  if (args.empty()) return Misuse("inspect-bundle <bundle>...");
  int rc = 0;
  for (const auto& file : args) {
    auto plain = ReadPlain(file);
    auto bundle = plain ? AssetBundle::TryLoadFromMemory(plain.Value(), fs::path(file).filename().string())
                        : Result<std::shared_ptr<AssetBundle>>::Failure(plain.Error());
    if (!bundle) {
      rc = Fail("cannot read bundle '" + file + "': " + bundle.Error());
      continue;
    }
    std::printf("%s: %zu assets\n", file.c_str(), bundle.Value()->Entries().size());
    for (const auto& e : bundle.Value()->Entries())
      std::printf("  %s\t%s\t%u bytes%s\n", e.name.c_str(), std::string(AssetBundleFormat::TypeName(e.type)).c_str(),
                  e.length, RecordingNote(e, plain.Value()).c_str());
    if (auto text = bundle.Value()->LoadAsset<TextAsset>(kConfigName)) PrintConfig(*text);
    bundle.Value()->Unload(true);
  }
  return rc;
}

constexpr PackCommand kCommands[] = {
    {"bundle", "[--encrypt] [--sign <private key file>] <output> <file>...",
     "write a bundle of the files (.prefab: template JSON, recorded when it carries a recorded-state component, "
     ".png: sprite, .txt/.bytes/.json/...: text, others: bytes); --encrypt wraps it in the container; --sign "
     "stores beside each text and bytes asset <name> its signature as the text asset <name>.sig",
     &WriteBundle},
    // Also what `inspect` does with a file that is no document or graph of its own kinds.
    {"inspect-bundle", "<bundle>...",
     "list a bundle's assets (decrypting a container) with the recorded point count of each recorded template, and "
     "the configuration it carries",
     &Inspect},
};

}  // namespace

std::optional<Ed25519PrivateKey> ReadSigningKey(const std::string& file) {
  auto content = FileTool::ReadFile(file);
  if (!content) {
    Fail("cannot read the signing key: " + content.Error());
    return std::nullopt;
  }
  std::string pem(content->begin(), content->end());
  OPENSSL_cleanse(content->data(), content->size());
  auto key = Ed25519PrivateKey::FromPem(pem);
  SecureClear(pem);
  if (!key) {
    Fail("'" + file + "': " + key.Error());
    return std::nullopt;
  }
  return std::move(key.Value());
}

std::span<const PackCommand> BundleCommands() { return kCommands; }

}  // namespace hotstart::pack
