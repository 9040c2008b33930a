#pragma once
// Runs the built hotstart-pack tool (30 s limit) through the shell.

#include <string>

namespace hotstart::test {

struct PackRun {
  int code = -1;
  std::string out;  // standard output and standard error together
};

[[nodiscard]] PackRun RunPack(const std::string& arguments);

}  // namespace hotstart::test
