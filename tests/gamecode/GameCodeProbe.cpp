// A tiny game code library for the code runtime's tests, built in several versions. Loading
// it logs "game code probe <version> loaded" once and registers the component
// "GameCodeProbe", whose Awake logs "game code probe <version> awake". It names the instance of
// a system singleton that it reaches, for the tests.
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/platform/ComponentRegistry.h>
#include <hotstart/platform/Log.h>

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

// The instance of a system singleton as the game code sees it.
extern "C" const void* hotstart_probe_md5_manager() { return &hotstart::MD5Manager::Instance(); }
