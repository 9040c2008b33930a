// Bundle bytes from outside (downloads): reading the table and loading every asset must
// fail cleanly on any input.
#include <cstddef>
#include <cstdint>
#include <span>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundle.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool muted = [] {
    hotstart::Log::SetConsoleOutput(false);
    return true;
  }();
  (void)muted;
  auto bundle = hotstart::AssetBundle::LoadFromMemory(std::span(data, size), "fuzz");
  if (!bundle) return 0;
  for (const auto& entry : bundle->Entries()) (void)bundle->LoadAsset(entry.name, entry.type);
  (void)bundle->LoadAllAssets();
  bundle->Unload(true);
  return 0;
}
