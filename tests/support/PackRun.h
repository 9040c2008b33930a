#pragma once
// Runs the built programs (hotstart-pack, hotstart-update) through the shell with a time
// limit: `arguments` is a shell command line, quoted by the caller.

#include <string>

namespace hotstart::test {

struct PackRun {
  int code = -1;    // exit status, -1 when it did not exit
  std::string out;  // standard output
  std::string err;  // standard error
};

// hotstart-pack, at most 30 s.
[[nodiscard]] PackRun RunPack(const std::string& arguments);

// hotstart-update, at most `seconds`. `shellPrefix` runs in the same shell first (a "cd DIR
// && ", a "ulimit -f N;").
[[nodiscard]] PackRun RunUpdate(const std::string& arguments, const std::string& shellPrefix = {}, int seconds = 60);

}  // namespace hotstart::test
