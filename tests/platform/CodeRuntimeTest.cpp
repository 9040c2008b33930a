#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/platform/ComponentRegistry.h>
#include <hotstart/platform/Engine.h>
#include <hotstart/platform/Log.h>
#include "support/TempDir.h"

namespace hotstart {
namespace {

Bytes LibraryBytes(const char* path) { return ToBytes(test::ReadFile(path)); }

const CodeModule* Load(const Bytes& bytes, const char* name) {
  auto loaded = CodeRuntime::Instance().LoadAssembly(bytes, name);
  EXPECT_TRUE(loaded) << loaded.Error();
  return loaded ? loaded.Value() : nullptr;
}

// Makes the registered probe on a fresh object; its Awake names the version that made it.
std::string AwakeLineOfProbe(Engine& engine) {
  LogCapture log;
  auto component = ComponentRegistry::Instance().Create("GameCodeProbe");
  if (!component) return "not registered";
  engine.CreateObject("probe")->Attach(std::move(component));
  for (const auto& line : log.Lines())
    if (line.text.ends_with(" awake")) return line.text;
  return "no awake line";
}

// The whole life of game code in one process: the runtime is process-wide and never unloads.
TEST(CodeRuntimeTest, LoadedCodeRegistersWithTheHostAndSameBytesGiveTheLoadedModule) {
  Engine engine;
  const Bytes v1 = LibraryBytes(HOTSTART_TEST_GAME_CODE_1);
  const Bytes v2 = LibraryBytes(HOTSTART_TEST_GAME_CODE_2);
  const std::size_t before = CodeRuntime::Instance().Modules().size();

  LogCapture log;
  const CodeModule* first = Load(v1, "GameCode.so");
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 1 loaded"), 1);
  EXPECT_EQ(first->name, "GameCode.so");
  EXPECT_EQ(first->sha256.size(), 64u);
  EXPECT_EQ(AwakeLineOfProbe(engine), "game code probe 1 awake");
  // Its singletons are the host's: the storage the headers define binds to the library's.
  auto singleton = reinterpret_cast<const void* (*)()>(dlsym(first->handle, "hotstart_probe_md5_manager"));
  ASSERT_NE(singleton, nullptr);
  EXPECT_EQ(singleton(), &MD5Manager::Instance());

  // The same bytes again, under any name: the module already loaded, its initialisers not rerun.
  EXPECT_EQ(Load(v1, "again.so"), first);
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 1 loaded"), 1);
  EXPECT_EQ(CodeRuntime::Instance().Modules().size(), before + 1);

  // Other bytes: a new module whose registrations replace the first one's.
  const CodeModule* second = Load(v2, "GameCode.so");
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_NE(second->handle, first->handle);
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe 2 loaded"), 1);
  EXPECT_EQ(AwakeLineOfProbe(engine), "game code probe 2 awake");
  EXPECT_EQ(CodeRuntime::Instance().Modules().size(), before + 2);
}

TEST(CodeRuntimeTest, CodeIsLoadedFromASealedAnonymousFile) {
  const CodeModule* module = Load(LibraryBytes(HOTSTART_TEST_GAME_CODE_1), "GameCode.so");
  ASSERT_NE(module, nullptr);
  const int seals = fcntl(module->descriptor, F_GET_SEALS);
  for (int seal : {F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_WRITE, F_SEAL_SEAL}) EXPECT_TRUE(seals & seal) << seal;
  const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(module->descriptor));
  EXPECT_TRUE(target.string().starts_with("/memfd:GameCode.so")) << target;
  EXPECT_EQ(write(module->descriptor, "x", 1), -1);
}

TEST(CodeRuntimeTest, ALibraryTheLoaderRefusesIsAnErrorWithTheLoadersText) {
  const struct {
    const char* what;
    Bytes bytes;
    const char* loaderText;
  } cases[] = {
      {"not a library", ToBytes("#!/bin/sh\n" + std::string(200, '#') + "\necho not code\n"), "invalid ELF header"},
      {"empty", {}, "file too short"},
      {"a symbol defined nowhere", LibraryBytes(HOTSTART_TEST_GAME_CODE_UNRESOLVED),
       "undefined symbol: hotstart_probe_missing_function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = CodeRuntime::Instance().Modules().size();
    LogCapture log;
    auto loaded = CodeRuntime::Instance().LoadAssembly(c.bytes, "Broken.so");
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.Error().starts_with("cannot load code assembly 'Broken.so': ")) << loaded.Error();
    EXPECT_NE(loaded.Error().find(c.loaderText), std::string::npos) << loaded.Error();
    EXPECT_EQ(CodeRuntime::Instance().Modules().size(), before);
    EXPECT_FALSE(log.ContainsSubstring("game code probe unresolved loaded"));
  }
}

}  // namespace
}  // namespace hotstart
