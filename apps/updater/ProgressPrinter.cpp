#include "updater/ProgressPrinter.h"

#include <cmath>

namespace hotstart {
namespace {

float Clamped(float bar) {
  if (!std::isfinite(bar) || bar < 0) return 0;  // 0 / 0 before a total is known
  return bar > 1 ? 1 : bar;
}

}  // namespace

ProgressPrinter::ProgressPrinter(std::FILE* out, bool live) : out_(out), live_(live) {}

ProgressPrinter::~ProgressPrinter() {
  if (listener_.Connected()) {
    listener_.Disconnect();
    Log::SetConsoleOutput(true);
  }
  Finish();
}

void ProgressPrinter::CaptureLog() {
  if (listener_.Connected()) return;
  Log::SetConsoleOutput(false);
  listener_ =
      Log::AddListener([this](const std::string& text, const std::string&, LogLevel level) { PrintLog(level, text); });
}

std::string ProgressPrinter::LiveLine(const ProgressView& view, int width) {
  const int filled = static_cast<int>(std::lround(Clamped(view.bar) * width));
  std::string line = view.status.empty() ? std::string("...") : view.status;
  line += " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(width - filled), '-');
  line += "]";
  if (!view.amount.empty()) line += " " + view.amount;
  return line;
}

void ProgressPrinter::Show(const ProgressView& view) {
  current_ = view;
  if (live_) {
    DrawLive();
    return;
  }
  if (view.status.empty()) return;
  std::string text = view.status;
  if (!view.amount.empty()) text += " " + view.amount;
  if (text == lastPrinted_) return;
  const float bar = Clamped(view.bar);
  const int percent = static_cast<int>(bar * 100);
  const bool changed = view.status != lastStatus_ || percent != lastPercent_ || bar >= 1 || !lastHadAmount_;
  if (!changed) return;
  std::fprintf(out_, "%s\n", text.c_str());
  std::fflush(out_);
  lastPrinted_ = text;
  lastStatus_ = view.status;
  lastPercent_ = percent;
  lastHadAmount_ = !view.amount.empty();
}

void ProgressPrinter::PrintLog(LogLevel level, const std::string& text) {
  ClearLive();
  std::fprintf(out_, "[%s] %s\n", LogLevelName(level).data(), text.c_str());
  DrawLive();
}

void ProgressPrinter::PrintLine(const std::string& text) {
  ClearLive();
  std::fprintf(out_, "%s\n", text.c_str());
  DrawLive();
}

void ProgressPrinter::Finish() {
  if (live_ && liveShown_) {
    std::fputc('\n', out_);
    liveShown_ = false;
    lastDrawn_.clear();
  }
  std::fflush(out_);
}

void ProgressPrinter::ClearLive() {
  if (live_ && liveShown_) {
    std::fputs("\r\x1b[2K", out_);
    liveShown_ = false;
    lastDrawn_.clear();
  }
}

void ProgressPrinter::DrawLive() {
  if (!live_) {
    std::fflush(out_);
    return;
  }
  if (current_.status.empty()) return;
  const std::string line = LiveLine(current_);
  if (liveShown_ && line == lastDrawn_) return;
  std::fprintf(out_, "\r\x1b[2K%s", line.c_str());
  std::fflush(out_);
  liveShown_ = true;
  lastDrawn_ = line;
}

}  // namespace hotstart
