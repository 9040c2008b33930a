#pragma once
// What the hot-update road shows at one moment: the status line, the amount line and the bar.

#include <string>

namespace hotstart {

struct ProgressView {
  std::string status;  // "解压中...", "加载中...", "下载中..." or empty before the first phase
  std::string amount;  // "{0:F}M/{1:F}M" of done and total, or empty
  float bar = 0;       // 0 to 1

  // Kilobytes shown as megabytes, fixed-point with two decimals: "1.50M/3.00M".
  [[nodiscard]] static std::string Amount(double doneKilobytes, double totalKilobytes);

  bool operator==(const ProgressView&) const = default;
};

}  // namespace hotstart
