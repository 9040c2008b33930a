#include <gtest/gtest.h>

#include "foundation/Crc32.h"
#include "foundation/NrbfReader.h"
#include "hotpatch/ABMD5.h"
#include "resources/AssetBundleConfig.h"

namespace hotstart {
namespace {

AssetBundleConfig Config() {
  AssetBundleConfig c;
  c.ABList = {{"Assets/GameData/Prefabs/Attack.prefab", Crc32::GetCrc32("Assets/GameData/Prefabs/Attack.prefab"),
               "prefab", "Attack.prefab", {"shader", "texture"}},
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

TEST(AssetBundleConfig, RefusesOtherGraphs) {
  ABMD5 md5;
  md5.ABMD5List = {{"ui", "x", 1}};
  auto other = ReadAssetBundleConfig(WriteABMD5(md5).Value());
  ASSERT_FALSE(other);
  EXPECT_EQ(other.Error(), "not a bundle configuration: the root of class 'ABMD5' has no ABList");
  EXPECT_FALSE(ReadAssetBundleConfig({}));
}

}  // namespace
}  // namespace hotstart
