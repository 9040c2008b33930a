#pragma once
// Runs the built hotstart-pack tool through the shell (30 s limit): `arguments` is a shell
// command line, quoted by the caller.

#include <string>

namespace hotstart::test {

struct PackRun {
  int code = -1;    // exit status, -1 when it did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

[[nodiscard]] PackRun RunPack(const std::string& arguments);

}  // namespace hotstart::test
