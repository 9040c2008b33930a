/*
 * Divides both kilobyte counts by 1024 and formats them, so 512 of 2048 reads "0.50M/2.00M".
 */
#include "updater/ProgressView.h"

#include <cstdio>

namespace hotstart {

std::string ProgressView::Amount(double doneKilobytes, double totalKilobytes) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2fM/%.2fM", doneKilobytes / 1024.0, totalKilobytes / 1024.0);
  return text;
}

}  // namespace hotstart
