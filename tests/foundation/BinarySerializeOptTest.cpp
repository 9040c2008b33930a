#include <gtest/gtest.h>

#include <cmath>

#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/foundation/XmlValues.h>
#include <hotstart/platform/Log.h>
#include "support/TempDir.h"
#include "support/proto/serialize_sample.pb.h"

namespace hotstart {
namespace {

proto::SerializeSample Sample() {
  proto::SerializeSample s;
  s.set_id(42);
  s.set_name("书");
  s.add_sizes(1.5F);
  s.add_sizes(-2);
  return s;
}

TEST(BinarySerializeOpt, ProtoBytesAreExactlyTheEncodingAndReadBack) {
  auto bytes = BinarySerializeOpt::ProtoSerialize(Sample());
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), Sample().ByteSizeLong());
  auto back = BinarySerializeOpt::ProtoDeSerialize<proto::SerializeSample>(std::span<const std::uint8_t>(*bytes));
  ASSERT_TRUE(back) << back.Error();
  EXPECT_EQ(back->SerializeAsString(), Sample().SerializeAsString());

  Bytes junk = {0xFF, 0xFF, 0xFF};
  auto bad = BinarySerializeOpt::ProtoDeSerialize<proto::SerializeSample>(std::span<const std::uint8_t>(junk));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.Error(), "not a valid hotstart.proto.SerializeSample encoding");
}

TEST(BinarySerializeOpt, ProtoFiles) {
  test::TempDir dir;
  LogCapture capture;
  auto path = (dir.Path() / "s.bin").string();
  ASSERT_TRUE(BinarySerializeOpt::ProtoSerialize(path, Sample()));
  auto back = BinarySerializeOpt::ProtoDeSerialize<proto::SerializeSample>(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id(), 42);
  EXPECT_TRUE(capture.Lines().empty());

  auto missing = BinarySerializeOpt::ProtoDeSerialize<proto::SerializeSample>((dir.Path() / "none").string());
  ASSERT_TRUE(missing);  // the default message
  EXPECT_EQ(missing->id(), 0);
  ASSERT_EQ(capture.Lines().size(), 1U);
  EXPECT_EQ(capture.Lines()[0].level, LogLevel::Error);
}

TEST(XmlValues, RealsAndIntegersInSchemaSyntax) {
  struct Case {
    const char* text;
    std::optional<float> value;
  };
  for (const auto& c : std::vector<Case>{{"1.5", 1.5F},
                                         {" -2e3 ", -2000.0F},
                                         {"+.5", 0.5F},
                                         {"7.", 7.0F},
                                         {"INF", INFINITY},
                                         {"-INF", -INFINITY},
                                         {"1e400", INFINITY},
                                         {"1,5", std::nullopt},
                                         {"0x10", std::nullopt},
                                         {"inf", std::nullopt},
                                         {"", std::nullopt},
                                         {"1e", std::nullopt},
                                         {".", std::nullopt}}) {
    EXPECT_EQ(XmlValues::ParseSingle(c.text), c.value) << c.text;
  }
  EXPECT_TRUE(std::isnan(*XmlValues::ParseSingle("NaN")));
  for (float f : {0.1F, 1024.25F, 3.4028235e38F, 1e-45F, -0.0F})
    EXPECT_EQ(XmlValues::ParseSingle(XmlValues::FormatSingle(f)), f) << XmlValues::FormatSingle(f);
  EXPECT_EQ(XmlValues::FormatSingle(12.5F), "12.5");
  EXPECT_EQ(XmlValues::ParseInt32(" +12 "), 12);
  EXPECT_EQ(XmlValues::ParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(XmlValues::ParseInt32("1.0"), std::nullopt);
  EXPECT_EQ(XmlValues::ParseUInt32("-0"), std::nullopt);
}

}  // namespace
}  // namespace hotstart
