#include <gtest/gtest.h>

#include "foundation/JsonExtension.h"

namespace hotstart {
namespace {

const JsonNode kDoc = JsonNode::parse(R"({
  "real": 2.5, "digits": "42", "int": 7, "nothing": null, "nested": {"a": 1}, "list": [1],
  "on": " TRUE ", "one": "1", "zero": 0, "word": "true", "lead": "01", "big": "1,234.5e1", "neg": "-3"
})");

TEST(JsonExtension, TypedLookUps) {
  const JsonNode* d = &kDoc;
  EXPECT_EQ(JsonExtension::TryGetInt(d, "real", -1), -1);
  EXPECT_EQ(JsonExtension::TryGetInt(d, "digits", -1), 42);
  EXPECT_EQ(JsonExtension::TryGetInt(d, "neg", 0), -3);
  EXPECT_EQ(JsonExtension::TryGetString(d, "nothing", "def"), "def");
  EXPECT_EQ(JsonExtension::TryGetString(d, "nested", "def"), "[object]");
  EXPECT_EQ(JsonExtension::TryGetString(d, "int", "def"), "7");
  EXPECT_EQ(JsonExtension::TryGetString(d, "missing", "def"), "def");
  EXPECT_TRUE(JsonExtension::TryGetBool(d, "on", false));
  EXPECT_FALSE(JsonExtension::TryGetBool(d, "one", false));  // the digit 1 is no truth word
  EXPECT_TRUE(JsonExtension::TryGetBoolBy_1_0(d, "one", false));
  EXPECT_FALSE(JsonExtension::TryGetBoolBy_1_0(d, "zero", true));
  for (const char* key : {"word", "lead", "missing"}) {
    EXPECT_TRUE(JsonExtension::TryGetBoolBy_1_0(d, key, true)) << key;
    EXPECT_FALSE(JsonExtension::TryGetBoolBy_1_0(d, key, false)) << key;
  }
  EXPECT_FLOAT_EQ(JsonExtension::TryGetFloat(d, "real", 0), 2.5F);
  EXPECT_DOUBLE_EQ(JsonExtension::TryGetDouble(d, "big", 0), 12345.0);
  EXPECT_DOUBLE_EQ(JsonExtension::TryGetDouble(d, "nested", -1), -1);
  EXPECT_TRUE(JsonExtension::ContainKey(d, "nothing"));
  EXPECT_FALSE(JsonExtension::ContainKey(d, "missing"));

  const JsonNode* list = &kDoc["list"];
  EXPECT_FALSE(JsonExtension::ContainKey(list, "0"));
  EXPECT_EQ(JsonExtension::TryGetInt(list, "0", 9), 9);
  EXPECT_EQ(JsonExtension::TryGetString(nullptr, "a", "d"), "d");
  EXPECT_FALSE(JsonExtension::TryGetBool(nullptr, "a", false));
}

TEST(JsonExtension, MatchingRows) {
  auto table = JsonNode::parse(R"([
    {"id": 5, "name": "a"}, {"id": "5", "name": "b"}, {"id": 6, "name": "c"}, [5, "d"]
  ])");
  auto all = JsonExtension::MathJsonByIndex(&table, "5", 0, true);
  ASSERT_TRUE(all) << all.Error();
  ASSERT_EQ(all->size(), 3U);
  EXPECT_EQ((*all.Value()[1])["name"], "b");
  (*all.Value()[0])["name"] = "changed";
  EXPECT_EQ(table[0]["name"], "changed");  // rows are shared, not copied

  auto first = JsonExtension::MathJsonByIndex(&table, "5", 0, false);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1U);
  EXPECT_EQ(first.Value()[0], &table[0]);

  // By key every row is visited: the array row has no keys.
  auto byKey = JsonExtension::MathJsonByIndex(&table, "c", "name", true);
  ASSERT_FALSE(byKey);
  EXPECT_EQ(byKey.Error(), "row 3: not an object");
  table.erase(3);
  byKey = JsonExtension::MathJsonByIndex(&table, "c", "name", true);
  ASSERT_TRUE(byKey) << byKey.Error();
  ASSERT_EQ(byKey->size(), 1U);
  EXPECT_EQ(byKey.Value()[0], &table[2]);
}

TEST(JsonExtension, MatchingEdgeCases) {
  JsonNode empty = JsonNode::array();
  EXPECT_TRUE(JsonExtension::MathJsonByIndex(&empty, "x", 0, false)->empty());
  EXPECT_TRUE(JsonExtension::MathJsonByIndex(&empty, "x", "k", true)->empty());
  EXPECT_TRUE(JsonExtension::MathJsonByIndex(nullptr, "x", 0, true)->empty());
  auto rows = JsonNode::parse(R"([{"k": 1}, {"other": 2}])");
  EXPECT_FALSE(JsonExtension::MathJsonByIndex(&rows, "x", "k", true));
  EXPECT_FALSE(JsonExtension::MathJsonByIndex(&rows, "x", 3, true));
  auto scalars = JsonNode::parse("[1, 2]");
  EXPECT_FALSE(JsonExtension::MathJsonByIndex(&scalars, "1", 0, false));
}

}  // namespace
}  // namespace hotstart
