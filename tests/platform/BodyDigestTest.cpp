#include <hotstart/platform/BodyDigest.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "support/PatchDocument.h"

namespace hotstart {
namespace {

// The digest of `content` handed over in chunks of `chunk` bytes.
std::string DigestInChunks(const std::string& content, std::size_t chunk) {
  BodyDigest digest;
  for (std::size_t at = 0; at < content.size(); at += chunk)
    digest.Add(content.data() + at, std::min(chunk, content.size() - at));
  return digest.Finish();
}

TEST(BodyDigest, EmptyBodyGivesTheDigestOfNothing) {
  BodyDigest digest;
  EXPECT_EQ(digest.Finish(), "d41d8cd98f00b204e9800998ecf8427e");
}

TEST(BodyDigest, SmallBodyHashedInPlace) {
  const std::string content = test::FileContent(4096, 1);
  EXPECT_EQ(DigestInChunks(content, 1000), test::Md5Text(content));
}

// Past the in-place size, over block edges and with the queue filling up.
TEST(BodyDigest, BigBodiesMatchWhateverTheChunks) {
  const std::string content = test::FileContent(5 * 1024 * 1024 + 17, 2);
  const std::string expected = test::Md5Text(content);
  for (std::size_t chunk : {std::size_t{7919}, std::size_t{16384}, BodyDigest::kSizes.inlineBytes,
                            3 * BodyDigest::kSizes.blockBytes + 1, content.size()})
    EXPECT_EQ(DigestInChunks(content, chunk), expected) << "chunks of " << chunk;
}

TEST(BodyDigest, BodyJustPastTheInPlaceSize) {
  const std::string content = test::FileContent(BodyDigest::kSizes.inlineBytes + 1, 3);
  EXPECT_EQ(DigestInChunks(content, BodyDigest::kSizes.inlineBytes), test::Md5Text(content));
}

TEST(BodyDigest, DroppedWithBlocksQueuedStopsTheWorker) {
  const std::string content = test::FileContent(4 * 1024 * 1024, 4);
  BodyDigest digest;
  digest.Add(content.data(), content.size());
  // Destroyed without Finish: must neither hang nor touch freed blocks.
}

}  // namespace
}  // namespace hotstart
