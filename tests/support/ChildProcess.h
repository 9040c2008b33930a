#pragma once
// A program run as a child process with its output in a file, for tests and benchmarks that
// need the real binary: started, killed at a chosen moment, waited for with a time bound.

#include <string>
#include <vector>

#include <sys/types.h>

namespace hotstart::test {

class ChildProcess {
 public:
  // Starts `program` with `args`; standard output and error go to `outputFile`. Throws
  // std::runtime_error when it cannot be started.
  ChildProcess(const std::string& program, const std::vector<std::string>& args, const std::string& outputFile);
  // Kills a child that is still running and reaps it.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  void Kill(int signal);
  // Waits at most `seconds`; false when it is still running then.
  [[nodiscard]] bool Wait(double seconds);
  // After Wait: the exit status, or 128 + the signal that ended it.
  [[nodiscard]] int Status() const { return status_; }
  // After Wait: the child's peak resident set in kilobytes; never below what this process had
  // resident when it started the child (the kernel counts those pages until the child execs).
  [[nodiscard]] long PeakKilobytes() const { return peakKilobytes_; }

 private:
  pid_t pid_ = -1;
  int status_ = -1;
  long peakKilobytes_ = 0;
};

}  // namespace hotstart::test
