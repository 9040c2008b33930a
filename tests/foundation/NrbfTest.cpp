#include <gtest/gtest.h>

#include <cstring>

#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>
#include "support/NrbfBytes.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

Bytes Sample() { return ToBytes(test::ReadFile(HOTSTART_SOURCE_DIR "/tests/foundation/data/nrbf-sample.bin")); }

std::string Text(const NrbfGraph& g, const NrbfSlot* slot) {
  auto s = g.ReadString(*slot);
  return s && s.Value() ? *s.Value() : "<none>";
}

std::int64_t Int(const NrbfSlot* slot) { return std::get<std::int64_t>(std::get<NrbfPrimitive>(*slot).value); }

TEST(NrbfReader, ReadsTheSampleOrderGraph) {
  auto bytes = Sample();
  ASSERT_EQ(bytes.size(), 1049U);
  auto graph = NrbfReader::Read(bytes);
  ASSERT_TRUE(graph) << graph.Error();
  const auto& g = graph.Value();
  EXPECT_EQ(g.rootId, 1);
  EXPECT_EQ(g.headerId, -1);
  EXPECT_EQ(g.libraries.at(2), "Sample, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
  const auto* order = g.Root();
  ASSERT_EQ(order->cls->name, "Order");
  EXPECT_EQ(Int(g.Property(*order, "Id")), 7);
  EXPECT_EQ(Text(g, g.Property(*order, "Title")), "\xE4\xB9\xA6 and pen");
  EXPECT_EQ(NrbfGraph::ReadSingle(*g.Property(*order, "Weight")).Value(), 2.5F);

  auto tags = g.ReadList(*g.Property(*order, "Tags"));
  ASSERT_TRUE(tags) << tags.Error();
  ASSERT_EQ(tags->size(), 3U);
  EXPECT_EQ(Text(g, tags.Value()[0]), "a");
  EXPECT_EQ(Text(g, tags.Value()[1]), "b");
  EXPECT_EQ(g.Target(*tags.Value()[0]), g.Target(*tags.Value()[2]));  // one "a" object
  EXPECT_EQ(g.Find(6)->slots.size(), 4U);                             // capacity, not count

  auto lines = g.ReadList(*g.Property(*order, "Lines"));
  ASSERT_TRUE(lines) << lines.Error();
  ASSERT_EQ(lines->size(), 3U);
  const auto* second = g.Target(*lines.Value()[1]);
  EXPECT_EQ(g.Target(*g.Property(*second, "Sku")), g.Target(*g.Property(*order, "Title")));
  const auto* third = g.Target(*lines.Value()[2]);
  EXPECT_EQ(NrbfGraph::ReadUInt32(*g.Property(*third, "Count")).Value(), 3000000000U);
  EXPECT_EQ(Text(g, g.Property(*third, "Sku")), "P-300");
}

TEST(NrbfWriter, WritesTheSampleBackByteForByte) {
  auto bytes = Sample();
  auto graph = NrbfReader::Read(bytes);
  ASSERT_TRUE(graph);
  auto written = NrbfWriter::Write(graph.Value());
  ASSERT_TRUE(written) << written.Error();
  EXPECT_EQ(written.Value(), bytes);
}

TEST(NrbfReader, EveryTruncationIsRefused) {
  auto bytes = Sample();
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    auto r = NrbfReader::Read(std::span<const std::uint8_t>(bytes.data(), n));
    ASSERT_FALSE(r) << "prefix of " << n << " bytes was accepted";
  }
}

TEST(NrbfReader, MalformedStreamsAreRefusedWithAReason) {
  auto sample = Sample();
  auto patched = [&](std::size_t at, std::vector<std::uint8_t> with) {
    auto b = sample;
    std::copy(with.begin(), with.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
    return b;
  };
  auto trailing = sample;
  trailing.push_back(0);
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"trailing byte", trailing, "after the end"},
      {"wrong version", patched(9, {2}), "version"},
      {"forward reference to nothing", patched(0x1EB, {0x63}), "never defines"},
      {"string id defined twice", patched(0x360, {0x03}), "defined twice"},
      {"method call record", patched(0x34F, {0x15}), "method call"},
      {"class record without types", patched(0x054, {0x03}), "without member types"},
      {"undefined library", patched(0x1C8, {0x09}), "library"},
      {"null run past the array", patched(0x36B, {0x0D}), "past the end"},
      {"bad UTF-8 in a string", patched(0x1D6, {0xFF}), "UTF-8"},
      {"root id that is absent", patched(1, {0x63}), "root"},
  };
  for (const auto& c : cases) {
    auto r = NrbfReader::Read(c.bytes);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.Error().find(c.reason), std::string::npos) << c.what << ": " << r.Error();
    EXPECT_NE(r.Error().find("offset"), std::string::npos) << c.what;
  }
}

// Streams the reader must refuse however they are built: each names its fault.
TEST(NrbfReader, RefusesUnsafeStructure) {
  // A generic list whose item array refers back to the list.
  NrbfGraph cyclic;
  auto list = cyclic.AddList("System.String", "", 0, {NrbfNull{}}, true);
  cyclic.rootId = list;
  cyclic.objects[list - 1].slots[0] = NrbfRef{list};
  auto cycle = NrbfWriter::Write(cyclic);
  ASSERT_TRUE(cycle) << cycle.Error();

  // Objects nested inline deeper than the cap: a class of one object member, then
  // ClassWithId records inside each other.
  test::NrbfBytes deep;
  deep.Header().Library(2, "L").U8(0x05).I32(1).Str("N").I32(1).Str("n").U8(0x02).I32(2);
  for (int i = 0; i < NrbfReader::kMaxDepth + 2; ++i) deep.U8(0x01).I32(100 + i).I32(1);
  deep.U8(0x0A).End();

  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  std::vector<Case> cases = {
      {"cycle", cycle.Value(), "cycle"},
      {"depth", deep.Get(), "nested too deeply"},
      {"unknown record", test::NrbfBytes().Header().U8(0x20).End().Get(), "unknown record type 32"},
      {"primitive array past the end", test::NrbfBytes().Header().U8(0x0F).I32(1).I32(1000).U8(0x08).I32(5).End().Get(),
       "bytes left"},
      {"member count past the end",
       test::NrbfBytes().Header().Library(2, "L").U8(0x05).I32(1).Str("C").I32(1 << 30).End().Get(),
       "beyond the stream"},
      {"string past the end", test::NrbfBytes().Header().U8(0x06).I32(1).U8(0x7F).Str("x").Get(), "ends early"},
  };
  for (const auto& c : cases) {
    auto r = NrbfReader::Read(c.bytes);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.Error().find(c.reason), std::string::npos) << c.what << ": " << r.Error();
  }
}

TEST(NrbfReader, HugeCountsDoNotAllocate) {
  // Header, then an ArraySingleObject of 2^31-1 slots covered by one run of nulls.
  Bytes b = {0x00, 1,    0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 1,    0,    0,    0,    0,    0,    0,
             0,    0x10, 1, 0, 0, 0,    0xFF, 0xFF, 0xFF, 0x7F, 0x0E, 0xFF, 0xFF, 0xFF, 0x7F, 0x0B};
  auto r = NrbfReader::Read(b);
  ASSERT_FALSE(r);
  EXPECT_NE(r.Error().find("too"), std::string::npos) << r.Error();
}

}  // namespace
}  // namespace hotstart
