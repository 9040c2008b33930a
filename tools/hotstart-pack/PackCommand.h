#pragma once
// The commands of hotstart-pack. Each command group lives in its own file and adds its
// commands, with their arguments, to the program's parser; main.cpp lists the groups and
// runs the one command that the command line names once it has parsed.
//
// Exit status: 0 done, 1 failed, EX_USAGE (64) for a bad command line. The parser refuses
// unknown options, missing and surplus arguments before a command runs.

#include <sysexits.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/platform/Ed25519.h>

namespace hotstart {
struct AssetBundleConfig;
}

namespace hotstart::pack {

constexpr int kFailed = 1;
constexpr int kMisuse = EX_USAGE;

// The commands of the program, each with what it runs after a successful parse.
class Commands {
 public:
  explicit Commands(CLI::App& app) : m_App(app) {}

  // Adds the command `name`; `run` returns its exit status. The caller declares the
  // command's arguments on the returned parser, bound to storage that `run` reads.
  CLI::App& Add(const std::string& name, const std::string& summary, std::function<int()> run);

  // The exit status of the command that the parsed command line chose.
  [[nodiscard]] int Run() const;

 private:
  CLI::App& m_App;
  std::map<const CLI::App*, std::function<int()>> m_Run;
};

// Command groups.
void AddFormatCommands(Commands& commands);    // keys, digests, containers, MD5 list, server document
void AddHotPatchCommands(Commands& commands);  // version text, CDN list
void AddBundleCommands(Commands& commands);    // asset bundles and the bundle configuration they carry
void AddSampleCommands(Commands& commands);    // server document of a folder of patch files
void AddCodeCommands(Commands& commands);      // signing keys and metadata images

// Print "hotstart-pack: <text>" to standard error; return kFailed or kMisuse for use as an
// exit code.
int Fail(const std::string& text);
int UsageError(const std::string& text);

// JsonNestingFault of JSON input (templates, the bundle configuration's description): the
// tool reads no deeper than the game does.
[[nodiscard]] std::string JsonDepthFault(std::span<const std::uint8_t> text);

// "holds the control character 0xNN" for the first control character of `text`; "" when it
// has none.
[[nodiscard]] std::string ControlCharacterFault(std::string_view text);
// Why `text` cannot stand as a game version ("" when it can): it is empty, or holds a control
// character, which no server document can carry (XML has none), so no version could match.
[[nodiscard]] std::string GameVersionFault(std::string_view text);

// The whole content of `file`, or of standard input for "-".
[[nodiscard]] Result<Bytes> ReadInput(const std::string& file);

// A bundle listing, decrypting a container; `json` prints it as one JSON document (an
// object for one file, a list of them for several). Exit status as the commands'.
// `first`, when given, is the content of files[0], already read (standard input reads once).
int ListBundles(const std::vector<std::string>& files, bool json, std::optional<Bytes> first = std::nullopt);

// Output documents: members in the order written, sizes as the single-precision numbers
// they are (shortest text that reads back).
using OutJson =
    nlohmann::basic_json<nlohmann::ordered_map, std::vector, std::string, bool, std::int64_t, std::uint64_t, float>;

// The entries of a bundle configuration; null for an absent list.
[[nodiscard]] OutJson ConfigJson(const AssetBundleConfig& config);

// The bundle configuration that `bytes` hold: the configuration graph itself, or the
// configuration bundle (plain or a container) that carries it.
[[nodiscard]] Result<Bytes> ConfigGraph(const Bytes& bytes);

// Adds "--release N" to `command`, the release of the game code that signatures are made for,
// bound to `release`: a whole number of 1 or more (AssetSignature::ParseRelease), else a bad
// command line.
CLI::Option* AddReleaseOption(CLI::App& command, std::uint64_t& release);

// The platform tags the game reads, each with the hotstart-update --platform that downloads
// files carrying it: "StandaloneWindows64 (--platform Windows or WindowsEditor), ...".
[[nodiscard]] std::string PlatformTagsHelp();

// The signing key in `file`, its text cleared from memory once read; nothing (reported) when
// it cannot be read.
std::optional<Ed25519PrivateKey> ReadSigningKey(const std::string& file);

}  // namespace hotstart::pack
