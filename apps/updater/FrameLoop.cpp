/*
 * Runs engine frames one after another until a condition holds or the application asks to quit.
 */
#include "updater/FrameLoop.h"

#include <chrono>
#include <thread>

#include <hotstart/engine/Engine.h>

namespace hotstart {

void FrameLoop::Run(Engine& engine, const std::function<bool()>& done, const std::function<void()>& afterFrame,
                    double frameSeconds) {
  while (!done() && !engine.App().QuitRequested()) {
    // Taken before the frame's work, so that work counts toward the frame's length.
    const auto frameEnd = std::chrono::steady_clock::now() + std::chrono::duration<double>(frameSeconds);
    engine.RunFrameFor(frameSeconds);
    if (afterFrame) afterFrame();
    // Asked again so that a finished run does not sleep out its last frame.
    if (done()) break;
    std::this_thread::sleep_until(frameEnd);
  }
}

}  // namespace hotstart
