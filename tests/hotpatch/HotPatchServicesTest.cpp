// Services for the game code: bundle bytes from the download or copy folder, the server
// version text, the Android command bridge; and the name parts of a download item.
#include <gtest/gtest.h>

#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/hotpatch/DownloadAssetBundle.h>
#include "support/HotPatchScene.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ServerDocument.h"

namespace hotstart::test {
namespace {

namespace fs = std::filesystem;

void WriteContainer(const fs::path& path, const std::string& plain) {
  auto cipher = AES::AESEncrypt(ToBytes(plain), CryptoSettings::BundlePassPhrase());
  ASSERT_TRUE(cipher) << cipher.Error();
  fs::create_directories(path.parent_path());
  WriteFile(path, std::string(AES::kTag) + ToText(cipher.Value()));
}

TEST(HotPatchServicesTest, AbDataReadsTheDownloadOrTheLowerCaseCopy) {
  NginxServer server;
  HotPatchScene scene;
  scene.Settings()->hotResURL = "http://" + server.HostPort();
  scene.WriteVersion("v|1.0.0;p|game");
  server.Write(
      "HotFix/ServerInfo.xml",
      ServerDocument({{"0.5.0", {}}, {"1.0.0", {{7, {PatchFile("Patched.ab")}}, {2, {PatchFile("Patched.ab")}}}}}));
  WriteContainer(scene.Persistent() / "Origin/config.ab", "copied");
  WriteContainer(scene.Persistent() / "Origin/patched.ab", "copy of patched");
  HotPatchManager& m = scene.Manager();
  EXPECT_EQ(m.ServerVersion(), "");
  m.Init(scene.Host());
  bool done = false;
  m.CheckVersion([&](bool) { done = true; });
  ASSERT_TRUE(scene.RunUntil([&] { return done; }));

  EXPECT_EQ(m.AbData("Config.AB"), std::optional<Bytes>(ToBytes("copied")));
  // Listed in the current set but not downloaded: no fall-back to the copy.
  EXPECT_EQ(m.AbData("Patched.ab"), std::nullopt);
  WriteContainer(scene.Persistent() / "DownLoad/Patched.ab", "downloaded");
  EXPECT_EQ(m.AbData("Patched.ab"), std::optional<Bytes>(ToBytes("downloaded")));
  EXPECT_EQ(m.AbData("../Origin/config.ab"), std::nullopt);
  // The document's first version, and the last listed patch set (not the largest number).
  EXPECT_EQ(m.ServerVersion(), "0.5.0.2");
}

// Without an Android runtime, also where the platform reads Android, the command is neither
// run here nor kept, and nothing is logged.
TEST(HotPatchServicesTest, CommandBridgeWithoutAnAndroidRuntimeRunsNothingAndLogsNothing) {
  TempDir dir;
  const fs::path trace = dir.Path() / "ran";
  for (RuntimePlatform platform : {RuntimePlatform::WindowsPlayer, RuntimePlatform::Android}) {
    Engine engine;
    engine.App().platform = platform;
    test::LogCapture log;
    HotPatchManager::RuntimeExecAsync("touch '" + trace.string() + "'");
    engine.RunFrame();
    EXPECT_FALSE(fs::exists(trace)) << PlatformName(platform);
    EXPECT_TRUE(log.Lines().empty()) << PlatformName(platform);
  }
}

TEST(DownloadItemTest, NamePartsComeFromTheAddressAndTheFileFromThePatch) {
  auto patch = std::make_shared<Patch>();
  patch->Name = "saved.ab";
  DownloadAssetBundle item("http://h/HotFix/1/archive.tar.gz", "/tmp/dl", patch, "/tmp/work");
  EXPECT_EQ(item.FileName(), "archive.tar.gz");
  EXPECT_EQ(item.FileNameWithoutExt(), "archive.tar");
  EXPECT_EQ(item.FileExt(), ".gz");
  EXPECT_EQ(item.SaveFilePath(), "/tmp/dl/saved.ab");
  // The body arrives in a folder of its own, never under a name a listed file could have.
  EXPECT_EQ(item.TempFilePath(), "/tmp/work/saved.ab.part");
  DownloadAssetBundle bare("http://h/HotFix/noext", "/tmp/dl", patch, "/tmp/work");
  EXPECT_EQ(bare.FileName(), "noext");
  EXPECT_EQ(bare.FileExt(), "");
  EXPECT_EQ(bare.GetProcess(), 0);
  EXPECT_EQ(bare.GetCurrentLength(), 0);
}

}  // namespace
}  // namespace hotstart::test
