#include <gtest/gtest.h>

#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/platform/MetadataImage.h>

namespace hotstart {
namespace {

Bytes Image(std::string name, std::string payload = "payload") {
  return MetadataImage{std::move(name), ToBytes(payload)}.Write();
}

TEST(MetadataImageTest, AnImageReadsBackAsWritten) {
  for (const std::string& payload : {std::string(), std::string("\0\1\2 generic instances", 22)}) {
    const Bytes bytes = Image("core.meta", payload);
    ASSERT_EQ(bytes.size(), 8u + 4 + 2 + 9 + 4 + payload.size());
    auto read = MetadataImage::Read(bytes);
    ASSERT_EQ(read.result, MetadataResult::OK) << read.why;
    EXPECT_EQ(read.image.name, "core.meta");
    EXPECT_EQ(read.image.payload, ToBytes(payload));
  }
}

TEST(MetadataImageTest, EveryFaultHasItsResult) {
  const Bytes good = Image("core.meta");
  auto with = [&good](std::size_t at, std::uint8_t value) {
    Bytes b = good;
    b[at] = value;
    return b;
  };
  auto cut = [&good](std::size_t size) { return Bytes(good.begin(), good.begin() + static_cast<long>(size)); };
  Bytes trailing = good;
  trailing.push_back(0);
  const struct {
    const char* what;
    Bytes bytes;
    MetadataResult result;
  } cases[] = {
      {"empty", {}, MetadataResult::BAD_IMAGE_FORMAT},
      {"wrong magic", with(0, 'X'), MetadataResult::BAD_IMAGE_FORMAT},
      {"magic mangled by a text transfer", with(4, '\n'), MetadataResult::BAD_IMAGE_FORMAT},
      {"cut in the version", cut(10), MetadataResult::BAD_IMAGE_FORMAT},
      {"format version 2", with(8, 2), MetadataResult::UNSUPPORTED_FORMAT_VERSION},
      {"cut in the name", cut(16), MetadataResult::BAD_IMAGE_FORMAT},
      {"name length 0", with(12, 0), MetadataResult::BAD_IMAGE_FORMAT},
      {"a control character in the name", with(14, '\n'), MetadataResult::BAD_IMAGE_FORMAT},
      {"payload cut short", cut(good.size() - 1), MetadataResult::BAD_IMAGE_FORMAT},
      {"bytes after the payload", trailing, MetadataResult::BAD_IMAGE_FORMAT},
  };
  for (const auto& c : cases) {
    auto read = MetadataImage::Read(c.bytes);
    EXPECT_EQ(read.result, c.result) << c.what;
    EXPECT_FALSE(read.why.empty()) << c.what;
  }
}

TEST(MetadataImageTest, ANameThatCannotStandInAnImageWritesNothing) {
  for (const std::string& name : {std::string(), std::string(256, 'a'), std::string("a\0b", 3), std::string("a\tb")})
    EXPECT_TRUE(Image(name).empty()) << name.size();
  EXPECT_FALSE(Image(std::string(255, 'a')).empty());
}

TEST(MetadataImageTest, TheRuntimeTakesEachImageNameOnce) {
  CodeRuntime& runtime = CodeRuntime::Instance();
  EXPECT_EQ(runtime.LoadMetadata(Image("runtime-test-a.meta", "first"), MetadataMode::SuperSet), MetadataResult::OK);
  EXPECT_EQ(runtime.LoadMetadata(Image("runtime-test-a.meta", "second"), MetadataMode::SuperSet),
            MetadataResult::ALREADY_LOADED);
  ASSERT_NE(runtime.FindMetadata("runtime-test-a.meta"), nullptr);
  EXPECT_EQ(runtime.FindMetadata("runtime-test-a.meta")->payload, ToBytes("first"));

  Bytes bad = Image("runtime-test-b.meta");
  bad[8] = 9;
  EXPECT_EQ(runtime.LoadMetadata(bad, MetadataMode::SuperSet), MetadataResult::UNSUPPORTED_FORMAT_VERSION);
  EXPECT_EQ(runtime.LoadMetadata(ToBytes("MZ not an image"), MetadataMode::SuperSet), MetadataResult::BAD_IMAGE_FORMAT);
  EXPECT_EQ(runtime.FindMetadata("runtime-test-b.meta"), nullptr);
}

TEST(MetadataImageTest, ResultsAndModesHaveNames) {
  EXPECT_EQ(MetadataResultName(MetadataResult::OK), "OK");
  EXPECT_EQ(MetadataResultName(MetadataResult::BAD_IMAGE_FORMAT), "BAD_IMAGE_FORMAT");
  EXPECT_EQ(MetadataResultName(MetadataResult::UNSUPPORTED_FORMAT_VERSION), "UNSUPPORTED_FORMAT_VERSION");
  EXPECT_EQ(MetadataResultName(MetadataResult::ALREADY_LOADED), "ALREADY_LOADED");
  EXPECT_EQ(MetadataModeName(MetadataMode::SuperSet), "SuperSet");
}

}  // namespace
}  // namespace hotstart
