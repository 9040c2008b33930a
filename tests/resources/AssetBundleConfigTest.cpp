#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "support/ConfigOracle.h"
#include "support/NrbfBytes.h"

namespace hotstart {
namespace {

AssetBundleConfig Config() {
  AssetBundleConfig c;
  c.ABList = {{"Assets/GameData/Prefabs/Attack.prefab",
               Crc32::GetCrc32("Assets/GameData/Prefabs/Attack.prefab"),
               "prefab",
               "Attack.prefab",
               {"shader", "texture"}},
              {"Assets/GameData/UI/Bg.png", 0xFFFFFFFFU, "ui", "Bg.png", {}},
              {"Assets/GameData/UI/Logo.png", 7, "ui", "Logo.png", {"texture"}}};
  return c;
}

TEST(AssetBundleConfig, RoundTripsAndSharesEqualTexts) {
  auto bytes = WriteAssetBundleConfig(Config());
  ASSERT_TRUE(bytes) << bytes.Error();
  auto back = ReadAssetBundleConfig(bytes.Value());
  ASSERT_TRUE(back) << back.Error();
  EXPECT_EQ(back.Value(), Config());

  auto graph = NrbfReader::Read(bytes.Value());
  ASSERT_TRUE(graph);
  const auto& g = graph.Value();
  auto entries = g.ReadList(*g.Property(*g.Root(), "ABList"));
  ASSERT_TRUE(entries);
  const auto* second = g.Target(*entries.Value()[1]);
  const auto* third = g.Target(*entries.Value()[2]);
  EXPECT_EQ(g.Target(*g.Property(*second, "ABName")), g.Target(*g.Property(*third, "ABName")));
  EXPECT_EQ(second->cls, third->cls);
}

// As the platform's serialiser lays it out: an entry without dependencies (null list), a
// bundle name shared by reference, and a string list with spare capacity.
Bytes PlatformStream() {
  constexpr std::string_view kResource = "Resource, Version=0.0.0.0, Culture=neutral, PublicKeyToken=null";
  const std::string entries = "System.Collections.Generic.List`1[[ABBase, " + std::string(kResource) + "]]";
  const std::string strings =
      "System.Collections.Generic.List`1[[System.String, mscorlib, Version=4.0.0.0, Culture=neutral, "
      "PublicKeyToken=b77a5c561934e089]]";
  test::NrbfBytes s;
  s.Header().Library(2, kResource);
  s.U8(0x05).I32(1).Str("AssetBundleConfig").I32(1).Str("<ABList>k__BackingField").U8(0x03).Str(entries).I32(2);
  s.Reference(3);
  s.U8(0x04).I32(3).Str(entries).I32(3).Str("_items").Str("_size").Str("_version");
  s.U8(0x04).U8(0x00).U8(0x00).Str("ABBase[]").I32(2).U8(0x08).U8(0x08).Reference(4).I32(2).I32(2);
  s.U8(0x07).I32(4).U8(0x00).I32(1).I32(2).U8(0x04).Str("ABBase").I32(2).Reference(5).Reference(6);
  // ABBase: Path, Crc (UInt32), ABName, AssetName, ABDependce (list of strings).
  s.U8(0x05).I32(5).Str("ABBase").I32(5).Str("<Path>k__BackingField").Str("<Crc>k__BackingField");
  s.Str("<ABName>k__BackingField").Str("<AssetName>k__BackingField").Str("<ABDependce>k__BackingField");
  s.U8(0x01).U8(0x00).U8(0x01).U8(0x01).U8(0x03).U8(0x0F).Str(strings).I32(2);
  s.String(7, "Assets/UI/Bg.png").U32(0xFFFFFFFFU).String(8, "ui").String(9, "Bg.png").U8(0x0A);
  s.U8(0x01).I32(6).I32(5).String(10, "Assets/UI/Logo.png").U32(7).Reference(8).String(11, "Logo.png").Reference(12);
  // The dependency list: capacity 4, one item, then ObjectNullMultiple256 of 3.
  s.U8(0x04).I32(12).Str(strings).I32(3).Str("_items").Str("_size").Str("_version");
  s.U8(0x06).U8(0x00).U8(0x00).U8(0x08).U8(0x08).Reference(13).I32(1).I32(1);
  s.U8(0x11).I32(13).I32(4).String(14, "texture").U8(0x0D).U8(3);
  return s.End().Get();
}

TEST(AssetBundleConfig, ReadsThePlatformsStream) {
  auto config = ReadAssetBundleConfig(PlatformStream());
  ASSERT_TRUE(config) << config.Error();
  ASSERT_EQ(config->ABList.size(), 2U);
  EXPECT_EQ(config->ABList[0],
            (ABBase{"Assets/UI/Bg.png", 0xFFFFFFFFU, "ui", "Bg.png", NullableList<std::string>::Null()}));
  EXPECT_TRUE(config->ABList[0].ABDependce.IsNull());
  EXPECT_EQ(config->ABList[1], (ABBase{"Assets/UI/Logo.png", 7, "ui", "Logo.png", {"texture"}}));

  // Null lists write back as null.
  auto back = ReadAssetBundleConfig(WriteAssetBundleConfig(config.Value()).Value());
  ASSERT_TRUE(back) << back.Error();
  EXPECT_EQ(back.Value(), config.Value());
  AssetBundleConfig none;
  none.ABList = NullableList<ABBase>::Null();
  EXPECT_TRUE(ReadAssetBundleConfig(WriteAssetBundleConfig(none).Value())->ABList.IsNull());
}

// The streaming reader against the graph's reading: the same entries or the same error.
// A cycle is refused by both, each in its own words: the graph refuses every cycle, the
// streaming reader the type that closes it (its walk cannot go round).
void ExpectAgreement(const Bytes& bytes, const std::string& what) {
  const auto streamed = ReadAssetBundleConfig(bytes);
  const auto graph = test::ReadConfigThroughTheGraph(bytes);
  ASSERT_EQ(streamed.Ok(), graph.Ok()) << what << ": streamed '" << streamed.Error() << "', graph '" << graph.Error()
                                       << "'";
  if (graph) {
    EXPECT_EQ(streamed.Value(), graph.Value()) << what;
    EXPECT_EQ(streamed->ABList.IsNull(), graph->ABList.IsNull()) << what;
  } else if (graph.Error().find("a cycle of references") == std::string::npos) {
    EXPECT_EQ(streamed.Error(), graph.Error()) << what;
  }
}

// Edits of a written configuration's graph, each written back as a stream.
TEST(AssetBundleConfig, StreamedReadingAgreesWithTheGraphOnEveryShape) {
  using Edit = std::function<void(NrbfGraph&, NrbfObject & list, std::vector<NrbfObject*> & entries)>;
  auto withClass = [](NrbfObject& object, auto change) {
    auto cls = std::make_shared<NrbfClass>(*object.cls);
    change(*cls);
    object.cls = cls;
  };
  auto addString = [](NrbfGraph& g, std::string text) {
    std::int32_t id = 1;
    for (const auto& [known, object] : g.objects) id = std::max(id, known + 1);
    NrbfObject string;
    string.kind = NrbfObject::Kind::String;
    string.id = id;
    string.text = std::move(text);
    g.objects.emplace(id, std::move(string));
    return NrbfRef{id};
  };
  const std::vector<std::pair<const char*, Edit>> edits = {
      {"as written", [](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>&) {}},
      {"ABList null", [](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>&) { g.objects[g.rootId].slots[0] = NrbfNull{}; }},
      {"ABList a string",
       [&](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>&) { g.objects[g.rootId].slots[0] = addString(g, "x"); }},
      {"ABList a primitive",
       [](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>&) {
         g.objects[g.rootId].slots[0] = NrbfPrimitive{NrbfPrimitiveType::Int32, std::int64_t{3}};
       }},
      {"root of another class",
       [&](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>&) {
         withClass(g.objects[g.rootId], [](NrbfClass& c) { c.name = "Other"; });
       }},
      {"root without ABList",
       [&](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>&) {
         withClass(g.objects[g.rootId], [](NrbfClass& c) { c.members[0] = "Entries"; });
       }},
      {"root with a plain ABList field",
       [&](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>&) {
         withClass(g.objects[g.rootId], [](NrbfClass& c) { c.members[0] = "ABList"; });
       }},
      {"list of another element type",
       [&](NrbfGraph&, NrbfObject& list, std::vector<NrbfObject*>&) {
         withClass(list, [](NrbfClass& c) { c.name = "System.Collections.Generic.List`1[[Other, Resource]]"; });
       }},
      {"list without _size",
       [&](NrbfGraph&, NrbfObject& list, std::vector<NrbfObject*>&) {
         withClass(list, [](NrbfClass& c) { c.members[1] = "_count"; });
       }},
      {"list _size too large",
       [](NrbfGraph&, NrbfObject& list, std::vector<NrbfObject*>&) {
         list.slots[1] = NrbfPrimitive{NrbfPrimitiveType::Int32, std::int64_t{4}};
       }},
      {"list _size negative",
       [](NrbfGraph&, NrbfObject& list, std::vector<NrbfObject*>&) {
         list.slots[1] = NrbfPrimitive{NrbfPrimitiveType::Int32, std::int64_t{-1}};
       }},
      {"list _size shorter than its array",
       [](NrbfGraph&, NrbfObject& list, std::vector<NrbfObject*>&) {
         list.slots[1] = NrbfPrimitive{NrbfPrimitiveType::Int32, std::int64_t{2}};
       }},
      {"list _items a string", [&](NrbfGraph& g, NrbfObject& list, std::vector<NrbfObject*>&) { list.slots[0] = addString(g, "x"); }},
      {"entry a string",
       [&](NrbfGraph& g, NrbfObject& list, std::vector<NrbfObject*>&) {
         g.objects[std::get<NrbfRef>(list.slots[0]).id].slots[1] = addString(g, "x");
       }},
      {"entry null",
       [](NrbfGraph& g, NrbfObject& list, std::vector<NrbfObject*>&) {
         g.objects[std::get<NrbfRef>(list.slots[0]).id].slots[2] = NrbfNull{};
       }},
      {"entry twice",
       [](NrbfGraph& g, NrbfObject& list, std::vector<NrbfObject*>&) {
         auto& items = g.objects[std::get<NrbfRef>(list.slots[0]).id].slots;
         items[2] = items[0];
       }},
      {"entry of another class",
       [&](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>& entries) {
         withClass(*entries[1], [](NrbfClass& c) { c.name = "ABBase2"; });
       }},
      {"Path null", [](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>& entries) { entries[0]->slots[0] = NrbfNull{}; }},
      {"Path a list",
       [](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>& entries) { entries[1]->slots[0] = entries[0]->slots[4]; }},
      {"no AssetName",
       [&](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>& entries) {
         withClass(*entries[0], [](NrbfClass& c) { c.members[3] = "Name"; });
       }},
      {"plain member names",
       [&](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>& entries) {
         withClass(*entries[0], [](NrbfClass& c) { c.members = {"Path", "Crc", "ABName", "AssetName", "ABDependce"}; });
       }},
      {"Crc an Int32",
       [&](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>& entries) {
         withClass(*entries[2], [](NrbfClass& c) { c.types[1].primitive = NrbfPrimitiveType::Int32; });
         entries[2]->slots[1] = NrbfPrimitive{NrbfPrimitiveType::Int32, std::int64_t{7}};
       }},
      {"Crc a string",
       [&](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>& entries) {
         withClass(*entries[2], [](NrbfClass& c) { c.types[1] = {NrbfBinaryType::String}; });
         entries[2]->slots[1] = addString(g, "7");
       }},
      {"ABDependce null", [](NrbfGraph&, NrbfObject&, std::vector<NrbfObject*>& entries) { entries[0]->slots[4] = NrbfNull{}; }},
      {"ABDependce a string",
       [&](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>& entries) { entries[0]->slots[4] = addString(g, "x"); }},
      {"ABDependce the entry list",
       [&](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>& entries) { entries[0]->slots[4] = g.objects[g.rootId].slots[0]; }},
      {"ABDependce holding a null",
       [](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>& entries) {
         const auto& deps = g.objects[std::get<NrbfRef>(entries[0]->slots[4]).id];
         g.objects[std::get<NrbfRef>(deps.slots[0]).id].slots[1] = NrbfNull{};
       }},
      {"ABDependce holding an entry",
       [](NrbfGraph& g, NrbfObject&, std::vector<NrbfObject*>& entries) {
         const auto& deps = g.objects[std::get<NrbfRef>(entries[0]->slots[4]).id];
         g.objects[std::get<NrbfRef>(deps.slots[0]).id].slots[0] = NrbfRef{entries[1]->id};
       }},
  };
  const Bytes written = WriteAssetBundleConfig(Config()).Value();
  for (const auto& [what, edit] : edits) {
    NrbfGraph g = NrbfReader::Read(written).Value();
    NrbfObject& list = g.objects[std::get<NrbfRef>(g.Root()->slots[0]).id];
    std::vector<NrbfObject*> entries;
    for (const auto& slot : g.objects[std::get<NrbfRef>(list.slots[0]).id].slots)
      entries.push_back(&g.objects[std::get<NrbfRef>(slot).id]);
    edit(g, list, entries);
    auto bytes = NrbfWriter::Write(g);
    ASSERT_TRUE(bytes) << what << ": " << bytes.Error();
    ExpectAgreement(bytes.Value(), what);
  }
}

// Records in an order the platform's writer never uses: entries before the array that
// lists them, the array in reverse, a path defined after the entry that refers to it, and
// a dependency list after everything.
TEST(AssetBundleConfig, ReadsRecordsInAnyOrder) {
  constexpr std::string_view kResource = "Resource";
  const std::string entries = "System.Collections.Generic.List`1[[ABBase, Resource]]";
  const std::string strings = "System.Collections.Generic.List`1[[System.String, mscorlib]]";
  test::NrbfBytes s;
  s.Header().Library(2, kResource);
  s.U8(0x05).I32(1).Str("AssetBundleConfig").I32(1).Str("<ABList>k__BackingField").U8(0x03).Str(entries).I32(2);
  s.Reference(3);
  s.U8(0x05).I32(10).Str("ABBase").I32(5).Str("<Path>k__BackingField").Str("<Crc>k__BackingField");
  s.Str("<ABName>k__BackingField").Str("<AssetName>k__BackingField").Str("<ABDependce>k__BackingField");
  s.U8(0x01).U8(0x00).U8(0x01).U8(0x01).U8(0x03).U8(0x0F).Str(strings).I32(2);
  s.Reference(20).U32(7).String(21, "ui").String(22, "Logo.png").U8(0x0A);
  s.U8(0x01).I32(11).I32(10).String(23, "Assets/Bg.png").U32(8).Reference(21).String(24, "Bg.png").Reference(30);
  s.U8(0x04).I32(3).Str(entries).I32(3).Str("_items").Str("_size").Str("_version");
  s.U8(0x04).U8(0x00).U8(0x00).Str("ABBase[]").I32(2).U8(0x08).U8(0x08).Reference(4).I32(2).I32(2);
  s.U8(0x07).I32(4).U8(0x00).I32(1).I32(2).U8(0x04).Str("ABBase").I32(2).Reference(11).Reference(10);
  s.String(20, "Assets/Logo.png");
  s.U8(0x04).I32(30).Str(strings).I32(3).Str("_items").Str("_size").Str("_version");
  s.U8(0x06).U8(0x00).U8(0x00).U8(0x08).U8(0x08).Reference(31).I32(1).I32(1);
  s.U8(0x11).I32(31).I32(1).String(32, "texture");
  const Bytes bytes = s.End().Get();

  auto config = ReadAssetBundleConfig(bytes);
  ASSERT_TRUE(config) << config.Error();
  ASSERT_EQ(config->ABList.size(), 2U);
  EXPECT_EQ(config->ABList[0], (ABBase{"Assets/Bg.png", 8, "ui", "Bg.png", {"texture"}}));
  EXPECT_EQ(config->ABList[1], (ABBase{"Assets/Logo.png", 7, "ui", "Logo.png", NullableList<std::string>::Null()}));
  ExpectAgreement(bytes, "any order");
  ExpectAgreement(PlatformStream(), "the platform's stream");
}

// What only the whole stream can tell: a reference that nothing defines, an id defined
// twice, a root that is not there.
TEST(AssetBundleConfig, RefusesBrokenReferences) {
  const Bytes written = WriteAssetBundleConfig(Config()).Value();
  const NrbfGraph g = NrbfReader::Read(written).Value();
  NrbfGraph dangling = g;
  dangling.objects[dangling.rootId].slots[0] = NrbfRef{999};
  NrbfGraph noRoot = g;
  noRoot.rootId = 999;
  struct Case {
    const char* what;
    Bytes bytes;
    const char* reason;
  };
  Bytes twice = test::NrbfBytes().Header().String(1, "a").String(1, "b").End().Get();
  const std::vector<Case> cases = {
      {"dangling",
       test::NrbfBytes()
           .Header()
           .Library(2, "L")
           .U8(0x05)
           .I32(1)
           .Str("AssetBundleConfig")
           .I32(1)
           .Str("ABList")
           .U8(0x02)
           .I32(2)
           .Reference(999)
           .End()
           .Get(),
       "never defines"},
      {"defined twice", twice, "defined twice"},
      {"no root", test::NrbfBytes().Header(5).String(1, "a").End().Get(), "no root object 5"},
  };
  for (const auto& c : cases) {
    auto r = ReadAssetBundleConfig(c.bytes);
    ASSERT_FALSE(r) << c.what;
    EXPECT_NE(r.Error().find(c.reason), std::string::npos) << c.what << ": " << r.Error();
    EXPECT_TRUE(r.Error().starts_with("not a bundle configuration: ")) << r.Error();
  }
}

TEST(AssetBundleConfig, RefusesOtherGraphs) {
  ABMD5 md5;
  md5.ABMD5List = {{"ui", "x", 1}};
  auto other = ReadAssetBundleConfig(WriteABMD5(md5).Value());
  ASSERT_FALSE(other);
  EXPECT_EQ(other.Error(),
            "not a bundle configuration: the root: expected an object of class 'AssetBundleConfig', found one of class "
            "'ABMD5'");
  EXPECT_FALSE(ReadAssetBundleConfig({}));
}

}  // namespace
}  // namespace hotstart
