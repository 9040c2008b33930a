#pragma once
// Runs a built program through the shell with a time limit: `arguments` is a shell command
// line, quoted by the caller.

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

// `program` at most `seconds`. `shellPrefix` runs in the same shell first (a "cd DIR && ", a
// "ulimit -f N;").
[[nodiscard]] PackRun RunProgram(const std::string& program, const std::string& arguments,
                                 const std::string& shellPrefix = {}, int seconds = 30);
// hotstart-pack (30 s) and hotstart-update (60 s unless told).
[[nodiscard]] PackRun RunPack(const std::string& arguments);
[[nodiscard]] PackRun RunUpdate(const std::string& arguments, const std::string& shellPrefix = {}, int seconds = 60);

// Any shell command line; the caller bounds its time (with timeout(1), say).
[[nodiscard]] PackRun RunShell(const std::string& command);

}  // namespace hotstart::test
