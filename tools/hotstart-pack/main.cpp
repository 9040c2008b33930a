// hotstart-pack: the build-side tool that writes and checks the files the game reads.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <openssl/crypto.h>
#include <hotstart/foundation/CryptoSettings.h>
#include "PackCommand.h"

namespace hotstart::pack {
namespace {

using Group = std::span<const PackCommand> (*)();
constexpr Group kGroups[] = {&FormatCommands, &HotPatchCommands, &BundleCommands, &SampleCommands, &CodeCommands};

void Usage() {
  std::fprintf(stderr,
               "usage: hotstart-pack <command> [arguments] [--key <phrase>]\n"
               "  --key <phrase>  bundle pass phrase for encrypt/decrypt (default: the built-in one)\n"
               "commands:\n");
  for (auto group : kGroups)
    for (const auto& c : group()) std::fprintf(stderr, "  %s %s\n      %s\n", c.name, c.usage, c.summary);
}

const PackCommand* Find(const std::string& name) {
  for (auto group : kGroups)
    for (const auto& c : group())
      if (name == c.name) return &c;
  return nullptr;
}

}  // namespace

int Fail(const std::string& text) {
  std::fprintf(stderr, "hotstart-pack: %s\n", text.c_str());
  return 1;
}

}  // namespace hotstart::pack

int main(int argc, char** argv) {
  using namespace hotstart;
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--key") == 0) {
      if (i + 1 >= argc || argv[i + 1][0] == '\0') {
        pack::Usage();
        return 2;
      }
      CryptoSettings::SetBundlePassPhrase(argv[++i]);
      OPENSSL_cleanse(argv[i], std::strlen(argv[i]));  // keep the phrase out of the process listing
      continue;
    }
    args.emplace_back(argv[i]);
  }
  if (args.empty() || args[0] == "--help" || args[0] == "-h") {
    pack::Usage();
    return args.empty() ? 2 : 0;
  }
  const auto* command = pack::Find(args[0]);
  if (!command) {
    std::fprintf(stderr, "hotstart-pack: unknown command '%s'\n", args[0].c_str());
    pack::Usage();
    return 2;
  }
  // Library log lines go to standard error, where the platform writes them.
  args.erase(args.begin());
  return command->run(args);
}
