#include "support/PackRun.h"

#include <array>
#include <cstdio>
#include <sys/wait.h>

namespace hotstart::test {

PackRun RunPack(const std::string& arguments) {
  const std::string command = "timeout 30 " HOTSTART_BINARY_DIR "/hotstart-pack " + arguments + " 2>&1";
  PackRun r;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
  const int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

}  // namespace hotstart::test
