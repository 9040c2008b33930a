/*
 * Turns progress snapshots and log messages into console text. Show keeps the newest snapshot,
 * then either redraws a single line in place or prints a new line when enough has changed.
 * PrintLog and PrintLine erase the live line, write their own and have the kept snapshot drawn
 * again below it. liveShown_ and lastDrawn_ record what stands on the terminal, so the steps that
 * erase or end the line reset both.
 */
#include "updater/ProgressPrinter.h"

#include <algorithm>
#include <cmath>

namespace hotstart {
namespace {

float Clamped(float bar) {
  if (!std::isfinite(bar) || bar < 0) return 0;  // 0 / 0 before a total is known
  return bar > 1 ? 1 : bar;
}

// The unit changes at 1024, so 512 prints as "512K/s" and 1536 as "1.50M/s".
std::string Rate(double kilobytesPerSecond) {
  char text[32];
  if (kilobytesPerSecond >= 1024)
    std::snprintf(text, sizeof text, "%.2fM/s", kilobytesPerSecond / 1024.0);
  else
    std::snprintf(text, sizeof text, "%.0fK/s", kilobytesPerSecond);
  return text;
}

std::string TimeLeft(double seconds) {
  // Capped at 99:59:59 before the cast, which keeps a huge estimate in range. Rounding up turns
  // 75.2 into 76, shown as "1:16 left".
  const auto whole = static_cast<long long>(std::ceil(std::min(seconds, 359999.0)));
  char text[32];
  if (whole >= 3600)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld left", whole / 3600, whole / 60 % 60, whole % 60);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld left", whole / 60, whole % 60);
  return text;
}

}  // namespace

ProgressPrinter::ProgressPrinter(std::FILE* out, std::FILE* err, bool live) : out_(out), err_(err), live_(live) {}

ProgressPrinter::~ProgressPrinter() {
  // Disconnected first because the listener calls into this object; the console copy is switched
  // back on only if CaptureLog had muted it.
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
  // The clamp keeps this between 0 and a non-negative width, so neither append count below goes
  // negative; 0.5 of 30 cells fills 15.
  const int filled = static_cast<int>(std::lround(Clamped(view.bar) * width));
  std::string line = view.status.empty() ? std::string("...") : view.status;
  line += " [";
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(width - filled), '-');
  line += "]";
  if (!view.amount.empty()) line += " " + view.amount;
  if (view.round > 0) line += "  round " + std::to_string(view.round) + "/" + std::to_string(view.rounds);
  if (view.kilobytesPerSecond > 0 && std::isfinite(view.kilobytesPerSecond))
    line += "  " + Rate(view.kilobytesPerSecond);
  if (view.secondsLeft >= 0 && std::isfinite(view.secondsLeft)) line += "  " + TimeLeft(view.secondsLeft);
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
  // Compared with the last printed line, not the last snapshot. At an unchanged percent a line
  // still prints when the first amount follows a bare status or when the bar is full, so the
  // closing amount is not lost.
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
  std::FILE* stream = level == LogLevel::Error ? err_ : out_;
  std::fprintf(stream, "[%s] %s\n", LogLevelName(level).data(), text.c_str());
  if (stream != out_) std::fflush(stream);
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
  // An identical line already on screen is left alone, which avoids needless terminal writes.
  if (liveShown_ && line == lastDrawn_) return;
  std::fprintf(out_, "\r\x1b[2K%s", line.c_str());
  std::fflush(out_);
  liveShown_ = true;
  lastDrawn_ = line;
}

}  // namespace hotstart
