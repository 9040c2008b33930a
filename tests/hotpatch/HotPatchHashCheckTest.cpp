// The two start-up checks that hash the copies on the device (the first-run copy's list and
// the download list) against the same check made one file after another on this thread:
// the same files listed, the same log lines in the same order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/MD5Manager.h>
#include "support/HotPatchScene.h"
#include "support/LogCapture.h"
#include "support/NginxServer.h"
#include "support/ServerDocument.h"
#include "support/TestComponents.h"

namespace hotstart::test {
namespace {

namespace fs = std::filesystem;

// What lies at a listed file's place: its listed content, other content, nothing, a folder
// (it exists but cannot be read: the read fails as a read of a broken file does), or an
// empty file that is listed empty.
enum class Kind { Current, Changed, Missing, Unreadable, Empty };

struct FolderCase {
  const char* name;
  std::vector<Kind> files;
};

std::string CaseName(const ::testing::TestParamInfo<FolderCase>& info) { return info.param.name; }
void PrintTo(const FolderCase& folder, std::ostream* out) { *out << folder.name; }

// Sizes vary so that the workers finish out of order; kilobyte sizes are distinct powers of
// two, so a sum of sizes names the files it counts.
struct ListedFile {
  std::string name;
  std::string content;
  float sizeKb;
};

std::vector<ListedFile> Files(const FolderCase& folder) {
  std::vector<ListedFile> files;
  for (std::size_t i = 0; i < folder.files.size(); ++i) {
    const std::size_t size = folder.files[i] == Kind::Empty ? 0 : (i % 3 == 0 ? 1536 * 1024 : 100 + 7919 * i);
    files.push_back(
        {"f" + std::to_string(i) + ".ab", FileContent(size, static_cast<unsigned>(i)), static_cast<float>(1u << i)});
  }
  return files;
}

void Lay(const fs::path& folder, const FolderCase& folderCase, const std::vector<ListedFile>& files) {
  fs::create_directories(folder);
  for (std::size_t i = 0; i < files.size(); ++i) {
    const fs::path at = folder / files[i].name;
    switch (folderCase.files[i]) {
      case Kind::Current:
      case Kind::Empty: WriteFile(at, files[i].content); break;
      case Kind::Changed: WriteFile(at, files[i].content + "x"); break;
      case Kind::Missing: break;
      case Kind::Unreadable: fs::create_directory(at); break;
    }
  }
}

// The check one file after another: the names listed, and the log lines it writes.
struct OneThreadCheck {
  std::vector<std::string> listed;
  float listedKb = 0;
  std::vector<std::string> lines;
};

OneThreadCheck CheckOneByOne(const fs::path& folder, const std::vector<ListedFile>& files) {
  OneThreadCheck check;
  test::LogCapture log;
  for (const ListedFile& file : files) {
    const fs::path at = folder / file.name;
    if (fs::exists(at)) {
      std::optional<std::string> md5 = MD5Manager::Instance().BuildFileMd5(at.string());
      if (md5 && *md5 == Md5Text(file.content)) continue;
    }
    check.listed.push_back(file.name);
    check.listedKb += file.sizeKb;
  }
  for (const auto& line : log.Lines()) check.lines.push_back(line.text);
  return check;
}

// The scene's settings fetch from `server`, for game version 1.0.0.
void PointAt(const NginxServer& server, HotPatchScene& scene) {
  scene.Settings()->hotResURL = "http://" + server.HostPort();
  scene.Settings()->hotResDir = "/HotFix/";
  scene.WriteVersion("v|1.0.0;p|game");
}

class HashCheckTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(HashCheckTest, CopyCheckListsAndLogsAsTheOneThreadCheck) {
  HotPatchScene scene;
  const std::vector<ListedFile> files = Files(GetParam());
  std::vector<PackedBundle> bundles;
  for (const ListedFile& file : files) bundles.push_back({file.name, file.content, file.sizeKb});
  scene.WritePackedList(bundles);  // no packed files: every listed copy fails, in list order
  const fs::path folder = scene.Persistent() / "Origin";
  Lay(folder, GetParam(), files);
  const OneThreadCheck expected = CheckOneByOne(folder, files);

  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  test::LogCapture log;
  EXPECT_EQ(m.ComputeUnPackFile(), !expected.listed.empty());
  std::vector<std::string> lines;
  for (const auto& line : log.Lines()) lines.push_back(line.text);
  EXPECT_EQ(lines, expected.lines);
  EXPECT_FLOAT_EQ(m.UnPackSumSize(), expected.listedKb);

  m.StartUnackFile(nullptr);
  ASSERT_TRUE(scene.RunUntil([&] { return !m.StartUnPack; }));
  EXPECT_EQ(m.UnPackFailed(), expected.listed);

  // The routine form (the window's, frames going on meanwhile) answers the same; nothing
  // was copied, so the same files are listed again and the sizes count twice.
  log.Clear();
  std::optional<bool> answer;
  scene.Host()->StartRoutine(m.ComputeUnPackFile([&](bool any) { answer = any; }));
  ASSERT_TRUE(scene.RunUntil([&] { return answer.has_value(); }));
  EXPECT_EQ(*answer, !expected.listed.empty());
  lines.clear();
  for (const auto& line : log.Lines()) lines.push_back(line.text);
  EXPECT_EQ(lines, expected.lines);
  EXPECT_FLOAT_EQ(m.UnPackSumSize(), 2 * expected.listedKb);
}

TEST_P(HashCheckTest, DownloadListListsAndLogsAsTheOneThreadCheck) {
  NginxServer server;
  HotPatchScene scene;
  PointAt(server, scene);
  const std::vector<ListedFile> files = Files(GetParam());
  std::vector<PatchFile> entries;
  for (const ListedFile& file : files) entries.emplace_back(file.name, file.content, file.sizeKb);
  server.Write("HotFix/ServerInfo.xml", ServerDocument({{"1.0.0", {{1, entries}}}}));
  const fs::path folder = scene.Persistent() / "DownLoad";
  Lay(folder, GetParam(), files);
  OneThreadCheck expected = CheckOneByOne(folder, files);
  expected.lines.push_back("m_DownLoadList count=" + std::to_string(expected.listed.size()));

  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  test::LogCapture log;
  int calls = 0;
  bool hot = false;
  m.CheckVersion([&](bool h) {
    ++calls;
    hot = h;
  });
  ASSERT_TRUE(scene.RunUntil([&] { return calls > 0; }));
  scene.RunFor(0.05);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(hot, !expected.listed.empty());
  // Without a local copy nothing is logged between the version's line and the count but
  // the digests' failures.
  std::vector<std::string> all;
  for (const auto& line : log.Lines()) all.push_back(line.text);
  const auto version = std::find(all.begin(), all.end(), "m_GameVersion=1.0.0");
  ASSERT_NE(version, all.end());
  EXPECT_EQ(std::vector<std::string>(version + 1, all.end()), expected.lines);
  EXPECT_EQ(m.LoadFileCount(), static_cast<int>(expected.listed.size()));
  EXPECT_FLOAT_EQ(m.LoadSumSize(), expected.listedKb);
}

using enum Kind;
INSTANTIATE_TEST_SUITE_P(
    Folders, HashCheckTest,
    ::testing::Values(FolderCase{"AllCurrent", {Current, Current, Current, Current, Current, Current, Current}},
                      FolderCase{"SomeChanged", {Current, Changed, Current, Changed, Current}},
                      FolderCase{"Missing", {Missing, Current, Missing}},
                      FolderCase{"Unreadable", {Unreadable, Current, Unreadable, Changed}},
                      FolderCase{"EmptyFiles", {Empty, Empty, Current}}, FolderCase{"Nothing", {}},
                      FolderCase{"Mixed", {Current,    Changed, Missing, Unreadable, Empty,      Unreadable, Current,
                                           Changed,    Missing, Current, Unreadable, Empty,      Current,    Changed,
                                           Unreadable, Missing, Current, Current,    Unreadable, Changed}}),
    CaseName);

// The frames go on while the copies are hashed: the check's end comes frames after the
// document was read, not within the frame that read it.
TEST(HashCheckFrames, TheFrameLoopRunsWhileTheDownloadedCopiesAreHashed) {
  NginxServer server;
  HotPatchScene scene;
  PointAt(server, scene);
  std::vector<PatchFile> entries;
  fs::create_directories(scene.Persistent() / "DownLoad");
  for (int i = 0; i < 4; ++i) {
    const std::string name = "big" + std::to_string(i) + ".ab";
    const std::string content = FileContent(32 * 1024 * 1024, static_cast<unsigned>(i));
    entries.emplace_back(name, content);
    WriteFile(scene.Persistent() / "DownLoad" / name, content);
  }
  server.Write("HotFix/ServerInfo.xml", ServerDocument({{"1.0.0", {{1, entries}}}}));
  auto* frames = scene.GetEngine().CreateObject("frames")->AddComponent<Recorder>();

  HotPatchManager& m = scene.Manager();
  m.Init(scene.Host());
  std::optional<int> framesAtDocument;
  ScopedConnection watch(Log::AddListener([&](const std::string& text, const std::string&, LogLevel) {
    if (text == "m_GameVersion=1.0.0") framesAtDocument = frames->updates;
  }));
  std::optional<int> framesAtEnd;
  m.CheckVersion([&](bool hot) {
    EXPECT_FALSE(hot);
    framesAtEnd = frames->updates;
  });
  ASSERT_TRUE(scene.RunUntil([&] { return framesAtEnd.has_value(); }, 60));
  ASSERT_TRUE(framesAtDocument.has_value());
  EXPECT_GE(*framesAtEnd - *framesAtDocument, 2) << "the hashing held the frame";
}

}  // namespace
}  // namespace hotstart::test
