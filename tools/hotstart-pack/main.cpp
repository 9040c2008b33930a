// hotstart-pack: the build-side tool that writes and checks the files the game reads.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <iterator>
#include <string>

#include <hotstart/core/JsonNesting.h>
#include <hotstart/core/Text.h>
#include <hotstart/foundation/FileTool.h>
#include "PackCommand.h"
#include "passphrase/PassPhrase.h"

namespace hotstart::pack {
namespace {

// Every command's help ends with this; the program's help says where the pass phrase comes from first.
constexpr const char* kStatus =
    "Give a name that begins with '-' after '--'.\n"
    "exit status: 0 done, 1 failed, 64 bad command line";
constexpr const char* kPassPhraseUsers =
    "The commands that use the bundle pass phrase: encrypt, decrypt, bundle --encrypt, inspect of\n"
    "containers. ";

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
  PassPhraseOptions passPhrase;
  passPhrase.Define(app);

  pack::Commands commands(app);
  pack::AddFormatCommands(commands);
  pack::AddHotPatchCommands(commands);
  pack::AddBundleCommands(commands);
  pack::AddSampleCommands(commands);
  pack::AddCodeCommands(commands);
  app.footer(std::string(pack::kPassPhraseUsers) + PassPhraseOptions::kHelp + pack::kStatus);

  // Keep the phrase out of the process listing once it is read.
  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    PassPhraseOptions::WipeArguments(argc, argv);
    return app.exit(e);  // --help, --version: standard output
  } catch (const CLI::ParseError& e) {
    PassPhraseOptions::WipeArguments(argc, argv);
    return pack::Misuse(app, e.what());
  }
  PassPhraseOptions::WipeArguments(argc, argv);
  if (auto applied = passPhrase.Apply(); !applied)
    return passPhrase.FromKeyFile() ? pack::Fail(applied.Error()) : pack::Misuse(app, applied.Error());
  // Library log lines go to standard error, where the platform writes them.
  return commands.Run();
}
