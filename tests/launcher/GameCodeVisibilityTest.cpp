// Game code built with hidden symbol visibility, as phone builds often are, still reaches the
// host's singletons and settings: their storage is in the library, not in the headers it
// compiles. The default-visibility build is checked alike.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <string>
#include <utility>

#include <hotstart/core/Log.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/PilvexWebDetail.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/platform/Ping.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/resources/ObjectManager.h>
#include <hotstart/resources/ResourceManager.h>
#include <hotstart/ui/UIManager.h>
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

struct Build {
  const char* name;
  const char* path;
  bool exportsUnmarked;  // a function not marked for export is found by name
};

class GameCodeVisibilityTest : public testing::TestWithParam<Build> {
 protected:
  void SetUp() override {
    auto loaded = CodeRuntime::Instance().LoadAssembly(ToBytes(test::ReadFile(GetParam().path)), "GameCode.so");
    ASSERT_TRUE(loaded) << loaded.Error();
    module_ = loaded.Value();
  }

  template <class Function>
  Function* Symbol(const char* name) const {
    return reinterpret_cast<Function*>(dlsym(module_->handle, name));
  }

  const CodeModule* module_ = nullptr;
};

TEST_P(GameCodeVisibilityTest, TheGameCodesSingletonsAndSettingsAreTheHosts) {
  EXPECT_EQ(Symbol<int()>("hotstart_probe_unmarked") != nullptr, GetParam().exportsUnmarked)
      << "the module is built with the visibility its name says";
  auto* state = Symbol<const void*(const char*)>("hotstart_probe_state");
  ASSERT_NE(state, nullptr);

  Engine engine;
  test::LogCapture log;  // the hot-patch manager, made without a settings object, logs an error
  const std::pair<const char*, const void*> hosts[] = {
      {"MD5Manager", &MD5Manager::Instance()},
      {"ObjectManager", &ObjectManager::Instance()},
      {"AssetBundleManager", &AssetBundleManager::Instance()},
      {"ResourceManager", &ResourceManager::Instance()},
      {"UIManager", &UIManager::Instance()},
      {"HotPatchManager", &HotPatchManager::Instance()},
      {"ComponentRegistry", &ComponentRegistry::Instance()},
      {"CodeRuntime", &CodeRuntime::Instance()},
      {"HotPatchManager::Config", &HotPatchManager::Config()},
      {"HotPatchManager::hotResUrl", &HotPatchManager::hotResUrl},
      {"HotPatchManager::hotResDir", &HotPatchManager::hotResDir},
      {"HotPatchManager::hotUrl", &HotPatchManager::hotUrl},
      {"PilvexWebDetail::publicPingAddress", &PilvexWebDetail::publicPingAddress},
      {"PilvexWebDetail::fetchTimeoutSeconds", &PilvexWebDetail::fetchTimeoutSeconds},
      {"IcmpEcho::allowDatagramSocket", &IcmpEcho::allowDatagramSocket},
      {"IcmpEcho::allowRawSocket", &IcmpEcho::allowRawSocket},
  };
  for (const auto& [name, host] : hosts) EXPECT_EQ(state(name), host) << name;
}

TEST_P(GameCodeVisibilityTest, SettingsWrittenOnOneSideAreReadOnTheOther) {
  auto* cdnHost = Symbol<const char*()>("hotstart_probe_cdn_host");
  auto* probeTimeout = Symbol<double()>("hotstart_probe_probe_timeout");
  auto* hotResDir = Symbol<const char*()>("hotstart_probe_hot_res_dir");
  auto* set = Symbol<void(const char*, double, const char*)>("hotstart_probe_set");
  ASSERT_TRUE(cdnHost && probeTimeout && hotResDir && set);
  const HotPatchManager::Settings saved = HotPatchManager::Config();
  const std::string savedDir = HotPatchManager::hotResDir;

  HotPatchManager::Config().cdnHost = "127.0.0.2:8080";
  HotPatchManager::Config().probeTimeoutSeconds = 1.25;
  HotPatchManager::hotResDir = "/FromHost/";
  EXPECT_STREQ(cdnHost(), "127.0.0.2:8080");
  EXPECT_EQ(probeTimeout(), 1.25);
  EXPECT_STREQ(hotResDir(), "/FromHost/");

  set("127.0.0.3", 0.5, "/FromGame/");
  EXPECT_EQ(HotPatchManager::Config().cdnHost, "127.0.0.3");
  EXPECT_EQ(HotPatchManager::Config().probeTimeoutSeconds, 0.5);
  EXPECT_EQ(HotPatchManager::hotResDir, "/FromGame/");

  HotPatchManager::Config() = saved;
  HotPatchManager::hotResDir = savedDir;
}

INSTANTIATE_TEST_SUITE_P(Builds, GameCodeVisibilityTest,
                         testing::Values(Build{"Hidden", HOTSTART_TEST_GAME_CODE_HIDDEN, false},
                                         Build{"Default", HOTSTART_TEST_GAME_CODE_1, true}),
                         [](const testing::TestParamInfo<Build>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hotstart
