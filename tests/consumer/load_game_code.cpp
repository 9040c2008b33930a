// Loads a game code library as the start-up does, from its bytes through the code runtime,
// and prints "game code loaded: ConsumerGame registered". Exit 1 when the runtime refuses it.
#include <cstdio>

#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/platform/ComponentRegistry.h>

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
  const bool registered = hotstart::ComponentRegistry::Instance().Create("ConsumerGame") != nullptr;
  std::printf("game code loaded: ConsumerGame %s\n", registered ? "registered" : "not registered");
  return registered ? 0 : 1;
}
