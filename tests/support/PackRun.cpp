/*
 * Runs a program through popen, collecting standard output from the pipe and standard error from a
 * temporary file that is read once the process has ended.
 */
#include "support/PackRun.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>

#include "support/TempDir.h"

namespace hotstart::test {
namespace {

PackRun Run(const std::string& program, const std::string& arguments, const std::string& shellPrefix, int seconds) {
  TempDir errDir;
  const std::string errPath = (errDir.Path() / "stderr").string();
  // The prefix stands before timeout, so its own commands do not count against the limit.
  const std::string command =
      shellPrefix + "timeout " + std::to_string(seconds) + " '" + program + "' " + arguments + " 2>'" + errPath + "'";
  PackRun r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
  // pclose waits for the shell, so the error file is complete when it is read below.
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  r.err = ReadFile(errPath);
  return r;
}

}  // namespace

PackRun RunPack(const std::string& arguments) { return Run(HOTSTART_PACK, arguments, {}, 30); }

PackRun RunUpdate(const std::string& arguments, const std::string& shellPrefix, int seconds) {
  return Run(HOTSTART_UPDATE, arguments, shellPrefix, seconds);
}

}  // namespace hotstart::test
