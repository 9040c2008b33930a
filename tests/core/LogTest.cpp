/*
 * Checks that a listener may disconnect itself during its own call without costing another
 * listener a line.
 */
#include <gtest/gtest.h>

#include <hotstart/core/Log.h>

#include "support/LogCapture.h"

namespace hotstart {
namespace {

TEST(Log, CaptureSeesLinesWithLevelsAndListenersMayUnregisterThemselves) {
  test::LogCapture capture;
  int calls = 0;
  Connection self;
  self = Log::AddListener([&](const std::string&, const std::string&, LogLevel) {
    ++calls;
    // Disconnecting while "one" is being delivered keeps "two" from this listener, so calls stays
    // at 1.
    self.Disconnect();
  });
  Log::Info("one");
  Log::Error("two");
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(capture.Lines(), (std::vector<test::LogCapture::Line>{{LogLevel::Info, "one"}, {LogLevel::Error, "two"}}));
  EXPECT_EQ(capture.Count(LogLevel::Error, "two"), 1);
}

}  // namespace
}  // namespace hotstart
