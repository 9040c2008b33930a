#pragma once
// The bundle pass phrase as every program takes it: --key-file FILE (the file's first line),
// --key PHRASE or the environment variable HOTSTART_KEY, in that order; the built-in one
// otherwise. The chosen phrase goes into the library's one setting (CryptoSettings) and is
// wiped everywhere else; no message ever shows it.

#include <string>

#include <CLI/CLI.hpp>

#include <hotstart/core/Result.h>

namespace hotstart {

class PassPhraseOptions {
 public:
  // Where the phrase comes from, for a program's help.
  static constexpr const char* kHelp =
      "The bundle pass phrase comes from --key-file, --key or the environment variable HOTSTART_KEY,\n"
      "in that order; the built-in one otherwise. --key shows the phrase to everyone who can list\n"
      "processes.\n";

  PassPhraseOptions() = default;
  PassPhraseOptions(const PassPhraseOptions&) = delete;
  PassPhraseOptions& operator=(const PassPhraseOptions&) = delete;
  ~PassPhraseOptions();

  // Adds --key and --key-file (which exclude each other) to `app`, bound to this object,
  // which must outlive the parse.
  void Define(CLI::App& app);
  // After a successful parse: sets the phrase the command line or the environment chooses
  // (none chosen: the built-in one stays). The failure names the option: an empty --key, or
  // a key file that cannot be read or holds no phrase (FromKeyFile() tells them apart).
  [[nodiscard]] Result<void> Apply();
  // Whether --key-file was given.
  [[nodiscard]] bool FromKeyFile() const { return keyFileOption_ && keyFileOption_->count() > 0; }
  // Wipes the values of --key from a program's arguments, so that the process listing no
  // longer shows them once they are read ("--key PHRASE" and "--key=PHRASE").
  static void WipeArguments(int argc, char** argv);

  // The pass phrase in a key file: its first line, without the line break.
  [[nodiscard]] static Result<std::string> ReadKeyFile(const std::string& path);

 private:
  std::string phrase_;
  std::string keyFile_;
  CLI::Option* keyOption_ = nullptr;
  CLI::Option* keyFileOption_ = nullptr;
};

}  // namespace hotstart
