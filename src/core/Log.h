#pragma once
// Application log: four levels, listeners called on the main thread for every line written on
// the main thread (the thread that loaded the library). Any thread may write; the platform
// writes each line to standard error as "[level] text" unless muted, and a line written on
// another thread reaches no listener.

#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <typeinfo>

#include <hotstart/core/Event.h>

namespace hotstart {

enum class LogLevel { Debug, Info, Warning, Error };

[[nodiscard]] std::string_view LogLevelName(LogLevel level);

// A type's name as it reads in source ("std::runtime_error"), for log lines.
[[nodiscard]] std::string ReadableTypeName(const std::type_info& type);
// A caught error as a log line tells it: its kind and its message ("std::runtime_error: disk full").
[[nodiscard]] std::string DescribeError(const std::exception& error);

// Listener: text, stack trace (empty where the platform has none), level.
using LogListener = std::function<void(const std::string& text, const std::string& stack, LogLevel level)>;

class Log {
 public:
  static void Debug(std::string_view text) { Write(LogLevel::Debug, text); }
  static void Info(std::string_view text) { Write(LogLevel::Info, text); }
  static void Warning(std::string_view text) { Write(LogLevel::Warning, text); }
  static void Error(std::string_view text) { Write(LogLevel::Error, text); }
  static void Write(LogLevel level, std::string_view text);

  // Listeners run in registration order, each until its connection is disconnected (hold it
  // in a ScopedConnection). A listener may add or remove listeners while it runs. Main thread only.
  [[nodiscard]] static Connection AddListener(LogListener listener);

  // Lines below this level are dropped before the listeners and the console.
  static void SetMinimumLevel(LogLevel level);
  // Off: nothing goes to standard error (the listeners still run). Default: on.
  static void SetConsoleOutput(bool on);
};

}  // namespace hotstart
