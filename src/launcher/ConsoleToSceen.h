#pragma once
// The on-screen log console: while enabled it takes every log line the application writes on
// the main thread, at any level (lines of other threads never reach it), and keeps the latest
// 50 display lines; each frame it draws them as one
// immediate-mode label in a 1200 x 800 reference frame stretched to the screen. Main thread
// only.
//
// A message is split at every "\n" (empty pieces kept) and a piece longer than 120 UTF-16
// code units into lines of 120; the text is UTF-8, so a character outside the Basic
// Multilingual Plane counts 2 units, and a line never ends in the middle of it (that line
// holds 119 units and the character opens the next one).

#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Event.h>
#include <hotstart/core/Log.h>
#include <hotstart/engine/Component.h>

namespace hotstart {

class ConsoleToSceen : public Component {
 public:
  static constexpr int maxLines = 50;
  static constexpr int maxLineLength = 120;

  // The requested font size; the label is drawn with at least 10. Stored: "fontSize".
  int fontSize = 15;

  // The display lines that `logString` adds, in order.
  [[nodiscard]] static std::vector<std::string> SplitLines(std::string_view logString);

  // Adds a message to the display; the stack trace and the level are not shown.
  void Log(const std::string& logString, const std::string& stackTrace, LogLevel type);

  // The kept lines, oldest first, and the display text: those lines joined with "\n".
  [[nodiscard]] const std::vector<std::string>& Lines() const { return _lines; }
  [[nodiscard]] const std::string& LogStr() const { return _logStr; }

  void BindFields(FieldVisitor& fields) override;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void OnGUI() override;

 private:
  std::string _logStr;
  std::vector<std::string> _lines;
  ScopedConnection listener_;
};

}  // namespace hotstart
