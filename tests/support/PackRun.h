#pragma once
// Runs a built program through the shell (30 s limit): `arguments` is a shell command line,
// quoted by the caller.

#include <sysexits.h>

#include <string>

namespace hotstart::test {

// Exit status of both programs for a bad command line.
inline constexpr int kMisuseStatus = EX_USAGE;

struct PackRun {
  int code = -1;    // exit status, -1 when it did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

[[nodiscard]] PackRun RunProgram(const std::string& program, const std::string& arguments);
// hotstart-pack and hotstart-update.
[[nodiscard]] PackRun RunPack(const std::string& arguments);
[[nodiscard]] PackRun RunUpdate(const std::string& arguments);

}  // namespace hotstart::test
