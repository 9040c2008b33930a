/*
 * Takes a protobuf message through BinarySerializeOpt and back, in memory and through a file, then
 * checks how XmlValues reads and writes floats and 32-bit integers. Decoding bad bytes returns an
 * error, while reading a missing file logs one and yields a default message. The number tests sit
 * at the edges of each type's range, and the last one repeats the float limits under a locale with
 * a decimal comma.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/foundation/XmlValues.h>
#include "support/CommaLocale.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "support/proto/serialize_sample.pb.h"

namespace hotstart {
namespace {

// Builds an equal message on each call, so a test can compare a result with a new Sample() without
// keeping the first one.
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
  // Equal sizes mean that nothing, such as a length prefix, is put around the encoding.
  EXPECT_EQ(bytes->size(), Sample().ByteSizeLong());
  // The span selects the overload that decodes bytes; a string argument is taken as a file path,
  // as in the next test.
  auto back = BinarySerializeOpt::ProtoDeSerialize<proto::SerializeSample>(std::span<const std::uint8_t>(*bytes));
  ASSERT_TRUE(back) << back.Error();
  EXPECT_EQ(back->SerializeAsString(), Sample().SerializeAsString());

  // 0xFF has the continuation bit set, so these three bytes begin a varint that never ends.
  Bytes junk = {0xFF, 0xFF, 0xFF};
  auto bad = BinarySerializeOpt::ProtoDeSerialize<proto::SerializeSample>(std::span<const std::uint8_t>(junk));
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.Error(), "not a valid hotstart.proto.SerializeSample encoding");
}

TEST(BinarySerializeOpt, ProtoFiles) {
  test::TempDir dir;
  // Capturing starts before the first write, so the empty log below covers both writing and
  // reading.
  test::LogCapture capture;
  auto path = (dir.Path() / "s.bin").string();
  ASSERT_TRUE(BinarySerializeOpt::ProtoSerialize(path, Sample()));
  auto back = BinarySerializeOpt::ProtoDeSerialize<proto::SerializeSample>(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->id(), 42);
  EXPECT_TRUE(capture.Lines().empty());

  // The result counts as success even though there is no file; the single Error line is what
  // reports it.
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
  // Outer blanks, a plus sign and a missing digit run on one side of the point are accepted, but a
  // lone point is not. INF is matched by case, and 1e400 becomes infinity instead of failing.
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
  // NaN is unequal to itself, so it cannot be a row of the table above.
  EXPECT_TRUE(std::isnan(*XmlValues::ParseSingle("NaN")));
  // The list includes the largest finite float and the smallest subnormal, so FormatSingle must
  // write enough digits for the same value to come back.
  for (float f : {0.1F, 1024.25F, 3.4028235e38F, 1e-45F, -0.0F})
    EXPECT_EQ(XmlValues::ParseSingle(XmlValues::FormatSingle(f)), f) << XmlValues::FormatSingle(f);
  EXPECT_EQ(XmlValues::FormatSingle(12.5F), "12.5");
  EXPECT_EQ(XmlValues::ParseInt32(" +12 "), 12);
  // The range is lopsided: 2147483648 is one too many, but the same digits after a minus are
  // INT32_MIN.
  EXPECT_EQ(XmlValues::ParseInt32("2147483648"), std::nullopt);
  EXPECT_EQ(XmlValues::ParseInt32("-2147483648"), INT32_MIN);
  EXPECT_EQ(XmlValues::ParseInt32("1.0"), std::nullopt);
  // One sign at most, with a digit right after it: "+ 5" fails although blanks around the whole
  // number are allowed.
  for (const char* twoSigns : {"+-5", "-+5", "++5", "--5", "+", "-", "+ 5"}) {
    EXPECT_EQ(XmlValues::ParseInt32(twoSigns), std::nullopt) << twoSigns;
    EXPECT_EQ(XmlValues::ParseUInt32(twoSigns), std::nullopt) << twoSigns;
  }
  // Unsigned text may carry a plus, but a minus is refused even before zero.
  EXPECT_EQ(XmlValues::ParseUInt32("+4294967295"), UINT32_MAX);
  EXPECT_EQ(XmlValues::ParseUInt32("-0"), std::nullopt);
}

// Reals beyond the single range, read under a locale whose decimal separator is a comma:
// every text keeps its "." meaning, and a text too large or too small for a float gives
// infinity or zero with its sign.
TEST(XmlValues, RealsBeyondTheSingleRangeIgnoreTheLocale) {
  test::CommaLocale comma;
  if (!comma.Active()) GTEST_SKIP() << "no de_DE locale here and none can be made";
  // Fifty nines are about 1e50, beyond a float; with e-100 they are about 1e-50, which rounds to
  // zero. Digits and exponent have to be weighed together.
  const std::string manyDigits(50, '9');
  // This is 1e-61, which reads as zero; with e100 it becomes 1e39, which is infinity.
  const std::string manyZeros = "0." + std::string(60, '0') + "1";
  struct Case {
    std::string text;
    float value;
  };
  // The exponent alone decides nothing: 0.0001e43 is 1e39 and overflows, 0.001e41 is 1e38 and
  // fits, and 0e99999 stays zero. The twenty-digit exponents do not fit in 64 bits and must still
  // give the right limit.
  for (const auto& c : std::vector<Case>{{"1.5e-60", 0.0F},
                                         {"-1.5e-60", -0.0F},
                                         {"1e39", INFINITY},
                                         {"-1e400", -INFINITY},
                                         {manyDigits, INFINITY},
                                         {manyDigits + "e-100", 0.0F},
                                         {manyZeros, 0.0F},
                                         {manyZeros + "e100", INFINITY},
                                         {"0.0001e43", INFINITY},
                                         {"1e-99999999999999999999", 0.0F},
                                         {"1e+99999999999999999999", INFINITY},
                                         {"0e99999", 0.0F},
                                         {"0.001e41", 1e38F},
                                         {"2.5", 2.5F}}) {
    auto v = XmlValues::ParseSingle(c.text);
    ASSERT_TRUE(v) << c.text;
    EXPECT_EQ(*v, c.value) << c.text;
    // -0.0F equals 0.0F, so the sign of "-1.5e-60" needs its own comparison.
    EXPECT_EQ(std::signbit(*v), std::signbit(c.value)) << c.text;
  }
}

}  // namespace
}  // namespace hotstart
