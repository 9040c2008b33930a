#pragma once
// One command of hotstart-pack. Each command group lives in its own file and exposes its
// table; main.cpp lists the groups. A command gets its arguments after the command name
// (global options already removed) and returns the exit code: 0 done, 1 failed, 2 misuse.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include <hotstart/platform/Ed25519.h>

namespace hotstart::pack {

struct PackCommand {
  const char* name;
  const char* usage;  // arguments, e.g. "<file>..."
  const char* summary;
  int (*run)(const std::vector<std::string>& args);
};

// Command groups.
std::span<const PackCommand> FormatCommands();    // keys, digests, containers, MD5 list, server document
std::span<const PackCommand> HotPatchCommands();  // version text, CDN list
std::span<const PackCommand> BundleCommands();    // asset bundles and the bundle configuration they carry
std::span<const PackCommand> SampleCommands();    // server document of a folder of patch files
std::span<const PackCommand> CodeCommands();      // signing keys and metadata images

// Prints "hotstart-pack: <text>" to standard error; returns 1 for use as an exit code.
int Fail(const std::string& text);

// The signing key in `file`, its text cleared from memory once read; nothing (reported) when
// it cannot be read.
std::optional<Ed25519PrivateKey> ReadSigningKey(const std::string& file);

}  // namespace hotstart::pack
