#include <hotstart/platform/BodyWriter.h>

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include <hotstart/core/UniqueFd.h>
#include "support/PatchDocument.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

// `content` written in chunks of `chunk` bytes after `prefix`, as the file then holds it.
std::string WrittenInChunks(const std::string& prefix, const std::string& content, std::size_t chunk) {
  test::TempDir dir;
  const auto path = dir.Write("body.bin", prefix);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
  BodyWriter writer(fd.Get(), true, static_cast<std::int64_t>(prefix.size()));
  for (std::size_t at = 0; at < content.size(); at += chunk)
    EXPECT_TRUE(writer.Add(content.data() + at, std::min(chunk, content.size() - at)));
  EXPECT_TRUE(writer.Finish());
  EXPECT_EQ(writer.Error(), 0);
  return test::ReadFile(path);
}

// In place, past the in-place size, over block edges and with the queue filling up.
TEST(BodyWriter, WritesEveryByteInOrderWhateverTheChunks) {
  const std::string small = test::FileContent(4096, 1);
  EXPECT_TRUE(WrittenInChunks("", small, 1000) == small);
  const std::string big = test::FileContent(9 * 1024 * 1024 + 17, 2);
  for (std::size_t chunk : {std::size_t{7919}, std::size_t{16384}, BodyWriter::kSizes.inlineBytes,
                            3 * BodyWriter::kSizes.blockBytes + 1, big.size()})
    EXPECT_TRUE(WrittenInChunks("head", big, chunk) == "head" + big) << "chunks of " << chunk;
}

TEST(BodyWriter, AFailedWriteIsReportedAndStopsTheRest) {
  test::TempDir dir;
  const auto path = dir.Write("readonly.bin", "");
  const std::string big = test::FileContent(2 * 1024 * 1024, 3);
  for (std::size_t size : {std::size_t{100}, big.size()}) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    BodyWriter writer(fd.Get(), false);
    for (std::size_t at = 0; at < size; at += 16384)
      (void)writer.Add(big.data() + at, std::min<std::size_t>(16384, size - at));
    EXPECT_FALSE(writer.Finish()) << size;
    EXPECT_EQ(writer.Error(), EBADF) << size;
    EXPECT_FALSE(writer.Add("x", 1)) << "nothing more is taken after a failure";
  }
}

TEST(BodyWriter, DroppedWithBlocksQueuedStopsTheWorker) {
  test::TempDir dir;
  const auto path = dir.Write("dropped.bin", "");
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CLOEXEC));
  const std::string content = test::FileContent(4 * 1024 * 1024, 4);
  BodyWriter writer(fd.Get(), false);
  EXPECT_TRUE(writer.Add(content.data(), content.size()));
  // Destroyed without Finish: must neither hang nor touch freed blocks.
}

}  // namespace
}  // namespace hotstart
