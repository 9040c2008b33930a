// Loads a game code library as the start-up does, from its bytes through the code runtime,
// puts its component "ConsumerGame" on a scene object and runs one frame, and prints
// "game code loaded: ConsumerGame registered, started". Exit 1 when the runtime refuses the
// library or the component is missing or did not start.
#include <cstdio>
#include <memory>
#include <string>

#include <hotstart/core/Event.h>
#include <hotstart/core/Log.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/CodeRuntime.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_game_code <game code library>\n");
    return 2;
  }
  auto bytes = hotstart::FileTool::ReadFile(argv[1]);
  if (!bytes) {
    std::fprintf(stderr, "%s\n", bytes.Error().c_str());
    return 1;
  }
  auto loaded = hotstart::CodeRuntime::Instance().LoadAssembly(bytes.Value(), "ConsumerGame.so");
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.Error().c_str());
    return 1;
  }
  std::shared_ptr<hotstart::Component> game = hotstart::ComponentRegistry::Instance().Create("ConsumerGame");
  if (!game) {
    std::printf("game code loaded: ConsumerGame not registered\n");
    return 1;
  }
  bool started = false;
  hotstart::ScopedConnection listener =
      hotstart::Log::AddListener([&](const std::string& text, const std::string&, hotstart::LogLevel) {
        started = started || text == "ConsumerGame started";
      });
  hotstart::Log::SetConsoleOutput(false);  // the listener sees the lines
  hotstart::Engine engine;
  engine.CreateObject("Game")->Attach(std::move(game));
  engine.RunFrame();
  std::printf("game code loaded: ConsumerGame registered, %s\n", started ? "started" : "not started");
  return started ? 0 : 1;
}
