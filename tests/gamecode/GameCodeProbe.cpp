// A tiny game code library for the code runtime's tests, built in several versions. Loading
// it logs "game code probe <version> loaded" once and registers the component
// "GameCodeProbe", whose Awake logs "game code probe <version> awake". It names the system's
// singletons and settings as it reaches them, and reads and writes settings, for the tests;
// one build of it has hidden symbol visibility, as a game's code may be built.
#include <string_view>

#include <hotstart/core/Log.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/PilvexWebDetail.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/platform/Ping.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/ResourceManager.h>
#include <hotstart/ui/UIManager.h>

#ifndef PROBE_VERSION
#error "PROBE_VERSION names the build"
#endif

#ifdef PROBE_UNRESOLVED
// Defined nowhere: the loader must refuse the library.
extern "C" int hotstart_probe_missing_function();
#endif

namespace {

class GameCodeProbe : public hotstart::Component {
 protected:
  void Awake() override { hotstart::Log::Info("game code probe " PROBE_VERSION " awake"); }
};
HOTSTART_REGISTER_COMPONENT(GameCodeProbe);

[[maybe_unused]] const bool loaded = [] {
#ifdef PROBE_UNRESOLVED
  if (hotstart_probe_missing_function() != 0) return false;
#endif
  hotstart::Log::Info("game code probe " PROBE_VERSION " loaded");
  return true;
}();

}  // namespace

// What the tests look up; exported whatever visibility the rest is built with.
#define PROBE_EXPORT extern "C" [[gnu::visibility("default")]]

// The instance of a system singleton as the game code sees it.
PROBE_EXPORT const void* hotstart_probe_md5_manager() { return &hotstart::MD5Manager::Instance(); }

// The named singleton or setting as the game code reaches it; nullptr for an unknown name.
PROBE_EXPORT const void* hotstart_probe_state(const char* name) {
  using namespace hotstart;
  const std::string_view n(name);
  if (n == "MD5Manager") return &MD5Manager::Instance();
  if (n == "ObjectManager") return &ObjectManager::Instance();
  if (n == "AssetBundleManager") return &AssetBundleManager::Instance();
  if (n == "ResourceManager") return &ResourceManager::Instance();
  if (n == "UIManager") return &UIManager::Instance();
  if (n == "HotPatchManager") return &HotPatchManager::Instance();
  if (n == "ComponentRegistry") return &ComponentRegistry::Instance();
  if (n == "CodeRuntime") return &CodeRuntime::Instance();
  if (n == "HotPatchManager::Config") return &HotPatchManager::Config();
  if (n == "HotPatchManager::hotResUrl") return &HotPatchManager::hotResUrl;
  if (n == "HotPatchManager::hotResDir") return &HotPatchManager::hotResDir;
  if (n == "HotPatchManager::hotUrl") return &HotPatchManager::hotUrl;
  if (n == "PilvexWebDetail::publicPingAddress") return &PilvexWebDetail::publicPingAddress;
  if (n == "PilvexWebDetail::fetchTimeoutSeconds") return &PilvexWebDetail::fetchTimeoutSeconds;
  if (n == "IcmpEcho::allowDatagramSocket") return &IcmpEcho::allowDatagramSocket;
  if (n == "IcmpEcho::allowRawSocket") return &IcmpEcho::allowRawSocket;
  return nullptr;
}

// Settings read and written by the game code's own code.
PROBE_EXPORT const char* hotstart_probe_cdn_host() { return hotstart::HotPatchManager::Config().cdnHost.c_str(); }
PROBE_EXPORT double hotstart_probe_probe_timeout() { return hotstart::HotPatchManager::Config().probeTimeoutSeconds; }
PROBE_EXPORT const char* hotstart_probe_hot_res_dir() { return hotstart::HotPatchManager::hotResDir.c_str(); }
PROBE_EXPORT void hotstart_probe_set(const char* cdnHost, double probeTimeoutSeconds, const char* hotResDir) {
  hotstart::HotPatchManager::Config().cdnHost = cdnHost;
  hotstart::HotPatchManager::Config().probeTimeoutSeconds = probeTimeoutSeconds;
  hotstart::HotPatchManager::hotResDir = hotResDir;
}

// Not marked for export: found by name only when the build's visibility is the default.
extern "C" int hotstart_probe_unmarked() { return 1; }
