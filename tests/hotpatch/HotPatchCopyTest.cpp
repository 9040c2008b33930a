// First-run copy of the packed bundles into the copy folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <hotstart/core/Log.h>
#include "support/HotPatchScene.h"
#include "support/LogCapture.h"
#include "support/PatchDocument.h"
#include "support/ZipArchive.h"

namespace hotstart::test {
namespace {

namespace fs = std::filesystem;

class HotPatchCopyTest : public ::testing::Test {
 protected:
  fs::path Copy(const std::string& name) const { return scene.Persistent() / "Origin" / name; }
  void WriteCopy(const std::string& name, const std::string& content) const {
    fs::create_directories(Copy(name).parent_path());
    WriteFile(Copy(name), content);
  }
  // Runs one copy and returns how often the callback ran.
  int RunCopy(HotPatchManager& m) {
    int calls = 0;
    bool flagSeen = false;
    m.StartUnackFile([&] {
      ++calls;
      flagSeen = m.StartUnPack;
    });
    EXPECT_TRUE(scene.RunUntil([&] { return !m.StartUnPack; }));
    scene.RunFor(0.05);
    EXPECT_TRUE(flagSeen || calls == 0);
    return calls;
  }

  HotPatchScene scene;
};

// Missing, changed, equal and letter-case-differing copies, and a scene bundle from the
// scene sub-folder.
TEST_F(HotPatchCopyTest, CopiesWhatIsMissingOrDiffersFromAPlainFolder) {
  std::vector<PackedBundle> bundles = {
      {"missing.ab", "packed-1", 2},         {"changed.ab", "packed-2", 3},
      {"equal.ab", "packed-3", 5},           {"upper.ab", "packed-4", 7, Md5Text("packed-4")},
      {"level.scene.ab", "scene-bytes", 11},
  };
  std::transform(bundles[3].md5.begin(), bundles[3].md5.end(), bundles[3].md5.begin(), ::toupper);
  scene.WritePackedList(bundles);
  scene.WritePackedFiles(bundles);
  WriteCopy("changed.ab", "old");
  WriteCopy("equal.ab", "packed-3");
  WriteCopy("upper.ab", "packed-4");

  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  ASSERT_TRUE(m.ComputeUnPackFile());
  EXPECT_FLOAT_EQ(m.UnPackSumSize(), 2 + 3 + 7 + 11);
  EXPECT_EQ(RunCopy(m), 1);
  EXPECT_FLOAT_EQ(m.AlreadyUnPackSize(), 23);
  EXPECT_FLOAT_EQ(m.GetUnpackProgress(), 1);
  EXPECT_EQ(ReadFile(Copy("missing.ab")), "packed-1");
  EXPECT_EQ(ReadFile(Copy("changed.ab")), "packed-2");
  EXPECT_EQ(ReadFile(Copy("level.scene.ab")), "scene-bytes");
  EXPECT_FALSE(fs::exists(scene.Persistent() / "Origin" / "AbScene"));

  // The upper-case record never matches the lower-case digest, so it stays listed; the
  // sizes only ever grow.
  ASSERT_TRUE(m.ComputeUnPackFile());
  EXPECT_FLOAT_EQ(m.UnPackSumSize(), 23 + 7);
}

// Files take their names in batches, a batch of one file or of all; an empty packed file is
// logged and written nowhere. The callback finds every copy in place, and no temporary file
// stays in the copy folder.
TEST_F(HotPatchCopyTest, CopiesInBatchesAndLeavesNoTemporaryFile) {
  const std::string big = FileContent(3 * 1024 * 1024 + 5, 9);
  std::vector<PackedBundle> bundles = {
      {"one.ab", "first", 1}, {"empty.ab", "", 1}, {"big.ab", big, 3073}, {"last.ab", "last", 1}};
  scene.WritePackedList(bundles);
  scene.WritePackedFiles(bundles);
  const auto saved = HotPatchManager::Config().copyBatchBytes;
  for (std::int64_t batch : {std::int64_t{1}, std::int64_t{1} << 40}) {
    SCOPED_TRACE(batch);
    HotPatchManager::Config().copyBatchBytes = batch;
    fs::remove_all(scene.Persistent() / "Origin");
    HotPatchManager& m = scene.Manager();
    m.Init(scene.Host());
    ASSERT_TRUE(m.ComputeUnPackFile());
    test::LogCapture log;
    bool inPlace = false;
    m.StartUnackFile([&] {
      inPlace =
          ReadFile(Copy("one.ab")) == "first" && ReadFile(Copy("big.ab")) == big && ReadFile(Copy("last.ab")) == "last";
    });
    EXPECT_TRUE(scene.RunUntil([&] { return !m.StartUnPack; }));
    EXPECT_TRUE(inPlace);
    EXPECT_TRUE(log.ContainsSubstring("UnPack Error is null fileName=empty.ab"));
    EXPECT_FALSE(fs::exists(Copy("empty.ab")));
    for (const auto& entry : fs::directory_iterator(scene.Persistent() / "Origin"))
      EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path() << " was left behind";
  }
  HotPatchManager::Config().copyBatchBytes = saved;
}

TEST_F(HotPatchCopyTest, CopiesFromThePackageArchive) {
  std::vector<PackedBundle> bundles = {{"a.ab", "zip-a", 1}, {"b.scene", "zip-scene", 1}};
  scene.WritePackedList(bundles);
  fs::path apk = scene.Root() / "game.apk";
  WriteZip(apk, {{"assets/AssetBundle/a.ab", "zip-a"}, {"assets/AssetBundle/AbScene/b.scene", "zip-scene"}});
  scene.GetEngine().App().platform = RuntimePlatform::Android;
  scene.GetEngine().App().dataPath = apk.string();

  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  ASSERT_TRUE(m.ComputeUnPackFile());
  EXPECT_EQ(RunCopy(m), 1);
  EXPECT_EQ(ReadFile(Copy("a.ab")), "zip-a");
  EXPECT_EQ(ReadFile(Copy("b.scene")), "zip-scene");
  EXPECT_FALSE(m.ComputeUnPackFile());
}

// One packed file that cannot be read: logged, its size still counts, the old copy stays,
// the rest is copied, the callback runs once and the next start lists it again.
TEST_F(HotPatchCopyTest, AFailedFileKeepsItsOldCopyAndIsListedAgain) {
  std::vector<PackedBundle> bundles = {{"gone.ab", "never-packed", 4}, {"ok.ab", "fine", 6}};
  scene.WritePackedList(bundles);
  scene.WritePackedFiles({bundles[1]});
  WriteCopy("gone.ab", "old copy");

  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  ASSERT_TRUE(m.ComputeUnPackFile());
  test::LogCapture log;
  EXPECT_EQ(RunCopy(m), 1);
  EXPECT_TRUE(log.ContainsSubstring("UnPack Error"));
  EXPECT_FLOAT_EQ(m.AlreadyUnPackSize(), 10);
  EXPECT_EQ(ReadFile(Copy("gone.ab")), "old copy");
  EXPECT_EQ(ReadFile(Copy("ok.ab")), "fine");
  EXPECT_TRUE(m.ComputeUnPackFile());
}

// Names from the packed list become file names: anything but one plain segment is skipped.
TEST_F(HotPatchCopyTest, NamesThatAreNoPlainFileNameAreSkipped) {
  std::vector<PackedBundle> bundles = {{"../escape.ab", "x", 1}, {"sub/dir.ab", "x", 1}, {"..", "x", 1},
                                       {"c:d", "x", 1},          {"ok.ab", "ok", 1},     {"ok.ab", "again", 9}};
  scene.WritePackedList(bundles);
  scene.WritePackedFiles({bundles[4]});
  test::LogCapture log;
  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  EXPECT_EQ(log.Texts(LogLevel::Error).size(), 4u);
  EXPECT_TRUE(log.Contains(LogLevel::Info, "Error:ReadMD5 in ABMD5List has same key=ok.ab"));
  ASSERT_TRUE(m.ComputeUnPackFile());
  EXPECT_FLOAT_EQ(m.UnPackSumSize(), 1);
  EXPECT_EQ(RunCopy(m), 1);
  EXPECT_EQ(ReadFile(Copy("ok.ab")), "ok");
  EXPECT_FALSE(fs::exists(scene.Persistent() / "escape.ab"));
}

TEST_F(HotPatchCopyTest, MissingOrUnreadableListCopiesNothing) {
  HotPatchManager& m = scene.Manager();
  {
    test::LogCapture log;
    m.Init(scene.Host());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "未读取到本地MD5"));
  }
  EXPECT_FALSE(m.ComputeUnPackFile());
  EXPECT_TRUE(std::isnan(m.GetUnpackProgress()));
  EXPECT_EQ(RunCopy(m), 1);  // an empty list ends in its first step

  WriteFile(scene.Root() / "Resources/ABMD5.bytes", "not a graph");
  test::LogCapture log;
  m.Init(scene.Host());
  EXPECT_TRUE(log.ContainsSubstring("\"ABMD5\""));
  EXPECT_FALSE(m.ComputeUnPackFile());
}

}  // namespace
}  // namespace hotstart::test
