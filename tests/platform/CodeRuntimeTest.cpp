#include <gtest/gtest.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/platform/CodeRuntime.h>
#include "support/LogCapture.h"
#include "support/ProcessState.h"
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
  test::LogCapture log;
  auto component = ComponentRegistry::Instance().Create("GameCodeProbe");
  if (!component) return "not registered";
  engine.CreateObject("probe")->Attach(std::move(component));
  for (const auto& line : log.Lines())
    if (line.text.ends_with(" awake")) return line.text;
  return "no awake line";
}

// Each test starts with the runtime and the component registry as a new process has them.
class CodeRuntimeTest : public ::testing::Test {
  test::FreshCode fresh_;
};

// The whole life of game code in one process: the runtime is process-wide and never unloads.
TEST_F(CodeRuntimeTest, LoadedCodeRegistersWithTheHostAndSameBytesGiveTheLoadedModule) {
  Engine engine;
  const Bytes v1 = LibraryBytes(HOTSTART_TEST_GAME_CODE_1);
  const Bytes v2 = LibraryBytes(HOTSTART_TEST_GAME_CODE_2);
  const std::size_t before = CodeRuntime::Instance().Modules().size();

  test::LogCapture log;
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

TEST_F(CodeRuntimeTest, CodeIsLoadedFromASealedAnonymousFile) {
  const CodeModule* module = Load(LibraryBytes(HOTSTART_TEST_GAME_CODE_1), "GameCode.so");
  ASSERT_NE(module, nullptr);
  const int seals = fcntl(module->descriptor, F_GET_SEALS);
  for (int seal : {F_SEAL_SHRINK, F_SEAL_GROW, F_SEAL_WRITE, F_SEAL_SEAL}) EXPECT_TRUE(seals & seal) << seal;
  const auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(module->descriptor));
  EXPECT_TRUE(target.string().starts_with("/memfd:GameCode.so")) << target;
  EXPECT_EQ(write(module->descriptor, "x", 1), -1);
}

TEST_F(CodeRuntimeTest, ALibraryTheLoaderRefusesIsAnErrorWithTheLoadersText) {
  const struct {
    const char* what;
    Bytes bytes;
    const char* loaderText;
  } cases[] = {
      {"not a library", ToBytes("#!/bin/sh\n" + std::string(200, '#') + "\necho not code\n"), "no ELF file"},
      {"empty", {}, "no ELF file"},
      {"a symbol defined nowhere", LibraryBytes(HOTSTART_TEST_GAME_CODE_UNRESOLVED),
       "undefined symbol: hotstart_probe_missing_function"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = CodeRuntime::Instance().Modules().size();
    test::LogCapture log;
    auto loaded = CodeRuntime::Instance().LoadAssembly(c.bytes, "Broken.so");
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.Error().starts_with("cannot load code assembly 'Broken.so': ")) << loaded.Error();
    EXPECT_NE(loaded.Error().find(c.loaderText), std::string::npos) << loaded.Error();
    EXPECT_EQ(CodeRuntime::Instance().Modules().size(), before);
    EXPECT_FALSE(log.ContainsSubstring("game code probe unresolved loaded"));
  }
}

// The library's version note, found by its owner and version text, rewritten to `version`
// (of the same length).
Bytes WithVersionNote(Bytes library, const std::string& version) {
  const std::string from = std::string("hotstart\0\0\0\0", 12) + std::string(CodeRuntime::Version());
  const std::string text(library.begin(), library.end());
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << "no version note";
  EXPECT_EQ(version.size(), CodeRuntime::Version().size());
  if (at != std::string::npos) std::copy(version.begin(), version.end(), library.begin() + at + 12);
  return library;
}

// Game code built against another hotstart may see other classes than the host's: it is refused
// before any of its code runs (no static initialiser, no registration), naming both versions.
TEST_F(CodeRuntimeTest, OnlyALibraryBuiltAgainstThisMajorMinorVersionLoads) {
  const std::string ours(CodeRuntime::Version());
  const std::string notBuilt = ", this is hotstart " + ours + "; it must be built again against this version";
  const struct {
    const char* what;
    Bytes bytes;
    std::string reason;
  } cases[] = {
      {"no version note", LibraryBytes(HOTSTART_TEST_GAME_CODE_UNNOTED),
       "it carries no hotstart version note (a game library is built with hotstart_game_library()); this is "
       "hotstart " +
           ours},
      {"another minor version", LibraryBytes(HOTSTART_TEST_GAME_CODE_OTHER_MINOR),
       std::string("it was built against hotstart ") + HOTSTART_TEST_GAME_CODE_OTHER_MINOR_VERSION + notBuilt},
      {"another major version", WithVersionNote(LibraryBytes(HOTSTART_TEST_GAME_CODE_1), "9" + ours.substr(1)),
       "it was built against hotstart 9" + ours.substr(1) + notBuilt},
      {"a note that is no version", WithVersionNote(LibraryBytes(HOTSTART_TEST_GAME_CODE_1), "x" + ours.substr(1)),
       "its hotstart version note holds 'x" + ours.substr(1) + "', which is no version; this is hotstart " + ours},
  };
  test::LogCapture log;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::size_t before = CodeRuntime::Instance().Modules().size();
    auto loaded = CodeRuntime::Instance().LoadAssembly(c.bytes, "GameCode.so");
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.Error(), "cannot load code assembly 'GameCode.so': " + c.reason);
    EXPECT_EQ(CodeRuntime::Instance().Modules().size(), before);
  }
  EXPECT_FALSE(log.ContainsSubstring("game code probe"));
  EXPECT_FALSE(ComponentRegistry::Instance().Create("GameCodeProbe"));

  // Another patch version of the same major.minor is the same interface.
  ASSERT_NE(Load(LibraryBytes(HOTSTART_TEST_GAME_CODE_OTHER_PATCH), "GameCode.so"), nullptr);
  EXPECT_EQ(log.Count(LogLevel::Info, "game code probe other_patch loaded"), 1);
}

}  // namespace
}  // namespace hotstart
