/*
 * Checks, byte for byte, what the progress printer writes to a plain stream and to a terminal, and
 * how a transfer rate is worked out from timed samples. The printer tests write into memory
 * streams and keep the printer in an inner block, so that the newline it writes when it is
 * destroyed is part of the text compared. The terminal tests build their expected output from
 * LiveLine, whose own format is pinned by literal strings. Amounts are passed in kilobytes
 * throughout.
 */
#include "updater/ProgressPrinter.h"
#include "updater/TransferRate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hotstart {
namespace {

// Everything a printer wrote, read back after it is gone.
class Captured {
 public:
  Captured() : file_(open_memstream(&data_, &size_)) {}
  ~Captured() {
    // Closing may still write to the buffer, so it has to come before the free; the buffer belongs
    // to the caller of open_memstream.
    if (file_) std::fclose(file_);
    std::free(data_);
  }
  std::FILE* File() { return file_; }
  std::string Text() {
    // The pointer and the size are only brought up to date by a flush or a close, so reading them
    // without this could miss text.
    std::fflush(file_);
    return std::string(data_, size_);
  }

 private:
  // Both members must stay above file_: members are initialized in this order, and open_memstream
  // writes to them, so initializers running later would wipe its result.
  char* data_ = nullptr;
  std::size_t size_ = 0;
  std::FILE* file_;
};

TEST(ProgressViewTest, AmountIsMegabytesWithTwoDecimals) {
  EXPECT_EQ(ProgressView::Amount(1536, 3072), "1.50M/3.00M");
  EXPECT_EQ(ProgressView::Amount(0, 0), "0.00M/0.00M");
  // 5 KB is 0.005 MB and shows as 0.00M; 1048576 KB stays in megabytes as 1024.00M, with no larger
  // unit.
  EXPECT_EQ(ProgressView::Amount(5, 1024 * 1024), "0.00M/1024.00M");
}

TEST(ProgressPrinterTest, WithoutTerminalOneLinePerPhaseOrWholePercent) {
  Captured out;
  {
    ProgressPrinter printer(out.File(), false);
    printer.Show({"解压中...", ProgressView::Amount(0, 3072), 0});
    printer.Show({"解压中...", ProgressView::Amount(1, 3072), 1.0f / 3072});  // same percent
    printer.Show({"解压中...", ProgressView::Amount(1536, 3072), 0.5f});
    printer.Show({"解压中...", ProgressView::Amount(1536, 3072), 0.5f});  // unchanged
    printer.Show({"加载中...", "", 0});
    printer.Show({"加载中...", "", 0.3f});  // the CDN bar alone moves no line
    printer.PrintLog(LogLevel::Info, "isNetworkRes=True");
    // A phase with nothing to fetch has no fraction, here NaN, and must still print its line.
    printer.Show({"下载中...", ProgressView::Amount(0, 0), std::nanf("")});
  }
  EXPECT_EQ(out.Text(),
            "解压中... 0.00M/3.00M\n"
            "解压中... 1.50M/3.00M\n"
            "加载中...\n"
            "[info] isNetworkRes=True\n"
            "下载中... 0.00M/0.00M\n");
}

TEST(ProgressPrinterTest, OnTerminalRedrawsOneLineAndKeepsLogLinesAboveIt) {
  Captured out;
  {
    ProgressPrinter printer(out.File(), true);
    printer.Show({"下载中...", ProgressView::Amount(512, 1024), 0.5f});
    printer.Show({"下载中...", ProgressView::Amount(512, 1024), 0.5f});  // not drawn again
    // The live line is cleared, the log line written with its newline, and the live line drawn
    // again below it, which is why `half` appears twice in the expected text.
    printer.PrintLog(LogLevel::Error, "Download Error");
    printer.Show({"下载中...", ProgressView::Amount(1024, 1024), 1});
  }
  const std::string half = ProgressPrinter::LiveLine({"下载中...", "0.50M/1.00M", 0.5f});
  const std::string full = ProgressPrinter::LiveLine({"下载中...", "1.00M/1.00M", 1});
  // The default bar has 30 cells, so 0.5 fills 15 of them.
  EXPECT_EQ(half, "下载中... [###############---------------] 0.50M/1.00M");
  EXPECT_EQ(out.Text(),
            "\r\x1b[2K" + half + "\r\x1b[2K[error] Download Error\n\r\x1b[2K" + half + "\r\x1b[2K" + full + "\n");
}

TEST(ProgressPrinterTest, ErrorLinesGoToTheErrorStreamAndTheLiveLineStaysOnTheOutput) {
  Captured out, err;
  {
    ProgressPrinter printer(out.File(), err.File(), true);
    printer.Show({"下载中...", ProgressView::Amount(512, 1024), 0.5f});
    // The message goes to the other stream, yet the live line is still cleared and redrawn on the
    // output, since both streams may show on one terminal.
    printer.PrintLog(LogLevel::Error, "Download Error");
    printer.PrintLog(LogLevel::Warning, "a.bin was answered with HTTP status 404");
  }
  const std::string half = ProgressPrinter::LiveLine({"下载中...", "0.50M/1.00M", 0.5f});
  EXPECT_EQ(err.Text(), "[error] Download Error\n");
  EXPECT_EQ(out.Text(), "\r\x1b[2K" + half + "\r\x1b[2K\r\x1b[2K" + half +
                            "\r\x1b[2K[warning] a.bin was answered with HTTP status 404\n\r\x1b[2K" + half + "\n");
}

TEST(ProgressPrinterTest, LiveLineShowsTheRoundTheRateAndTheTimeLeftWhenKnown) {
  ProgressView view{"下载中...", "0.50M/1.00M", 0.5f};
  EXPECT_EQ(ProgressPrinter::LiveLine(view, 4), "下载中... [##--] 0.50M/1.00M");
  view.round = 2;
  view.rounds = 5;
  view.kilobytesPerSecond = 512;
  // Seconds are rounded up: 61.2 becomes 62 and shows as 1:02.
  view.secondsLeft = 61.2;
  EXPECT_EQ(ProgressPrinter::LiveLine(view, 4), "下载中... [##--] 0.50M/1.00M  round 2/5  512K/s  1:02 left");
  view.kilobytesPerSecond = 3 * 1024;
  view.secondsLeft = 3 * 3600 + 5;
  EXPECT_EQ(ProgressPrinter::LiveLine(view, 4), "下载中... [##--] 0.50M/1.00M  round 2/5  3.00M/s  3:00:05 left");
  // Round 0, a NaN rate and a negative time each mean unknown, and each drops its part of the
  // line.
  view.round = 0;
  view.kilobytesPerSecond = std::nan("");
  view.secondsLeft = -1;
  EXPECT_EQ(ProgressPrinter::LiveLine(view, 4), "下载中... [##--] 0.50M/1.00M");
}

TEST(TransferRateTest, RateOverTheWindowStartsOverWhenTheAmountFalls) {
  TransferRate rate(2);
  EXPECT_EQ(rate.PerSecond(), 0);
  rate.Add(0, 0);
  rate.Add(0.05, 100);
  EXPECT_EQ(rate.PerSecond(), 0) << "too short a span to tell";
  rate.Add(1, 1000);
  EXPECT_DOUBLE_EQ(rate.PerSecond(), 1000);
  // The window now starts at 2 s, and the sample at 1 s is kept as its base: (1600 - 1000) / (4 -
  // 1) = 200.
  rate.Add(4, 1600);  // the samples before 2 s have left the window but the one at its start
  EXPECT_DOUBLE_EQ(rate.PerSecond(), 200);
  // The amount fell from 1600 to 10, so the older samples are dropped; one sample alone gives no
  // rate.
  rate.Add(5, 10);  // a new round starts at 0
  EXPECT_EQ(rate.PerSecond(), 0);
}

}  // namespace
}  // namespace hotstart
