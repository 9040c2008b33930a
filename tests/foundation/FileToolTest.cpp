#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/FileTool.h"
#include "platform/Log.h"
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

TEST(FileTool, CreateFileIntoMissingFolderWritesAndLogsNothing) {
  test::TempDir dir;
  LogCapture capture;
  auto path = dir.Path() / "no" / "f.bin";
  EXPECT_FALSE(FileTool::CreateFile(path.string(), ToBytes("x")));
  EXPECT_FALSE(std::filesystem::exists(path.parent_path()));
  EXPECT_TRUE(capture.Lines().empty());
}

TEST(FileTool, ReplaceFileLeavesOldContentWhenItCannotWrite) {
  test::TempDir dir;
  auto path = dir.Write("f.txt", "old");
  EXPECT_EQ(FileTool::ReplaceFile(path.string(), ToBytes("new content")), "");
  EXPECT_EQ(test::ReadFile(path), "new content");
  auto missing = FileTool::ReplaceFile((dir.Path() / "no" / "f.txt").string(), ToBytes("x"));
  EXPECT_NE(missing.find("no/f.txt"), std::string::npos);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);  // no temporary left
  EXPECT_FALSE(FileTool::ReadFile((dir.Path() / "none").string()));
}

}  // namespace
}  // namespace hotstart
