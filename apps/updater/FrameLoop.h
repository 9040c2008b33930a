#pragma once
// The frame loop of hotstart-update: frames of a fixed length on the real clock. A frame
// spends its time waiting for and handling I/O, so a chain of short requests does not cost a
// frame each; only what waits for a frame sleeps out the rest of one.

#include <functional>

namespace hotstart {

class Engine;

class FrameLoop {
 public:
  static constexpr double kFrameSeconds = 1.0 / 60.0;

  // Runs frames until `done()` or a quit request; `afterFrame` (may be empty) runs after each.
  static void Run(Engine& engine, const std::function<bool()>& done, const std::function<void()>& afterFrame = {},
                  double frameSeconds = kFrameSeconds);
};

}  // namespace hotstart
