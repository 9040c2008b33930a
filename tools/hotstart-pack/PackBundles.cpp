// Commands on asset bundles: writing a bundle from files, and listing a bundle's assets and
// the bundle configuration it carries.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>

#include <nlohmann/json.hpp>
#include <openssl/crypto.h>

#include <hotstart/engine/AssetBundle.h>
#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/ObjectData.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/Ed25519.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "PackCommand.h"
#include "PackRecording.h"

namespace hotstart::pack {
namespace {

namespace fs = std::filesystem;

// The name of the text asset that holds the configuration inside its bundle; listing and
// ConfigGraph both look it up by this name.
constexpr std::string_view kConfigName = "assetbundleconfig";

// Expects the extension with its dot and compares it exactly, so ".txt" is text while ".TXT" is
// packed as bytes.
bool IsTextExtension(const std::string& ext) {
  static const std::set<std::string> kText = {".txt", ".bytes", ".json", ".xml", ".csv",
                                              ".lua", ".yaml",  ".yml",  ".md"};
  return kText.contains(ext);
}

// Width and height from a PNG file's header chunk.
std::optional<std::array<std::uint32_t, 2>> PngSize(const Bytes& png) {
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), the width (4)
  // and the height (4). Checking the size first keeps every read below within the file.
  if (png.size() < 24 || !std::equal(kSignature.begin(), kSignature.end(), png.begin())) return std::nullopt;
  if (std::string(png.begin() + 12, png.begin() + 16) != "IHDR") return std::nullopt;
  // PNG numbers are stored with the highest byte first: 00 00 01 00 gives 256. Each byte is
  // widened to 32 unsigned bits before the shift, as a byte of 128 or more shifted by 24 would not
  // fit a signed int.
  auto be = [&](std::size_t at) {
    return (std::uint32_t{png[at]} << 24) | (std::uint32_t{png[at + 1]} << 16) | (std::uint32_t{png[at + 2]} << 8) |
           std::uint32_t{png[at + 3]};
  };
  return std::array<std::uint32_t, 2>{be(16), be(20)};
}

// The levels of objects below the root of a template's tree ("children" of "children"...).
// Called on JSON of bounded depth only (JsonDepthFault), so the recursion is bounded too.
int ObjectLevels(const nlohmann::json& node) {
  // A root without children gives 0, one with a child gives 1, and one with a grandchild gives 2.
  // Children that are not objects add no level.
  int deepest = 0;
  if (!node.is_object()) return 0;
  if (auto children = node.find("children"); children != node.end() && children->is_array())
    for (const auto& child : *children)
      if (child.is_object()) deepest = std::max(deepest, 1 + ObjectLevels(child));
  return deepest;
}

// Handed on as a pointer, where null means that nothing is signed; one release number applies to
// every signature in the bundle.
struct Signer {
  Ed25519PrivateKey key;
  std::uint64_t release = 0;
};

// Adds one file, typed by its extension, counting the templates whose recording it made, and
// with `signer` the signature of a text or bytes asset beside it; false (reported) when it
// cannot. The signature is made for the name the start-up loads the asset by, the name the
// bundle configuration gives it: the file name without its last extension
// ("GameCode.dll.bytes" is "GameCode.dll").
bool AddFile(AssetBundleWriter& writer, const std::string& file, int& recorded, const Signer* signer) {
  auto content = FileTool::ReadFile(file);
  if (!content) {
    Fail("cannot read '" + file + "': " + content.Error());
    return false;
  }
  const fs::path path(file);
  const std::string name = path.filename().string();
  const std::string ext = path.extension().string();
  if (ext == ".prefab") {
    // The nesting is checked on the raw bytes before parsing, because ObjectLevels goes down the
    // parsed tree by recursion and relies on this limit.
    if (auto deep = JsonDepthFault(content.Value()); !deep.empty()) {
      Fail("cannot read template '" + file + "': " + deep);
      return false;
    }
    // With exceptions switched off, a parse error comes back as a discarded value, so bad input is
    // reported like the other failures.
    auto tree = nlohmann::json::parse(content->begin(), content->end(), nullptr, false);
    if (tree.is_discarded()) {
      Fail("cannot read template '" + file + "': not JSON");
      return false;
    }
    // A separate limit from the JSON one above: this counts only levels of objects, and a template
    // beyond it is refused here, while the bundle is being made.
    if (ObjectLevels(tree) > ObjectData::kMaxDepth) {
      Fail("cannot read template '" + file + "': objects nested more than " + std::to_string(ObjectData::kMaxDepth) +
           " levels below the root, deeper than the game builds");
      return false;
    }
    auto prepared = RecordTemplate(tree);
    if (!prepared) {
      Fail("cannot record template '" + file + "': " + prepared.Error());
      return false;
    }
    if (prepared->recorded) ++recorded;
    // Templates and sprites return before the signing step, so a signer has no effect on them.
    return writer.AddTemplate(name, prepared->tree);
  }
  if (ext == ".png") {
    auto size = PngSize(content.Value());
    if (!size) {
      Fail("cannot read sprite '" + file + "': not a PNG image");
      return false;
    }
    // Only the name and the two sizes read from the header go to the writer, not the image data.
    return writer.AddSprite(name, (*size)[0], (*size)[1]);
  }
  // An extension that is not in the text list is no error; the file goes in as bytes.
  const bool added =
      IsTextExtension(ext) ? writer.AddText(name, content.Value()) : writer.AddBytes(name, content.Value());
  // Ends here when the writer refused the asset or nothing is to be signed, so no signature is
  // stored for an asset that is not in the bundle.
  if (!added || !signer) return added;
  // Two names are in play. For "GameCode.dll.bytes" the signature is made for "GameCode.dll", but
  // it is stored under a name derived from the full "GameCode.dll.bytes", which is where
  // SignedRelease looks for it.
  const std::string signature =
      AssetSignature::Sign(signer->key, path.stem().string(), signer->release, content.Value());
  if (signature.empty()) {
    Fail("cannot sign '" + file + "'");
    return false;
  }
  return writer.AddText(AssetSignature::NameFor(name), std::string_view(signature));
}

// `keyFile`: the signing key, or empty for none; `release`: the release it signs for.
int WriteBundle(const std::string& output, const std::vector<std::string>& files, bool encrypt,
                const std::string& keyFile, std::uint64_t release) {
  // The key is read before any input file, so an unusable key ends the command before any packing
  // is done.
  std::optional<Signer> signer;
  if (!keyFile.empty()) {
    auto key = ReadSigningKey(keyFile);
    if (!key) return Fail("no bundle written to '" + output + "'");
    signer = Signer{std::move(*key), release};
  }
  AssetBundleWriter writer;
  int recorded = 0;
  // The first file that fails ends the command. The output is written only after the loop, so a
  // file already there stays as it was.
  for (const auto& file : files)
    if (!AddFile(writer, file, recorded, signer ? &*signer : nullptr))
      return Fail("no bundle written to '" + output + "'");
  Bytes bytes = writer.Finish();
  if (encrypt) {
    auto cipher = AES::AESEncrypt(bytes, CryptoSettings::BundlePassPhrase());
    if (!cipher) return Fail("cannot encrypt '" + output + "': " + cipher.Error());
    // The container is the tag followed by the cipher text. The tag stays unencrypted, since Plain
    // recognises a container by it and skips it before decrypting.
    bytes.assign(AES::kTag.begin(), AES::kTag.end());
    bytes.insert(bytes.end(), cipher->begin(), cipher->end());
  }
  if (auto saved = FileTool::ReplaceFile(output, bytes); !saved)
    return Fail("cannot write '" + output + "': " + saved.Error());
  std::string notes = recorded > 0 ? ", " + std::to_string(recorded) + " templates recorded" : "";
  if (signer) notes += ", signed for release " + std::to_string(signer->release);
  if (encrypt) notes += ", encrypted";
  // Printed only after the file has been written, so this line on the output means the bundle is
  // in place.
  std::printf("%s: %zu assets%s\n", output.c_str(), writer.Count(), notes.c_str());
  return 0;
}

// The plain bytes of `bytes`: decrypted when they are a container.
Result<Bytes> Plain(Bytes bytes) {
  Bytes plain = std::move(bytes);
  if (AES::IsContainer(plain)) {
    // The tag is not part of the cipher text, so decryption starts right behind it. Input without
    // the tag passes through unchanged, which lets callers hand in either form.
    auto decrypted = AES::AESDecrypt(std::span(plain).subspan(AES::kTag.size()), CryptoSettings::BundlePassPhrase());
    if (!decrypted) return Result<Bytes>::Failure("cannot decrypt: " + decrypted.Error());
    plain = std::move(decrypted.Value());
  }
  return plain;
}

// The release that the signature beside `entry` names (unchecked), when there is one.
std::optional<std::uint64_t> SignedRelease(const AssetEntry& entry, AssetBundle& bundle) {
  // These are the two types that AddFile signs, so other assets are not searched for a signature.
  if (entry.type != AssetType::Text && entry.type != AssetType::Bytes) return std::nullopt;
  auto signature = bundle.LoadAsset<TextAsset>(AssetSignature::NameFor(entry.name));
  // Nothing comes back both when there is no signature and when its text names no release; the
  // listing treats the two alike.
  return signature ? AssetSignature::ReleaseOf(signature->Text()) : std::nullopt;
}

// " (<recording>)" for a template that carries a recording, else "".
std::string RecordingNote(const AssetEntry& entry, std::span<const std::uint8_t> bundle) {
  if (entry.type != AssetType::Template) return {};
  // Offsets count from the start of the plain bundle, so callers must pass the decrypted bytes the
  // bundle was loaded from, not the contents of the file.
  const auto payload = bundle.subspan(entry.offset, entry.length);
  // A template that is nested too deeply or is not JSON is still listed, just without a note;
  // listing does not fail because of it.
  if (!JsonDepthFault(payload).empty()) return {};
  auto tree = nlohmann::json::parse(payload.begin(), payload.end(), nullptr, false);
  if (tree.is_discarded()) return {};
  auto description = DescribeRecording(tree);
  // The leading tab fits the text listing, where the note is appended to a line; BundleJson cuts
  // it off again with substr(1).
  return description ? "\t" + *description : std::string();
}

// A configuration that cannot be read is printed as a line of the listing and does not change the
// exit code of the command.
void PrintConfig(const TextAsset& text) {
  auto config = ReadAssetBundleConfig(text.GetBytes());
  if (!config) {
    std::printf("configuration: unreadable (%s)\n", config.Error().c_str());
    return;
  }
  std::printf("configuration: %zu entries\n", config->ABList.size());
  for (const ABBase& e : config->ABList) {
    std::string deps;
    // The separator goes in front of each name but the first, so "a" and "b" become "a,b" and an
    // entry without dependencies ends in an empty column.
    for (const auto& d : e.ABDependce) deps += (deps.empty() ? "" : ",") + d;
    std::printf("  %u\t%s\t%s\t%s\t%s\n", e.Crc, e.Path.c_str(), e.ABName.c_str(), e.AssetName.c_str(), deps.c_str());
  }
}

// {"File", "Assets": [{"Name", "Type", "Bytes", "Recording"}...], "Configuration"}; the
// recording only for a recorded template, the configuration only when the bundle carries one,
// with {"Error"} in its place when it does not read.
OutJson BundleJson(const std::string& file, AssetBundle& bundle, std::span<const std::uint8_t> plain) {
  OutJson assets = OutJson::array();
  for (const auto& e : bundle.Entries()) {
    OutJson asset{{"Name", e.name}, {"Type", AssetBundleFormat::TypeName(e.type)}, {"Bytes", e.length}};
    if (std::string note = RecordingNote(e, plain); !note.empty()) asset["Recording"] = note.substr(1);
    if (auto release = SignedRelease(e, bundle)) asset["Release"] = *release;
    assets.push_back(std::move(asset));
  }
  OutJson out{{"File", file}, {"Assets", std::move(assets)}};
  if (auto text = bundle.LoadAsset<TextAsset>(kConfigName)) {
    auto config = ReadAssetBundleConfig(text->GetBytes());
    // An unreadable configuration becomes an object with an error text, so the rest of the bundle
    // is still listed.
    out["Configuration"] = config ? ConfigJson(config.Value()) : OutJson{{"Error", config.Error()}};
  }
  return out;
}

}  // namespace

// Goes through the files one by one: read, decrypt when needed, load, print or collect, unload. A
// file that fails is reported and skipped, and the failure stays in the return code even when
// later files succeed. `first`, when given, is the content of the first file, already read by the
// caller.
int ListBundles(const std::vector<std::string>& files, bool json, std::optional<Bytes> first) {
  int rc = 0;
  OutJson listings = OutJson::array();
  for (std::size_t i = 0; i < files.size(); ++i) {
    const std::string& file = files[i];
    // The content handed in is moved out, which is allowed because only the first round of the
    // loop uses it. This also lets a caller that has already consumed standard input pass on what
    // it read.
    auto content = i == 0 && first ? Result<Bytes>(std::move(*first)) : ReadInput(file);
    // Each of these three steps carries the error of the step before, so the single check below
    // reports whichever failed first.
    auto plain = content ? Plain(std::move(content).Value()) : Result<Bytes>::Failure(content.Error());
    auto bundle = plain ? AssetBundle::TryLoadFromMemory(plain.Value(), fs::path(file).filename().string())
                        : Result<std::shared_ptr<AssetBundle>>::Failure(plain.Error());
    if (!bundle) {
      rc = Fail("cannot read bundle '" + file + "': " + bundle.Error());
      continue;
    }
    if (json) {
      listings.push_back(BundleJson(file, *bundle.Value(), plain.Value()));
    } else {
      std::printf("%s: %zu assets\n", file.c_str(), bundle.Value()->Entries().size());
      for (const auto& e : bundle.Value()->Entries()) {
        const auto release = SignedRelease(e, *bundle.Value());
        const std::string signedNote = release ? "\tsigned for release " + std::to_string(*release) : std::string();
        std::printf("  %s\t%s\t%u bytes%s%s\n", e.name.c_str(),
                    std::string(AssetBundleFormat::TypeName(e.type)).c_str(), e.length,
                    RecordingNote(e, plain.Value()).c_str(), signedNote.c_str());
      }
      if (auto text = bundle.Value()->LoadAsset<TextAsset>(kConfigName)) PrintConfig(*text);
    }
    // Comes after all output for this file, since the text assets and entries are read from the
    // loaded bundle.
    bundle.Value()->Unload(true);
  }
  if (json && !listings.empty()) {
    // The shape follows the number of files asked for, not the number read: one file gives a bare
    // object, while two files of which one fails still give an array, with one element. When none
    // could be read, nothing is printed.
    const OutJson& out = files.size() == 1 ? listings[0] : listings;
    // Names come from the bundle and need not be valid UTF-8; with the replace handler such bytes
    // are substituted, where the default would throw.
    std::printf("%s\n", out.dump(2, ' ', false, OutJson::error_handler_t::replace).c_str());
  }
  return rc;
}

// Accepts an encrypted container, a plain bundle or the bare configuration graph, and returns the
// graph's bytes. Only a bundle without the configuration asset, or a failed decryption, is an
// error here; other content goes back as it is for the graph reader to judge.
Result<Bytes> ConfigGraph(const Bytes& bytes) {
  auto plain = Plain(bytes);
  if (!plain) return plain;
  auto bundle = AssetBundle::TryLoadFromMemory(plain.Value(), std::string(kConfigName));
  if (!bundle) return plain;  // the graph itself, or what the graph reader refuses
  auto text = bundle.Value()->LoadAsset<TextAsset>(kConfigName);
  Result<Bytes> graph = text ? Result<Bytes>(text->GetBytes())
                             : Result<Bytes>::Failure("a bundle without the text asset '" + std::string(kConfigName) +
                                                      "', so not a bundle configuration");
  // The result is built before the unload, because it is read from the text asset that the bundle
  // holds.
  bundle.Value()->Unload(true);
  return graph;
}

void AddBundleCommands(Commands& commands) {
  struct BundleArgs {
    bool encrypt = false;
    std::string keyFile;
    std::uint64_t release = 0;
    std::string output;
    std::vector<std::string> files;
  };
  // The options write into these fields when the command line is parsed, after this function has
  // returned. The callback's copy of the shared pointer keeps them alive until then, so the
  // capture must stay by value.
  auto bundle = std::make_shared<BundleArgs>();
  auto& write = commands.Add(
      "bundle",
      "write a bundle of the files (.prefab: template JSON, recorded when it carries a recorded-state component, "
      ".png: sprite, .txt/.bytes/.json/...: text, others: bytes)",
      [bundle] {
        return WriteBundle(bundle->output, bundle->files, bundle->encrypt, bundle->keyFile, bundle->release);
      });
  write.add_flag("--encrypt", bundle->encrypt, "wrap the bundle in the encrypted container");
  // An empty file name is refused here because WriteBundle takes an empty name to mean no signing,
  // and would then write an unsigned bundle although --sign was given.
  CLI::Option* sign =
      write
          .add_option("--sign", bundle->keyFile,
                      "store beside each text and bytes asset <name> its signature as the text asset <name>.sig, made "
                      "with the private key in this file for the asset's name without its last extension and the "
                      "release of --release")
          ->check(
              [](const std::string& file) { return file.empty() ? std::string("no key file named") : std::string(); });
  CLI::Option* release = AddReleaseOption(write, bundle->release);
  // The two options require each other, so neither a signature without a release nor a release
  // without a key gets past the parsing.
  sign->needs(release);
  release->needs(sign);
  write.add_option("output", bundle->output, "bundle file to write")->required();
  write.add_option("file", bundle->files, "files to pack")->required();

  // Also what `inspect` does with a file that is no document or graph of its own kinds.
  struct ListArgs {
    bool json = false;
    std::vector<std::string> files;
  };
  // Held by the callback for the same reason as the arguments of the bundle command.
  auto list = std::make_shared<ListArgs>();
  auto& inspect = commands.Add("inspect-bundle",
                               "list a bundle's assets (decrypting a container) with the recorded point count of each "
                               "recorded template, the release each signed asset's signature names (not checked), and "
                               "the configuration it carries",
                               [list] { return ListBundles(list->files, list->json); });
  inspect.add_flag("--json", list->json, "print the listing as JSON");
  inspect.add_option("bundle", list->files, "bundle files; - for standard input")->required();
}

// The option stores into `release` while parsing, through a reference, so the variable has to
// outlive the command's parsing and not just this call.
CLI::Option* AddReleaseOption(CLI::App& command, std::uint64_t& release) {
  return command
      .add_option_function<std::string>(
          "--release",
          [&release](const std::string& text) {
            // Text that does not parse leaves the value untouched; the check below turns the same
            // text into an error message.
            if (auto parsed = AssetSignature::ParseRelease(text)) release = *parsed;
          },
          "the release of the game code that the signatures are made for: a whole number of 1 or more that each "
          "release raises (to roll back, sign the old code with a new, higher release)")
      ->check([](const std::string& text) {
        // An empty string tells the option parser that the value is accepted; other text is the
        // error shown to the user.
        return AssetSignature::ParseRelease(text) ? std::string()
                                                  : "'" + text + "' is no release (a whole number of 1 or more)";
      });
}

// Returns no key after reporting why, so callers need only add what they did not do as a result.
std::optional<Ed25519PrivateKey> ReadSigningKey(const std::string& file) {
  auto content = FileTool::ReadFile(file);
  if (!content) {
    Fail("cannot read the signing key: " + content.Error());
    return std::nullopt;
  }
  std::string pem(content->begin(), content->end());
  // Once the key text is in `pem`, the file's bytes are wiped, and `pem` is wiped right after the
  // key is made. Both happen before the result is checked, so the failing path leaves neither copy
  // behind either.
  OPENSSL_cleanse(content->data(), content->size());
  auto key = Ed25519PrivateKey::FromPem(pem);
  SecureClear(pem);
  if (!key) {
    Fail("'" + file + "': " + key.Error());
    return std::nullopt;
  }
  return std::move(key.Value());
}

}  // namespace hotstart::pack
