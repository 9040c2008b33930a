// Commands on the foundation formats: asset keys, MD5 texts, the encrypted container, the
// packed MD5 list, the bundle configuration and the server information document.
#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <nlohmann/json.hpp>

#include <hotstart/core/Md5.h>
#include <hotstart/core/Text.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/PathRules.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "PackCommand.h"

namespace hotstart::pack {
namespace {

namespace fs = std::filesystem;

// The key is computed from the argument text itself; no file of that name is opened. Each line
// holds the key in decimal, a tab and the text.
int Crc(const std::vector<std::string>& args) {
  for (const auto& text : args) std::printf("%u\t%s\n", Crc32::GetCrc32(text), text.c_str());
  return 0;
}

// The MD5 text of standard input, read as a stream.
std::optional<std::string> StandardInputMd5() {
  Md5 md5;
  std::array<char, 1 << 16> block;
  std::size_t got = 0;
  while ((got = std::fread(block.data(), 1, block.size(), stdin)) > 0) md5.Update(block.data(), got);
  std::string text = md5.FinishText();
  // fread returns 0 at the end of the input and on an error alike, so the loop cannot tell them
  // apart; ferror does. Without this test, a read that broke off would give the digest of the part
  // read so far.
  if (std::ferror(stdin) || text.empty()) {
    Fail("cannot read standard input");
    return std::nullopt;
  }
  return text;
}

// A file that fails sets the exit status but does not stop the loop, so the remaining files still
// get their lines.
int Md5(const std::vector<std::string>& args) {
  int rc = 0;
  for (const auto& file : args) {
    auto md5 = file == "-" ? StandardInputMd5() : MD5Manager::Instance().BuildFileMd5(file);
    if (!md5) {
      rc = 1;  // the library has said why on standard error
      continue;
    }
    std::printf("%s  %s\n", md5->c_str(), file.c_str());
  }
  return rc;
}

// Shared body of encrypt and decrypt. Each file is handled on its own and rewritten in place; a
// failure is remembered in `rc` while the loop goes on, so one bad file does not keep the others
// from being done.
int Crypt(const std::vector<std::string>& args, bool encrypt) {
  const Secret phrase = CryptoSettings::BundlePassPhrase();
  int rc = 0;
  for (const auto& file : args) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec)) {
      rc = Fail(ec ? "cannot read '" + file + "': " + ec.message() : "no file '" + file + "'");
      continue;
    }
    auto content = AES::AESFileByte(file);
    // Content that could not be read counts as "not a container" here, so decrypt turns it away
    // just below, while encrypt goes on to the call that reports the failure.
    bool isContainer = content && AES::IsContainer(*content);
    // Equal values mean that there is nothing to do: encrypting (true) a container (true), or
    // decrypting (false) a file that is none (false). Skipping the first case keeps a second run
    // from wrapping a container in another one, and it leaves the exit status as it was, so
    // encrypt can be repeated over a partly finished set.
    if (encrypt == isContainer) {
      std::fprintf(stderr, "hotstart-pack: '%s' is %s; left as it is\n", file.c_str(),
                   isContainer ? "already a container" : "not a container");
      if (!encrypt) rc = 1;  // nothing to decrypt is a failure of the command
      continue;
    }
    bool ok = encrypt ? AES::AESFileEncrypt(file, phrase) : AES::AESFileDecrypt(file, phrase);
    if (!ok) rc = Fail("cannot " + std::string(encrypt ? "encrypt" : "decrypt") + " '" + file + "'");
  }
  return rc;
}
int Encrypt(const std::vector<std::string>& args) { return Crypt(args, true); }
int Decrypt(const std::vector<std::string>& args) { return Crypt(args, false); }

// Returns 0 on success, so callers can write `if (int rc = Write(...)) return rc;` and pass on the
// failure that has already been reported. `what` names the output in that message.
int Write(const std::string& path, const Bytes& bytes, const std::string& what) {
  if (auto saved = FileTool::ReplaceFile(path, bytes); !saved)
    return Fail("cannot write " + what + ": " + saved.Error());
  return 0;
}

// Why the game cannot copy the bundle file `name` found in the bundle folder (`inScenes`: in
// its scene sub-folder); "" when it can. The game reads the list's names as UTF-8, copies
// each name as one file of its copy folder, and looks for a name containing ".scene" in the
// scene sub-folder and for every other name in the bundle folder itself.
std::string BundleNameFault(const std::string& name, bool inScenes) {
  if (!IsValidUtf8(name)) return "is not valid UTF-8";
  if (!IsPlainSegment(name)) return "is not one plain file name";
  // The test is case-sensitive and finds the text anywhere in the name, not just at the end:
  // "main.scene.ab" belongs in AbScene/, while "ui.ab" and "Main.Scene" belong in the bundle
  // folder itself.
  const bool scene = name.find(".scene") != std::string::npos;
  if (scene && !inScenes) return "contains \".scene\" but lies outside AbScene/, where the game looks for it";
  if (!scene && inScenes) return "lies in AbScene/ but does not contain \".scene\", so the game looks for it outside";
  return {};
}

// Every file of the bundle folder and of its scene sub-folder, by file name.
int Md5List(const std::vector<std::string>& args) {
  // Works in three passes: collect the paths and check their names, sort them, then hash each
  // file. A bad name is therefore refused before the costly hashing begins, and the output is
  // written only after every bundle has been read.
  const fs::path folder = args[0];
  std::error_code ec;
  if (!fs::is_directory(folder, ec))
    return Fail(ec ? "cannot read the folder '" + folder.string() + "': " + ec.message()
                   : "no folder '" + folder.string() + "'");
  std::vector<fs::path> files;
  // The scan is not recursive. AbScene itself shows up as an entry of the first folder, but it is
  // no regular file and is skipped there; the second round reads it.
  for (const auto& dir : {folder, folder / "AbScene"}) {
    // A folder without scenes is allowed: a missing AbScene is passed over, not reported.
    if (!fs::is_directory(dir, ec)) continue;
    // The loop ends when the folder is exhausted and also when a step fails, and the test of `ec`
    // after it separates the two. An entry skipped by `continue` still runs increment, which sets
    // `ec` anew, so an error from looking at one entry does not count as a failure of the folder.
    for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
      const fs::directory_entry& entry = *it;
      if (!entry.is_regular_file(ec)) continue;
      const std::string name = entry.path().filename().string();
      if (auto fault = BundleNameFault(name, dir != folder); !fault.empty())
        return Fail("bundle '" + text::Printable(name) + "' in '" + dir.string() + "' " + fault);
      files.push_back(entry.path());
    }
    if (ec) return Fail("cannot read the folder '" + dir.string() + "': " + ec.message());
  }
  // Directory iteration has no defined order. Sorting by file name, without the folder, makes the
  // list the same on each run over the same files and mixes scene bundles in with the others.
  std::sort(files.begin(), files.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
  ABMD5 list;
  std::set<std::string> names;
  for (const auto& file : files) {
    auto name = file.filename().string();
    if (!names.insert(name).second) return Fail("two bundles named '" + name + "' in '" + folder.string() + "'");
    auto md5 = MD5Manager::Instance().BuildFileMd5(file.string());
    // file_size clears `ec` when it succeeds, so a value left over from the missing AbScene test
    // cannot fail a good bundle. When the digest is missing the size is not asked for, and the
    // `!md5` test below catches that case.
    const auto bytes = md5 ? fs::file_size(file, ec) : 0;
    if (!md5 || ec) return Fail("cannot read bundle '" + name + "' at " + file.string());
    // The size is kept in units of 1024 bytes: a file of 1536 bytes is listed as 1.5. The division
    // is done in double and narrowed to single precision once, at the end.
    list.ABMD5List.push_back({name, *md5, static_cast<float>(static_cast<double>(bytes) / 1024.0)});
  }
  auto bytes = WriteABMD5(list);
  if (!bytes) return Fail("cannot write the packed MD5 list: " + bytes.Error());
  if (int rc = Write(args[1], bytes.Value(), "the packed MD5 list")) return rc;
  std::printf("%zu bundles listed in %s\n", list.ABMD5List.size(), args[1].c_str());
  return 0;
}

// One entry of the description: "Path", "ABName", "AssetName" (texts), "ABDependce" (texts,
// or null or absent for none) and "Crc", which when given must be the key of "Path".
Result<ABBase> ConfigEntry(const nlohmann::ordered_json& e) {
  using R = Result<ABBase>;
  if (!e.is_object()) return R::Failure("not an object");
  ABBase entry;
  // Pairs each JSON key with the address of the field it fills, so the three required texts share
  // one check. An empty text is accepted; a missing or non-text one is refused.
  for (auto [key, field] :
       {std::pair{"Path", &entry.Path}, {"ABName", &entry.ABName}, {"AssetName", &entry.AssetName}}) {
    auto it = e.find(key);
    if (it == e.end() || !it->is_string()) return R::Failure(std::string("\"") + key + "\" must be a text");
    *field = it->get<std::string>();
  }
  // The key is derived from the path, whatever the description says. A "Crc" in the JSON is only
  // compared with it and never stored.
  entry.Crc = Crc32::GetCrc32(entry.Path);
  if (auto it = e.find("Crc"); it != e.end()) {
    // The type is tested first, so negative, fractional and text values are refused before the
    // conversion. Reading 64 bits matters: for a key of 5, a given 4294967301 (2^32 + 5) would be
    // cut to 5 in 32 bits and pass as a match.
    if (!it->is_number_unsigned() || it->get<std::uint64_t>() != entry.Crc)
      return R::Failure("\"Crc\" " + it->dump() + " is not the key of its path (" + std::to_string(entry.Crc) + ")");
  }
  auto deps = e.find("ABDependce");
  // Absent and null both become the null list. An empty JSON list does not come here: it passes
  // the array test below and adds nothing.
  if (deps == e.end() || deps->is_null()) {
    entry.ABDependce = NullableList<std::string>::Null();
  } else {
    if (!deps->is_array()) return R::Failure("\"ABDependce\" must be a list of texts or null");
    for (const auto& d : *deps) {
      if (!d.is_string()) return R::Failure("\"ABDependce\" must be a list of texts or null");
      entry.ABDependce.push_back(d.get<std::string>());
    }
  }
  return entry;
}

int Config(const std::vector<std::string>& args) {
  auto text = FileTool::ReadFile(args[0]);
  if (!text) return Fail(text.Error());
  // Runs on the raw bytes, ahead of the parser, so input nested too deeply is refused before a
  // document is built from it.
  if (auto deep = JsonDepthFault(text.Value()); !deep.empty()) return Fail("cannot read '" + args[0] + "': " + deep);
  // The last argument turns exceptions off: malformed JSON comes back as a discarded value, which
  // the next test catches along with documents that are not a list.
  auto doc = nlohmann::ordered_json::parse(text->begin(), text->end(), nullptr, false);
  if (doc.is_discarded() || !doc.is_array())
    return Fail("'" + args[0] + "' is not a JSON list of bundle configuration entries");
  AssetBundleConfig config;
  // Maps each key to the index of the first entry that has it, so that a clash can name both
  // entries.
  std::map<std::uint32_t, std::size_t> keys;
  for (std::size_t i = 0; i < doc.size(); ++i) {
    auto entry = ConfigEntry(doc[i]);
    if (!entry) return Fail("'" + args[0] + "' entry " + std::to_string(i) + ": " + entry.Error());
    // emplace leaves an existing element alone, so on a clash `it->second` is still the earlier
    // index. Since the keys are compared, not the paths, two different paths that share a CRC are
    // refused just like a repeated path. The indexes in the messages count from 0.
    auto [it, fresh] = keys.emplace(entry->Crc, i);
    if (!fresh)
      return Fail("'" + args[0] + "' entries " + std::to_string(it->second) + " and " + std::to_string(i) +
                  " have the same key " + std::to_string(entry->Crc));
    config.ABList.push_back(std::move(entry).Value());
  }
  // Reached only when all entries have passed, so a faulty description leaves an existing output
  // file as it was.
  auto bytes = WriteAssetBundleConfig(config);
  if (!bytes) return Fail("cannot write the bundle configuration: " + bytes.Error());
  if (int rc = Write(args[1], bytes.Value(), "the bundle configuration")) return rc;
  std::printf("%zu entries written to %s\n", config.ABList.size(), args[1].c_str());
  return 0;
}

OutJson Md5ListJson(const ABMD5& list) {
  // A null list prints as null and an empty one as [], so the output shows which of the two the
  // file holds.
  if (list.ABMD5List.IsNull()) return nullptr;
  OutJson out = OutJson::array();
  for (const auto& r : list.ABMD5List) out.push_back({{"Name", r.Name}, {"MD5", r.MD5}, {"Size", r.Size}});
  return out;
}

// Builds the document from the inside out: the files of a patch set, then the patch sets of a
// version, then the versions. Each finished array is moved into its parent, which spares copying
// the nested lists at each level.
OutJson ServerInfoJson(const ServerInfo& info) {
  OutJson versions = OutJson::array();
  for (const auto& v : info.GameVersion) {
    OutJson patches = OutJson::array();
    for (const auto& p : v.Patches) {
      OutJson files = OutJson::array();
      for (const auto& f : p.Files)
        files.push_back({{"Name", f.Name}, {"Url", f.Url}, {"Platform", f.Platform}, {"MD5", f.MD5}, {"Size", f.Size}});
      patches.push_back({{"Version", p.Version}, {"Des", p.Des}, {"Files", std::move(files)}});
    }
    versions.push_back({{"Version", v.Version}, {"Patches", std::move(patches)}});
  }
  return OutJson{{"GameVersion", std::move(versions)}};
}

// What the bytes look like: an XML document, or a binary graph named by its root class;
// "bundle" for anything else, which the bundle listing reads or refuses.
std::string DetectKind(const Bytes& bytes, std::string& why) {
  // Tested first because the content of a container is encrypted, so the checks on text and graph
  // below would say nothing about what it carries.
  if (AES::IsContainer(bytes)) return "bundle";
  std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A UTF-8 byte order mark is three bytes long and no white space, so without this step a
  // document that starts with one would not be seen as XML.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  auto first = text.find_first_not_of(" \t\r\n");
  // The first visible character decides; the text is not parsed here. Input that merely begins
  // with "<" is therefore called a server document and fails later, in Inspect, with the reader's
  // own message.
  if (first != std::string_view::npos && text[first] == '<') return "serverinfo";
  auto graph = NrbfReader::Read(bytes);
  if (!graph) return "bundle";
  const auto* root = graph->Root();
  // A root that is not a class instance has no class name and gives an empty `cls`, which the
  // message below words as "no object".
  std::string cls = root->kind == NrbfObject::Kind::Class ? root->cls->name : "";
  if (cls == "ABMD5") return "md5list";
  if (cls == "AssetBundleConfig") return "config";
  // The one path that sets `why`. It returns an empty kind, and Inspect reads `why` only in that
  // case.
  why = "a binary object graph whose root is " + (cls.empty() ? std::string("no object") : "of class '" + cls + "'") +
        ", neither a packed MD5 list nor a bundle configuration";
  return {};
}

int Inspect(const std::string& as, bool json, const std::vector<std::string>& files) {
  // A forced kind applies to a single document, while several files go to the bundle listing
  // without any look at their kind. The combination is refused here, before a file is read.
  if (!as.empty() && files.size() > 1) return UsageError("inspect: --as reads one file");
  if (files.size() > 1) return ListBundles(files, json);
  const std::string& file = files[0];
  auto bytes = ReadInput(file);
  if (!bytes) return Fail(bytes.Error());
  std::string kind = as;
  if (kind.empty()) {
    std::string why;
    kind = DetectKind(bytes.Value(), why);
    // The bytes are handed on because standard input cannot be read a second time. Moving them is
    // fine, as this branch returns at once.
    if (kind == "bundle") return ListBundles(files, json, std::move(bytes).Value());
    if (kind.empty()) return Fail("cannot inspect '" + file + "': " + why);
  }
  OutJson out;
  if (kind == "md5list") {
    auto list = ReadABMD5(bytes.Value());
    if (!list) return Fail("cannot read '" + file + "': " + list.Error());
    out = Md5ListJson(list.Value());
  } else if (kind == "config") {
    // Detection gives "config" only for a bare configuration graph. A configuration still inside
    // its bundle is detected as a bundle and listed; with --as config it comes here, and
    // ConfigGraph takes the graph out of it.
    auto graph = ConfigGraph(bytes.Value());
    if (!graph) return Fail("cannot read '" + file + "': " + graph.Error());
    auto config = ReadAssetBundleConfig(graph.Value());
    if (!config) return Fail("cannot read '" + file + "': " + config.Error());
    out = ConfigJson(config.Value());
  } else {
    // Only "serverinfo" is left at this point: the parser limits --as to three kinds, and the
    // other results of DetectKind have returned above. A new kind needs its own branch before this
    // one.
    auto info = BinarySerializeOpt::XmlFromText<ServerInfo>(ToText(bytes.Value()));
    if (!info) return Fail("cannot read '" + file + "' as a server information document: " + info.Error());
    out = ServerInfoJson(info.Value());
  }
  // Indents by two spaces and leaves non-ASCII characters as they are. The replace handler puts
  // U+FFFD in place of invalid UTF-8, where the default handler would throw, so a file with
  // damaged names can still be inspected.
  auto text = out.dump(2, ' ', false, OutJson::error_handler_t::replace);
  std::printf("%s\n", text.c_str());
  return 0;
}

// The initial values stay in force when the options are left out. They affect only the printed
// addresses, not the checks.
struct CheckArgs {
  std::string document;
  std::string hotUrl = "HOST";  // as hotstart-update --hot-url
  std::string hotDir = "/HotFix/";
};

// The rules the hot update relies on: every entry one the game takes (PatchFault), unique
// names per patch set, the last Url segment (percent-decoded) equal to Name, MD5 texts in
// lower-case hexadecimal, a platform that downloads each file. Each file of a current patch
// set is listed with the address the game fetches it from.
int ServerInfoCheck(const CheckArgs& args) {
  auto bytes = FileTool::ReadFile(args.document);
  if (!bytes) return Fail(bytes.Error());
  auto info = BinarySerializeOpt::XmlFromText<ServerInfo>(ToText(bytes.Value()));
  if (!info) return Fail("cannot read '" + args.document + "': " + info.Error());
  int problems = 0;
  // Counts and prints instead of returning, so one run shows all the problems found; the count
  // decides the exit status at the end.
  auto problem = [&](const std::string& text) {
    ++problems;
    std::fprintf(stderr, "hotstart-pack: %s\n", text.c_str());
  };
  for (const auto& version : info->GameVersion) {
    if (auto fault = GameVersionFault(version.Version); !fault.empty())
      problem("game version '" + text::Printable(version.Version) + "' " + fault + ": no game version matches it");
    for (const auto& patches : version.Patches) {
      // Created anew for each patch set: the same name may appear in several sets, but not twice
      // in one.
      std::set<std::string> names;
      auto where =
          "game version '" + text::Printable(version.Version) + "' patch set " + std::to_string(patches.Version) + ": ";
      for (std::size_t i = 0; i < patches.Files.size(); ++i) {
        const Patch& file = patches.Files[i];
        // Files are numbered from 1 in these messages. None of the checks below ends the
        // iteration, so a single entry can be reported for more than one reason.
        const std::string entry = "file " + std::to_string(i + 1) + " ('" + text::Printable(file.Name) + "') ";
        if (auto fault = PatchFault(file); !fault.empty())
          problem(where + entry + fault + ": the game refuses the whole document");
        if (!names.insert(file.Name).second) problem(where + entry + "is listed twice");
        // For the Url "1/ui%20main.ab" the last segment is "ui%20main.ab", which decodes to "ui
        // main.ab"; that is what Name must hold. A segment that cannot be decoded has no value and
        // is reported as well.
        const auto decoded = HotAddress::PercentDecoded(HotAddress::LastSegment(file.Url));
        if (!decoded || *decoded != file.Name)
          problem(where + entry + "has Url '" + text::Printable(file.Url) +
                  "' whose last segment, decoded, is not its Name");
        // Meant for digests that differ only in letter case: the looser test accepts them and the
        // stricter one does not. A text that already fails the looser test is not reported by this
        // check.
        if (IsMd5Text(file.MD5, false) && !IsMd5Text(file.MD5, true))
          problem(where + entry + "has MD5 '" + file.MD5 + "', not 32 lower-case hex digits");
        // An empty Platform is left out of this test.
        if (!file.Platform.empty() && !ListedOn(RuntimePlatform::WindowsEditor, file.Platform))
          problem(where + entry + "has Platform '" + text::Printable(file.Platform) +
                  "', which no platform downloads; the tags are " + PlatformTagsHelp());
      }
    }
    // The current set is the last one in document order, not the one with the highest number: sets
    // 1, 3, 2 give 2 as current. back() must not be called on an empty list, so a version without
    // patch sets prints zeros here and is left by the `continue` below.
    std::printf("game version '%s': %zu patch sets, current %d with %zu files\n",
                text::Printable(version.Version).c_str(), version.Patches.size(),
                version.Patches.empty() ? 0 : version.Patches.back().Version,
                version.Patches.empty() ? 0 : version.Patches.back().Files.size());
    if (version.Patches.empty()) continue;
    for (const Patch& file : version.Patches.back().Files)
      std::printf("  %s (%s): http://%s%s%s\n", text::Printable(file.Name).c_str(),
                  text::Printable(file.Platform).c_str(), args.hotUrl.c_str(), args.hotDir.c_str(),
                  text::Printable(file.Url).c_str());
  }
  return problems == 0 ? 0 : 1;
}

}  // namespace

// Keeps null apart from empty on two levels: the entry list as a whole and the dependencies of
// each entry. The member names are the ones ConfigEntry reads, so the printed list can serve as
// input to the config command.
OutJson ConfigJson(const AssetBundleConfig& config) {
  if (config.ABList.IsNull()) return nullptr;
  OutJson out = OutJson::array();
  for (const auto& e : config.ABList) {
    OutJson deps =
        e.ABDependce.IsNull() ? OutJson() : OutJson(std::vector<std::string>(e.ABDependce.begin(), e.ABDependce.end()));
    out.push_back(
        {{"Path", e.Path}, {"Crc", e.Crc}, {"ABName", e.ABName}, {"AssetName", e.AssetName}, {"ABDependce", deps}});
  }
  return out;
}

void AddFormatCommands(Commands& commands) {
  // Commands that take a list of names or one fixed set of them, handed on in order.
  auto list = [&](const char* name, const char* summary, const char* what, const char* help,
                  int (*run)(const std::vector<std::string>&)) {
    // One vector per command, shared by the option that fills it while parsing and the callback
    // that reads it afterwards. The callback holds the pointer by value, since the local variable
    // is gone by then.
    auto args = std::make_shared<std::vector<std::string>>();
    commands.Add(name, summary, [args, run] { return run(*args); }).add_option(what, *args, help)->required();
  };
  auto pair = [&](const char* name, const char* summary, std::pair<const char*, const char*> first,
                  std::pair<const char*, const char*> second, int (*run)(const std::vector<std::string>&)) {
    // The options keep references to the two slots, so the storage must not move; a fixed array
    // guarantees that. The callback copies both into a vector in the order first, second, which is
    // how Md5List and Config index them.
    auto args = std::make_shared<std::array<std::string, 2>>();
    auto& command = commands.Add(name, summary, [args, run] { return run({(*args)[0], (*args)[1]}); });
    command.add_option(first.first, (*args)[0], first.second)->required();
    command.add_option(second.first, (*args)[1], second.second)->required();
  };
  list("crc", "print the asset key of each text", "text", "texts to key", &Crc);
  list("md5", "print the MD5 text of each file, as md5sum does", "file", "files; - for standard input", &Md5);
  list("encrypt", "turn each file into an encrypted container in place", "file", "files", &Encrypt);
  list("decrypt", "turn each container back into its plain file in place", "file", "files", &Decrypt);

  struct InspectArgs {
    std::string as;
    bool json = false;
    std::vector<std::string> files;
  };
  auto inspect = std::make_shared<InspectArgs>();
  auto& command = commands.Add(
      "inspect",
      "print a packed MD5 list, bundle configuration or server document as JSON; any other file, and several "
      "files, are listed as bundles",
      [inspect] { return Inspect(inspect->as, inspect->json, inspect->files); });
  // IsMember rejects other values while the command line is parsed. Inspect relies on this, as its
  // last branch treats whatever is left as a server document.
  command
      .add_option("--as", inspect->as,
                  "read the file as this kind instead of guessing it (config also takes "
                  "the configuration bundle)")
      ->check(CLI::IsMember({"md5list", "config", "serverinfo"}));
  command.add_flag("--json", inspect->json, "list bundles as JSON too");
  command.add_option("file", inspect->files, "files; - for standard input")->required();

  pair("md5list", "write the packed MD5 list of the folder and its AbScene/", {"folder", "bundle folder"},
       {"output", "output file"}, &Md5List);
  // A second name for the same function, with its own argument storage.
  pair("abmd5", "the same as md5list", {"folder", "bundle folder"}, {"output", "output file"}, &Md5List);
  pair("config", "write the bundle configuration of a JSON list of entries", {"description", "description.json"},
       {"output", "output file"}, &Config);
  auto check = std::make_shared<CheckArgs>();
  auto& checkCommand =
      commands.Add("serverinfo-check",
                   "read a server information document, check its files and name the address each is fetched from",
                   [check] { return ServerInfoCheck(*check); });
  checkCommand.add_option("document", check->document, "ServerInfo.xml")->required();
  // type_name changes only the word shown in the help; the form of the value is not checked here.
  checkCommand.add_option("--hot-url", check->hotUrl, "the game's hot-resource server, as hotstart-update takes it")
      ->type_name("HOST[:PORT]");
  // The default in this help text is typed by hand and has to be kept equal to the initial value
  // in CheckArgs.
  checkCommand.add_option("--hot-dir", check->hotDir, "its hot-resource folder (default /HotFix/)")->type_name("DIR");
}

}  // namespace hotstart::pack
