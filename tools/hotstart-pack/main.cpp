// hotstart-pack: the build-side tool that writes and checks the files the game reads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include <openssl/crypto.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/JsonNesting.h>
#include <hotstart/platform/Text.h>
#include "PackCommand.h"

namespace hotstart::pack {
namespace {

// Every command's help ends with this; the program's help says where the pass phrase comes from first.
constexpr const char* kStatus =
    "Give a name that begins with '-' after '--'.\n"
    "exit status: 0 done, 1 failed, 64 bad command line";
constexpr const char* kPassPhrase =
    "The bundle pass phrase (encrypt, decrypt, bundle --encrypt, inspect of containers) comes from\n"
    "--key-file, --key or the environment variable HOTSTART_KEY, in that order; the built-in one\n"
    "otherwise. --key shows the phrase to everyone who can list processes.\n";

// The pass phrase in a key file: its first line, without the line break.
Result<std::string> ReadKeyFile(const std::string& path) {
  auto bytes = FileTool::ReadFile(path);
  if (!bytes) return Result<std::string>::Failure(bytes.Error());
  std::string phrase(bytes->begin(), bytes->end());
  OPENSSL_cleanse(bytes->data(), bytes->size());
  if (auto end = phrase.find_first_of("\r\n"); end != std::string::npos) {
    OPENSSL_cleanse(phrase.data() + end, phrase.size() - end);
    phrase.resize(end);
  }
  if (phrase.empty()) return Result<std::string>::Failure("the key file '" + path + "' holds no pass phrase");
  return phrase;
}

int Misuse(const CLI::App& app, const std::string& text) {
  std::string where = app.get_name();
  for (const CLI::App* command = &app; !command->get_subcommands().empty();) {
    command = command->get_subcommands().front();
    where += " " + command->get_name();
  }
  std::fprintf(stderr, "hotstart-pack: %s\nRun '%s --help' for more information.\n", text.c_str(), where.c_str());
  return kMisuse;
}

}  // namespace

CLI::App& Commands::Add(const std::string& name, const std::string& summary, std::function<int()> run) {
  CLI::App* command = m_App.add_subcommand(name, summary);
  m_Run.emplace(command, std::move(run));
  return *command;
}

int Commands::Run() const {
  for (const CLI::App* command : m_App.get_subcommands()) {
    auto it = m_Run.find(command);
    if (it == m_Run.end()) continue;
    // Whatever a command did not foresee (a path the file system refuses, no memory) still
    // ends in a message and status 1, never in a signal.
    try {
      return it->second();
    } catch (const std::exception& e) {
      return Fail(command->get_name() + ": " + e.what());
    }
  }
  return kMisuse;  // the parser requires a command
}

int Fail(const std::string& text) {
  std::fprintf(stderr, "hotstart-pack: %s\n", text.c_str());
  return kFailed;
}

int UsageError(const std::string& text) {
  std::fprintf(stderr, "hotstart-pack: %s\n", text.c_str());
  return kMisuse;
}

std::string JsonDepthFault(std::span<const std::uint8_t> text) {
  return JsonNestingFault(std::string_view(reinterpret_cast<const char*>(text.data()), text.size()));
}

std::string ControlCharacterFault(std::string_view text) {
  const auto at = std::find_if(text.begin(), text.end(), [](char c) { return text::IsControl(c); });
  if (at == text.end()) return {};
  char code[8];
  std::snprintf(code, sizeof code, "%02X", static_cast<unsigned>(static_cast<unsigned char>(*at)));
  return std::string("holds the control character 0x") + code;
}

std::string GameVersionFault(std::string_view text) {
  if (text.empty()) return "is empty";
  if (std::string fault = ControlCharacterFault(text); !fault.empty())
    return fault + ", which no server document can carry";
  return {};
}

Result<Bytes> ReadInput(const std::string& file) {
  if (file != "-") return FileTool::ReadFile(file);
  std::cin.exceptions(std::ios::goodbit);
  Bytes bytes(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>{});
  if (std::cin.bad()) return Result<Bytes>::Failure("cannot read standard input");
  return bytes;
}

}  // namespace hotstart::pack

int main(int argc, char** argv) {
  using namespace hotstart;
  CLI::App app("The build-side tool of hotstart: writes and checks the files the game reads.", "hotstart-pack");
  app.set_version_flag("--version", "hotstart-pack " HOTSTART_VERSION);
  app.require_subcommand(1);
  app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);  // the last one given counts
  app.fallthrough();          // the pass phrase options also after the command
  app.footer(pack::kStatus);  // inherited by each command
  std::string phrase, keyFile;
  auto* key = app.add_option("--key", phrase, "bundle pass phrase");
  auto* keyFileOption =
      app.add_option("--key-file", keyFile, "file whose first line is the bundle pass phrase")->excludes(key);

  pack::Commands commands(app);
  pack::AddFormatCommands(commands);
  pack::AddHotPatchCommands(commands);
  pack::AddBundleCommands(commands);
  pack::AddSampleCommands(commands);
  pack::AddCodeCommands(commands);
  app.footer(std::string(pack::kPassPhrase) + pack::kStatus);

  // Keep the phrase out of the process listing once it is read.
  auto wipeArguments = [&] {
    for (int i = 1; i < argc; ++i) {
      if (std::strcmp(argv[i], "--key") == 0 && i + 1 < argc)
        OPENSSL_cleanse(argv[i + 1], std::strlen(argv[i + 1]));
      else if (std::strncmp(argv[i], "--key=", 6) == 0)
        OPENSSL_cleanse(argv[i] + 6, std::strlen(argv[i] + 6));
    }
  };
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    wipeArguments();
    return app.exit(e);  // --help, --version: standard output
  } catch (const CLI::ParseError& e) {
    wipeArguments();
    SecureClear(phrase);
    return pack::Misuse(app, e.what());
  }
  wipeArguments();
  if (*keyFileOption) {
    auto read = pack::ReadKeyFile(keyFile);
    if (!read) return pack::Fail(read.Error());
    phrase = std::move(read.Value());
  } else if (*key) {
    if (phrase.empty()) return pack::Misuse(app, "--key: the pass phrase is empty");
  } else if (const char* env = std::getenv("HOTSTART_KEY"); env && *env) {
    phrase = env;
  }
  if (!phrase.empty()) CryptoSettings::SetBundlePassPhrase(phrase);
  SecureClear(phrase);
  // Library log lines go to standard error, where the platform writes them.
  return commands.Run();
}
