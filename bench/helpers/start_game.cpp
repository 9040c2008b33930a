// The player's start up to the game's first frame, as one process: hotstart-player's scene and
// frame loop (the update road, the signed code, the first scene object), ending at the frame
// in which the game's first scene component starts. Arguments: those of hotstart-player.
#include <cstdio>
#include <string>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/launcher/HotFixStart.h>
#include "player/PlayerOptions.h"
#include "player/PlayerScene.h"
#include "updater/FrameLoop.h"
#include "updater/HostReachability.h"

using namespace hotstart;

int main(int argc, char** argv) {
  auto options = PlayerOptions::Parse(std::vector<std::string>(argv + 1, argv + argc));
  if (!options) {
    std::fprintf(stderr, "start_game: %s\n", options.Error().c_str());
    return 64;
  }
  auto key = PlayerScene::TrustKey(options.Value(), "");
  if (!key) return 64;
  HotFixStart::SetTrustedKey(key.Value());
  Log::SetConsoleOutput(false);
  bool gameFrame = false;
  ScopedConnection listener = Log::AddListener([&gameFrame](const std::string& text, const std::string&, LogLevel) {
    if (text.starts_with("sample game code version ")) gameFrame = true;
  });
  Engine engine;
  engine.App().reachability = HostReachability::Probe(options->update.cdnListHost);
  if (!PlayerScene::Load(engine, options.Value())) return 1;
  FrameLoop::Run(engine, [&] {
    const HotFixStart* start = HotFixStart::Instance();
    return gameFrame || (start && !start->StopReason().empty()) || engine.RealtimeSinceStartup() > 60;
  });
  return gameFrame ? 0 : 3;
}
