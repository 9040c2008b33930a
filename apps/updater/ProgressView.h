#pragma once
// What the hot-update road shows at one moment: the status line, the amount line and the bar.

#include <string>

namespace hotstart {

struct ProgressView {
  std::string status;  // "解压中...", "加载中...", "下载中..." or empty before the first phase
  std::string amount;  // "{0:F}M/{1:F}M" of done and total, or empty
  float bar = 0;       // 0 to 1
  // For a terminal's live line: the download round (1 up to `rounds`, 0 outside a download),
  // the rate of the moving amount in kilobytes per second (0 while unknown) and the seconds
  // left at that rate (below 0 while unknown).
  int round = 0;
  int rounds = 0;
  double kilobytesPerSecond = 0;
  double secondsLeft = -1;

  // Kilobytes shown as megabytes, fixed-point with two decimals: "1.50M/3.00M".
  [[nodiscard]] static std::string Amount(double doneKilobytes, double totalKilobytes);

  bool operator==(const ProgressView&) const = default;
};

}  // namespace hotstart
