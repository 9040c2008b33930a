#include <hotstart/core/Log.h>

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

namespace hotstart {
namespace {

struct LogState {
  // Touched on the main thread only.
  Event<const std::string&, const std::string&, LogLevel> listeners;
  std::atomic<LogLevel> minimum{LogLevel::Debug};
  std::atomic<bool> console{true};
};

// The thread that loads the library: the main thread.
const std::thread::id g_mainThread = std::this_thread::get_id();

LogState& State() {
  static auto* state = new LogState();  // outlives every static user
  return *state;
}

}  // namespace

std::string_view LogLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

std::string ReadableTypeName(const std::type_info& type) {
  int status = 0;
  const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                         &std::free);
  return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

std::string DescribeError(const std::exception& error) { return ReadableTypeName(typeid(error)) + ": " + error.what(); }

void Log::Write(LogLevel level, std::string_view text) {
  LogState& state = State();
  if (level < state.minimum) return;
  const std::string line(text);
  if (state.console) std::fprintf(stderr, "[%s] %s\n", LogLevelName(level).data(), line.c_str());
  // The listeners belong to the main thread: a line of another thread goes to standard error only.
  if (std::this_thread::get_id() != g_mainThread) return;
  static const std::string noStack;
  state.listeners.Raise(line, noStack, level);
}

Connection Log::AddListener(LogListener listener) { return State().listeners.Sink().Connect(std::move(listener)); }

void Log::SetMinimumLevel(LogLevel level) { State().minimum = level; }
void Log::SetConsoleOutput(bool on) { State().console = on; }

}  // namespace hotstart
