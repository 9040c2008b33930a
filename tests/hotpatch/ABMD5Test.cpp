#include <gtest/gtest.h>

#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>
#include <hotstart/hotpatch/ABMD5.h>
#include "support/NrbfBytes.h"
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
  EXPECT_EQ(g.libraries.at(g.Root()->cls->libraryId),
            "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null");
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
  EXPECT_EQ(foreign.Error(),
            "not a packed MD5 list: the root: expected an object of class 'ABMD5', found one of class 'Order'");
  auto garbage = ReadABMD5(ToBytes("ABMD5"));
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.Error().rfind("not a packed MD5 list: ", 0), 0U);
}

constexpr std::string_view kResource = "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
const std::string kListOfRecords = "System.Collections.Generic.List`1[[ABMD5Base, " + std::string(kResource) + "]]";

// The platform's serialiser writes the list's spare capacity as nulls and an equal text a
// second time as a reference to the first.
Bytes PlatformStream(bool withList) {
  test::NrbfBytes s;
  s.Header().Library(2, kResource);
  // ClassWithMembersAndTypes 1 "ABMD5": one member, a system class (the generic list).
  s.U8(0x05).I32(1).Str("ABMD5").I32(1).Str("<ABMD5List>k__BackingField").U8(0x03).Str(kListOfRecords).I32(2);
  if (!withList) return s.U8(0x0A).End().Get();
  s.Reference(3);
  // SystemClassWithMembersAndTypes 3: _items (class "ABMD5Base[]"), _size and _version (Int32).
  s.U8(0x04).I32(3).Str(kListOfRecords).I32(3).Str("_items").Str("_size").Str("_version");
  s.U8(0x04).U8(0x00).U8(0x00).Str("ABMD5Base[]").I32(2).U8(0x08).U8(0x08);
  s.Reference(4).I32(2).I32(7);
  // BinaryArray 4: single, rank 1, capacity 4, elements of class ABMD5Base; two records,
  // then ObjectNullMultiple256 of 2.
  s.U8(0x07).I32(4).U8(0x00).I32(1).I32(4).U8(0x04).Str("ABMD5Base").I32(2);
  s.Reference(5).Reference(6).U8(0x0D).U8(2);
  s.U8(0x05).I32(5).Str("ABMD5Base").I32(3).Str("<Name>k__BackingField").Str("<MD5>k__BackingField");
  s.Str("<Size>k__BackingField").U8(0x01).U8(0x01).U8(0x00).U8(0x0B).I32(2);
  s.String(7, "ui").String(8, "0123456789abcdef0123456789abcdef").F32(12.5F);
  // ClassWithId 6 after the metadata of 5; its MD5 is the text of object 8 again.
  s.U8(0x01).I32(6).I32(5).String(9, "level1.scene").Reference(8).F32(1024.25F);
  return s.End().Get();
}

TEST(ABMD5, ReadsThePlatformsStreamWithSpareCapacitySharedTextsAndAbsentList) {
  auto list = ReadABMD5(PlatformStream(true));
  ASSERT_TRUE(list) << list.Error();
  ABMD5 expected;
  expected.ABMD5List = {{"ui", "0123456789abcdef0123456789abcdef", 12.5F},
                        {"level1.scene", "0123456789abcdef0123456789abcdef", 1024.25F}};
  EXPECT_EQ(list.Value(), expected);

  auto absent = ReadABMD5(PlatformStream(false));
  ASSERT_TRUE(absent) << absent.Error();
  EXPECT_TRUE(absent->ABMD5List.IsNull());
  auto written = WriteABMD5(absent.Value());
  ASSERT_TRUE(written);
  EXPECT_EQ(written.Value(), PlatformStream(false));
  EXPECT_TRUE(ReadABMD5(written.Value())->ABMD5List.IsNull());
}

TEST(ABMD5, BindsOnlyItsOwnClasses) {
  auto graphWith = [](const std::string& listElement, const std::string& recordClass) {
    NrbfGraph g;
    auto lib = g.AddLibrary(std::string(kResource));
    auto record = std::make_shared<NrbfClass>();
    record->name = recordClass;
    record->members = {"<Name>k__BackingField", "<MD5>k__BackingField", "<Size>k__BackingField"};
    record->types = {
        {NrbfBinaryType::String}, {NrbfBinaryType::String}, {NrbfBinaryType::Primitive, NrbfPrimitiveType::Single}};
    record->libraryId = lib;
    auto root = std::make_shared<NrbfClass>();
    root->name = "ABMD5";
    root->members = {"<ABMD5List>k__BackingField"};
    root->types = {{NrbfBinaryType::Object}};
    root->libraryId = lib;
    NrbfObject r;
    r.cls = root;
    r.slots = {NrbfNull{}};
    g.rootId = g.AddObject(std::move(r));
    NrbfObject one;
    one.cls = record;
    one.slots = {NrbfRef{g.AddString("ui")}, NrbfRef{g.AddString("aa")},
                 NrbfPrimitive{NrbfPrimitiveType::Single, 1.0F}};
    std::vector<NrbfSlot> items{NrbfRef{g.AddObject(std::move(one))}};
    g.objects[g.rootId].slots[0] =
        NrbfRef{g.AddList(listElement + ", " + std::string(kResource), listElement, lib, std::move(items), false)};
    return NrbfWriter::Write(g).Value();
  };
  struct Case {
    std::string listElement, recordClass, error;
  };
  for (const auto& c : std::vector<Case>{
           {"ABMD5Base", "ABMD5Base", ""},
           {"Other", "ABMD5Base",
            "ABMD5List: expected a list of ABMD5Base, found an object of class 'System.Collections"},
           {"ABMD5Base", "Other", "record 0: expected an object of class 'ABMD5Base', found one of class 'Other'"},
       }) {
    auto r = ReadABMD5(graphWith(c.listElement, c.recordClass));
    if (c.error.empty()) {
      EXPECT_TRUE(r) << r.Error();
    } else {
      ASSERT_FALSE(r) << c.recordClass;
      EXPECT_NE(r.Error().find(c.error), std::string::npos) << r.Error();
    }
  }
}

TEST(ABMD5, XmlFormHasOneElementPerRecord) {
  test::TempDir dir;
  auto path = (dir.Path() / "ABMD5.xml").string();
  ASSERT_TRUE(BinarySerializeOpt::Xmlserialize(path, TwoBundles()));
  auto text = test::ReadFile(path);
  EXPECT_NE(text.find("<ABMD5List Name=\"ui\" MD5=\"0123456789abcdef0123456789abcdef\" Size=\"12.5\" />"),
            std::string::npos)
      << text;
  EXPECT_EQ(BinarySerializeOpt::XmlDeserialize<ABMD5>(path), TwoBundles());
  auto viaFile = (dir.Path() / "ABMD5.bytes").string();
  ASSERT_TRUE(BinarySerializeOpt::BinarySerilize(viaFile, TwoBundles()));
  EXPECT_EQ(ReadABMD5(ToBytes(test::ReadFile(viaFile))).Value(), TwoBundles());
}

}  // namespace
}  // namespace hotstart
