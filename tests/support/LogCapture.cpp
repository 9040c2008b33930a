/*
 * Listens to the log for as long as the object lives and answers queries by scanning the recorded
 * lines in order of arrival.
 */
#include "support/LogCapture.h"

#include <algorithm>

namespace hotstart::test {

LogCapture::LogCapture() {
  // The listener captures `this`; listener_ is declared after lines_, so it disconnects before the
  // list is destroyed.
  listener_ = Log::AddListener([this](const std::string& text, const std::string&, LogLevel level) {
    lines_.push_back({level, text});
  });
}

LogCapture::~LogCapture() = default;

std::vector<std::string> LogCapture::Texts(LogLevel level) const {
  std::vector<std::string> out;
  for (const auto& line : lines_)
    if (line.level == level) out.push_back(line.text);
  return out;
}

bool LogCapture::Contains(LogLevel level, std::string_view text) const { return Count(level, text) > 0; }

// Matches level and whole text, whereas ContainsSubstring accepts any level.
int LogCapture::Count(LogLevel level, std::string_view text) const {
  return static_cast<int>(
      std::count_if(lines_.begin(), lines_.end(), [&](const Line& l) { return l.level == level && l.text == text; }));
}

bool LogCapture::ContainsSubstring(std::string_view part) const {
  return std::any_of(lines_.begin(), lines_.end(),
                     [&](const Line& l) { return l.text.find(part) != std::string::npos; });
}

}  // namespace hotstart::test
