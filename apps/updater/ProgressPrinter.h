#pragma once
// Prints the road's progress and the log as a person expects: on a terminal one live line
// (status, bar, amount, and while an amount moves the round, the rate and the time left)
// redrawn in place, with log lines printed above it; otherwise one line per change of the
// phase or of the whole percent. Every log line carries its level; error lines go to the
// error stream, all others with the progress to the output stream.

#include <cstdio>
#include <string>

#include <hotstart/core/Log.h>
#include "updater/ProgressView.h"

namespace hotstart {

class ProgressPrinter {
 public:
  // `out` and `err` stay owned by the caller. `live`: redraw one line in place on `out` (a
  // terminal). Without `err` every line goes to `out`.
  ProgressPrinter(std::FILE* out, std::FILE* err, bool live);
  ProgressPrinter(std::FILE* out, bool live) : ProgressPrinter(out, out, live) {}
  ~ProgressPrinter();
  ProgressPrinter(const ProgressPrinter&) = delete;
  ProgressPrinter& operator=(const ProgressPrinter&) = delete;

  // Routes the log here (and mutes the platform's own console copy) until destroyed.
  void CaptureLog();

  void Show(const ProgressView& view);
  // "[level] text" on a line of its own; error lines on the error stream.
  void PrintLog(LogLevel level, const std::string& text);
  // A plain line of its own (results, errors of the tool itself).
  void PrintLine(const std::string& text);
  // Ends the live line so that what follows starts on a fresh line.
  void Finish();

  // The live line's text: status, a bar of `width` cells, amount.
  [[nodiscard]] static std::string LiveLine(const ProgressView& view, int width = 30);

 private:
  void ClearLive();
  void DrawLive();

  std::FILE* out_;
  std::FILE* err_;
  bool live_;
  bool liveShown_ = false;
  ProgressView current_;
  std::string lastDrawn_;
  std::string lastPrinted_;
  std::string lastStatus_;
  int lastPercent_ = -1;
  bool lastHadAmount_ = false;
  ScopedConnection listener_;
};

}  // namespace hotstart
