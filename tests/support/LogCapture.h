#pragma once
// Records the log lines written on the main thread while it lives, for tests that assert the
// exact lines.

#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Event.h>
#include <hotstart/core/Log.h>

namespace hotstart::test {

class LogCapture {
 public:
  struct Line {
    LogLevel level;
    std::string text;
    bool operator==(const Line&) const = default;
  };
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  [[nodiscard]] const std::vector<Line>& Lines() const { return lines_; }
  [[nodiscard]] std::vector<std::string> Texts(LogLevel level) const;
  [[nodiscard]] bool Contains(LogLevel level, std::string_view text) const;
  [[nodiscard]] int Count(LogLevel level, std::string_view text) const;
  [[nodiscard]] bool ContainsSubstring(std::string_view part) const;
  void Clear() { lines_.clear(); }

 private:
  std::vector<Line> lines_;
  ScopedConnection listener_;
};

}  // namespace hotstart::test
