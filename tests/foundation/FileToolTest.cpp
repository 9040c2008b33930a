#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/FileTool.h>
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

TEST(FileTool, CreateFileReplacesWholeContent) {
  test::TempDir dir;
  auto path = dir.Write("f.bin", "a much longer old content");
  auto fresh = ToBytes("new");
  EXPECT_TRUE(FileTool::CreateFile(path.string(), fresh));
  EXPECT_EQ(test::ReadFile(path), "new");
  EXPECT_TRUE(FileTool::CreateFile(path.string(), {}));
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(test::ReadFile(path), "");
}

TEST(FileTool, CreateFileFailuresAreLoggedAndKeepWhatWasThere) {
  test::TempDir dir;
  test::LogCapture capture;
  auto path = dir.Path() / "no" / "f.bin";
  EXPECT_FALSE(FileTool::CreateFile(path.string(), ToBytes("x")));
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  ASSERT_EQ(capture.Lines().size(), 1U);
  EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
  EXPECT_NE(capture.Lines()[0].text.find("no/f.bin"), std::string::npos) << capture.Lines()[0].text;

  // The rename over a folder fails after the new content was written beside it.
  auto folder = dir.Path() / "target";
  std::filesystem::create_directory(folder);
  dir.Write("target/kept", "old");
  EXPECT_FALSE(FileTool::CreateFile(folder.string(), ToBytes("new")));
  EXPECT_EQ(dir.Read("target/kept"), "old");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left
}

// A limit on the size of the files this process writes, while it lives: writes past it fail
// with EFBIG (the signal that would end the process is ignored meanwhile).
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &old_);
    oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit old_{};
  void (*oldHandler_)(int) = nullptr;
};

TEST(FileTool, ReplaceFileLeavesOldContentWhenItCannotWrite) {
  test::TempDir dir;
  auto path = dir.Write("f.txt", "old");
  EXPECT_TRUE(FileTool::ReplaceFile(path.string(), ToBytes("new content")));
  EXPECT_EQ(test::ReadFile(path), "new content");
  {
    FileSizeLimit limit(1024);
    auto saved = FileTool::ReplaceFile(path.string(), Bytes(64 * 1024, 'n'));
    ASSERT_FALSE(saved);
    const std::string error = saved.Error();
    EXPECT_EQ(error, "cannot write '" + path.string() + "': " + std::strerror(EFBIG));
    test::LogCapture log;
    EXPECT_FALSE(FileTool::CreateFile(path.string(), Bytes(4096, 'n')));
    EXPECT_TRUE(log.Contains(LogLevel::Error, error));
  }
  EXPECT_EQ(test::ReadFile(path), "new content") << "the old content stays whole";
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left
  auto missing = FileTool::ReplaceFile((dir.Path() / "no" / "f.txt").string(), ToBytes("x"));
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.Error().find("no/f.txt"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left
  EXPECT_FALSE(FileTool::ReadFile((dir.Path() / "none").string()));
}

// Two-step replacement of files written elsewhere: every target ends with its old content
// or its whole new one, and no temporary file stays behind.
TEST(FileTool, CommitFilesGivesFinishedFilesTheirNames) {
  test::TempDir dir;
  const auto kept = dir.Write("kept.bin", "old kept");
  std::filesystem::permissions(kept, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const std::string fresh = (dir.Path() / "fresh.bin").string();
  auto keptTemp = FileTool::CreateTempFile(kept.string());
  auto freshTemp = FileTool::CreateTempFile(fresh);
  ASSERT_TRUE(keptTemp && freshTemp);
  EXPECT_EQ(std::filesystem::file_size(keptTemp.Value()), 0U);
  EXPECT_EQ(std::filesystem::status(keptTemp.Value()).permissions(), std::filesystem::status(kept).permissions())
      << "the replacement keeps the permissions of the file it replaces";
  test::WriteFile(keptTemp.Value(), "new kept");
  test::WriteFile(freshTemp.Value(), "new fresh");
  // A temporary file that went missing, and a target that is a folder: both fail alone.
  const auto folder = dir.Path() / "folder";
  std::filesystem::create_directory(folder);
  auto folderTemp = FileTool::CreateTempFile(folder.string());
  ASSERT_TRUE(folderTemp);
  const std::string gone = (dir.Path() / "gone.bin.partXXXXXX").string();

  const auto results = FileTool::CommitFiles({{keptTemp.Value(), kept.string()},
                                              {gone, (dir.Path() / "gone.bin").string()},
                                              {folderTemp.Value(), folder.string()},
                                              {freshTemp.Value(), fresh}});
  ASSERT_EQ(results.size(), 4U);
  EXPECT_TRUE(results[0]) << results[0].Error();
  EXPECT_FALSE(results[1]);
  EXPECT_NE(results[1].Error().find("gone.bin"), std::string::npos) << results[1].Error();
  EXPECT_FALSE(results[2]);
  EXPECT_TRUE(results[3]) << results[3].Error();
  EXPECT_EQ(test::ReadFile(kept), "new kept");
  EXPECT_EQ(test::ReadFile(fresh), "new fresh");
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  for (const auto& entry : std::filesystem::directory_iterator(dir.Path()))
    EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path() << " was left behind";
  EXPECT_FALSE(FileTool::CreateTempFile((dir.Path() / "no" / "x").string()));
}

}  // namespace
}  // namespace hotstart

namespace hotstart {
namespace {

// A caller that owns a temporary folder gets every temporary file there, never beside the
// target, where it could take a name of its own.
TEST(FileTool, TemporaryFilesLieInTheGivenFolderAndCommitReplacesWhole) {
  test::TempDir dir;
  const auto temp = dir.Path() / "temp";
  std::filesystem::create_directory(temp);
  const auto target = dir.Write("data/f.bin", "old");
  ASSERT_TRUE(FileTool::ReplaceFile(target.string(), ToBytes("new"), temp.string()));
  EXPECT_EQ(test::ReadFile(target), "new");
  EXPECT_TRUE(std::filesystem::is_empty(temp));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(target.parent_path()), {}), 1);

  const auto finished = dir.Write("temp/f.bin.part", "streamed");
  ASSERT_TRUE(FileTool::CommitFile(finished.string(), target.string()));
  EXPECT_EQ(test::ReadFile(target), "streamed");
  EXPECT_FALSE(std::filesystem::exists(finished));
  // A target that cannot be replaced keeps its content, and the temporary file goes.
  const auto again = dir.Write("temp/g.part", "x");
  const auto failed = FileTool::CommitFile(again.string(), (dir.Path() / "no/f.bin").string());
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.Error().find("no/f.bin"), std::string::npos) << failed.Error();
  EXPECT_FALSE(std::filesystem::exists(again));
  EXPECT_FALSE(FileTool::CommitFile((dir.Path() / "none").string(), target.string()));
  EXPECT_EQ(test::ReadFile(target), "streamed");
}

}  // namespace
}  // namespace hotstart
