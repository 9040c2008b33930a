#include <gtest/gtest.h>

#include <array>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/MD5Manager.h>
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

TEST(MD5Manager, FormatsLowerCaseHexWithoutSeparators) {
  std::array<std::uint8_t, 16> zeros{};
  EXPECT_EQ(MD5Manager::FormatMD5(zeros), std::string(32, '0'));
  std::array<std::uint8_t, 2> ab01{0xAB, 0x01};
  EXPECT_EQ(MD5Manager::FormatMD5(ab01), "ab01");
  EXPECT_EQ(MD5Manager::FormatMD5({}), "");
}

TEST(MD5Manager, FileDigests) {
  test::TempDir dir;
  auto empty = dir.Write("empty.bin", "");
  auto abc = dir.Write("abc.bin", "abc");
  // Spans several read blocks, each different, so that a block lost, repeated or out of
  // order changes the digest (the one md5sum gives for these bytes).
  std::string big(3 * 1024 * 1024 + 5, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 31 + (i >> 12)) & 0xFF);
  auto large = dir.Write("large.bin", big);
  auto& md5 = MD5Manager::Instance();
  EXPECT_EQ(md5.BuildFileMd5(empty.string()), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(md5.BuildFileMd5(abc.string()), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(md5.BuildFileMd5(large.string()), "571a8c0b36a29032a609f2ce2fded65f");
}

TEST(MD5Manager, MissingFileGivesNothingAndOneErrorLine) {
  test::TempDir dir;
  test::LogCapture capture;
  EXPECT_FALSE(MD5Manager::Instance().BuildFileMd5((dir.Path() / "none.bin").string()));
  ASSERT_EQ(capture.Lines().size(), 1U);
  EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
  EXPECT_NE(capture.Lines()[0].text.find("none.bin"), std::string::npos);
}

}  // namespace
}  // namespace hotstart
