#include <gtest/gtest.h>

#include <hotstart/foundation/Crc32.h>
#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/resources/AssetBundleConfig.h>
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
