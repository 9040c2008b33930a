#include <gtest/gtest.h>

#include "foundation/BinarySerializeOpt.h"
#include "foundation/NrbfReader.h"
#include "hotpatch/ABMD5.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

ABMD5 TwoBundles() {
  ABMD5 list;
  list.ABMD5List = {{"ui", "0123456789abcdef0123456789abcdef", 12.5F},
                    {"level1.scene", "fedcba9876543210fedcba9876543210", 1024.25F}};
  return list;
}

TEST(ABMD5, RoundTripsThroughTheBinaryGraphWithTheStoredNames) {
  auto bytes = WriteABMD5(TwoBundles());
  ASSERT_TRUE(bytes) << bytes.Error();
  auto back = ReadABMD5(bytes.Value());
  ASSERT_TRUE(back) << back.Error();
  EXPECT_EQ(back.Value(), TwoBundles());

  auto graph = NrbfReader::Read(bytes.Value());
  ASSERT_TRUE(graph);
  const auto& g = graph.Value();
  EXPECT_EQ(g.Root()->cls->name, "ABMD5");
  EXPECT_EQ(g.Root()->cls->members, std::vector<std::string>{"<ABMD5List>k__BackingField"});
  EXPECT_EQ(g.libraries.at(g.Root()->cls->libraryId), "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
  auto items = g.ReadList(*g.Member(*g.Root(), "<ABMD5List>k__BackingField"));
  ASSERT_TRUE(items);
  EXPECT_EQ(g.Target(*items.Value()[0])->cls->members,
            (std::vector<std::string>{"<Name>k__BackingField", "<MD5>k__BackingField", "<Size>k__BackingField"}));
}

TEST(ABMD5, EmptyListAndForeignGraphs) {
  auto empty = WriteABMD5({});
  ASSERT_TRUE(empty);
  auto back = ReadABMD5(empty.Value());
  ASSERT_TRUE(back) << back.Error();
  EXPECT_TRUE(back->ABMD5List.empty());

  auto sample = ToBytes(test::ReadFile(HOTSTART_SOURCE_DIR "/tests/foundation/data/nrbf-sample.bin"));
  auto foreign = ReadABMD5(sample);
  ASSERT_FALSE(foreign);
  EXPECT_EQ(foreign.Error(), "not a packed MD5 list: the root of class 'Order' has no ABMD5List");
  auto garbage = ReadABMD5(ToBytes("ABMD5"));
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.Error().rfind("not a packed MD5 list: ", 0), 0U);
}

TEST(ABMD5, XmlFormHasOneElementPerRecord) {
  test::TempDir dir;
  auto path = (dir.Path() / "ABMD5.xml").string();
  ASSERT_TRUE(BinarySerializeOpt::Xmlserialize(path, TwoBundles()));
  auto text = test::ReadFile(path);
  EXPECT_NE(text.find("<ABMD5List Name=\"ui\" MD5=\"0123456789abcdef0123456789abcdef\" Size=\"12.5\" />"), std::string::npos)
      << text;
  EXPECT_EQ(BinarySerializeOpt::XmlDeserialize<ABMD5>(path), TwoBundles());
  auto viaFile = (dir.Path() / "ABMD5.bytes").string();
  ASSERT_TRUE(BinarySerializeOpt::BinarySerilize(viaFile, TwoBundles()));
  EXPECT_EQ(ReadABMD5(ToBytes(test::ReadFile(viaFile))).Value(), TwoBundles());
}

}  // namespace
}  // namespace hotstart
