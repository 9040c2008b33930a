// The Android bridge off Android: there is no Java side, so a command goes nowhere.
#include <gtest/gtest.h>

#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/platform/AndroidBridge.h>
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart::test {
namespace {

namespace fs = std::filesystem;

TEST(AndroidBridgeTest, WithoutAJavaSideACommandRunsNothingAndLogsNothing) {
  TempDir dir;
  const fs::path trace = dir.Path() / "ran";
  LogCapture log;
  android::RuntimeExecAsync("touch '" + trace.string() + "'");
  EXPECT_FALSE(fs::exists(trace));
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace hotstart::test
