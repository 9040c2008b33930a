/*
 * Tests the typed lookups of JsonExtension, its search for table rows by column or key, and the
 * JsonNode documents beneath them. A lookup returns the caller's default when the value is missing
 * or does not convert, whereas a row search returns an error if a row cannot be read and null if
 * none matches. Parse and Doc supply the documents; Doc is one shared instance, which the tests
 * only read.
 */
#include <gtest/gtest.h>

#include <locale>

#include <hotstart/foundation/JsonExtension.h>
#include "support/CommaLocale.h"

namespace hotstart {
namespace {

// EXPECT_TRUE records a failure without stopping, so a document that does not parse comes back as
// null.
JsonNode::Ptr Parse(std::string_view text) {
  auto doc = JsonNode::Parse(text);
  EXPECT_TRUE(doc) << doc.Error();
  return doc ? doc.Value() : nullptr;
}

// Parsed on the first call and kept for the whole run. A test that changed it would affect the
// tests after it.
const JsonNode::Ptr& Doc() {
  static const auto doc = Parse(R"({
    "real": 2.5, "digits": "42", "int": 7, "nothing": null, "nested": {"a": 1}, "list": [1],
    "on": " TRUE ", "one": "1", "zero": 0, "word": "true", "lead": "01", "grouped": "1,234.5e1", "neg": "-3", "signs": "+-5",
    "comma": "2,5", "exp": " -1.5E2 ", "huge": 1e21, "yes": true
  })");
  return doc;
}

TEST(JsonExtension, TypedLookUps) {
  const JsonNode* d = Doc().get();
  // 2.5 is not whole, so the default comes back instead of a rounded value; the string "42" does
  // convert.
  EXPECT_EQ(JsonExtension::TryGetInt(d, "real", -1), -1);
  EXPECT_EQ(JsonExtension::TryGetInt(d, "digits", -1), 42);
  EXPECT_EQ(JsonExtension::TryGetInt(d, "neg", 0), -3);
  EXPECT_EQ(JsonExtension::TryGetInt(d, "signs", 0), 0);  // "+-5": one sign at most
  // A null value gives the default, although ContainKey below reports the key as present.
  EXPECT_EQ(JsonExtension::TryGetString(d, "nothing", "def"), "def");
  EXPECT_EQ(JsonExtension::TryGetString(d, "nested", "def"), "[object]");
  EXPECT_EQ(JsonExtension::TryGetString(d, "int", "def"), "7");
  EXPECT_EQ(JsonExtension::TryGetString(d, "real", "def"), "2.5");
  // The number is formatted anew, not copied from the source text, which says 1e21.
  EXPECT_EQ(JsonExtension::TryGetString(d, "huge", "def"), "1E+21");
  EXPECT_EQ(JsonExtension::TryGetString(d, "yes", "def"), "True");
  EXPECT_EQ(JsonExtension::TryGetString(d, "missing", "def"), "def");
  // Blanks around the word and its case do not matter.
  EXPECT_TRUE(JsonExtension::TryGetBool(d, "on", false));
  EXPECT_TRUE(JsonExtension::TryGetBool(d, "yes", false));
  EXPECT_FALSE(JsonExtension::TryGetBool(d, "one", false));  // the digit 1 is no truth word
  EXPECT_TRUE(JsonExtension::TryGetBoolBy_1_0(d, "one", false));
  EXPECT_FALSE(JsonExtension::TryGetBoolBy_1_0(d, "zero", true));
  // "true" and "01" are neither 1 nor 0. Trying both defaults shows that the default is returned,
  // not a fixed answer.
  for (const char* key : {"word", "lead", "missing"}) {
    EXPECT_TRUE(JsonExtension::TryGetBoolBy_1_0(d, key, true)) << key;
    EXPECT_FALSE(JsonExtension::TryGetBoolBy_1_0(d, key, false)) << key;
  }
  EXPECT_FLOAT_EQ(JsonExtension::TryGetFloat(d, "real", 0), 2.5F);
  EXPECT_DOUBLE_EQ(JsonExtension::TryGetDouble(d, "exp", 0), -150.0);
  EXPECT_DOUBLE_EQ(JsonExtension::TryGetDouble(d, "nested", -1), -1);
  EXPECT_TRUE(JsonExtension::ContainKey(d, "nothing"));
  EXPECT_FALSE(JsonExtension::ContainKey(d, "missing"));

  const auto list = d->Item("list").Value();
  // An array has no keys, so "0" is not taken as an index.
  EXPECT_FALSE(JsonExtension::ContainKey(list.get(), "0"));
  EXPECT_EQ(JsonExtension::TryGetInt(list.get(), "0", 9), 9);
  EXPECT_EQ(JsonExtension::TryGetString(nullptr, "a", "d"), "d");
  EXPECT_FALSE(JsonExtension::TryGetBool(nullptr, "a", false));
}

// "." is the only decimal separator and there are no group separators, whatever the locale.
TEST(JsonExtension, NumbersIgnoreTheLocale) {
  struct Comma : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The string holds the character with the value 3, meaning groups of three digits, not the
    // digit '3'.
    std::string do_grouping() const override { return "\3"; }
  };
  // The locale takes ownership of the facet, so nothing deletes it here. The previous locale is
  // kept because the global one affects the whole process.
  auto previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
  test::CommaLocale comma;  // the C library's too, where it can be had
  // If this test runs alone, the shared document is parsed here, already under the comma locale.
  const JsonNode* d = Doc().get();
  EXPECT_DOUBLE_EQ(JsonExtension::TryGetDouble(d, "real", 0), 2.5);
  EXPECT_EQ(JsonExtension::TryGetString(d, "real", ""), "2.5");
  // Read by this locale, "2,5" would be 2.5; the default shows that the comma was refused.
  EXPECT_DOUBLE_EQ(JsonExtension::TryGetDouble(d, "comma", -1), -1);
  EXPECT_DOUBLE_EQ(JsonExtension::TryGetDouble(d, "grouped", -1), -1);
  EXPECT_FLOAT_EQ(JsonExtension::TryGetFloat(d, "comma", -1), -1);
  // A new parse is needed because Doc may have been parsed before the locale changed.
  auto parsed = JsonNode::Parse(R"({"v": 0.125})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(JsonExtension::TryGetString(parsed.Value().get(), "v", ""), "0.125");
  std::locale::global(previous);
}

TEST(JsonExtension, MatchingRows) {
  auto table = Parse(R"([
    {"id": 5, "name": "a"}, {"id": "5", "name": "b"}, {"id": 6, "name": "c"}, [5, "d"]
  ])");
  // Column 0 means the first member of an object or the first element of an array. The number 5
  // and the string "5" both match the text, so three of the four rows are found.
  auto all = JsonExtension::MathJsonByIndex(table.get(), "5", 0, true);
  ASSERT_TRUE(all) << all.Error();
  ASSERT_TRUE(all.Value());
  EXPECT_EQ(all.Value()->GetKind(), JsonNode::Kind::Array);
  ASSERT_EQ(all.Value()->Count(), 3U);
  EXPECT_EQ(JsonExtension::TryGetString(all.Value()->Item(1).Value().get(), "name", ""), "b");
  ASSERT_TRUE(all.Value()->Item(0).Value()->Set("name", JsonNode::MakeString("changed")));
  EXPECT_EQ(JsonExtension::TryGetString(table->Item(0).Value().get(), "name", ""), "changed");  // shared, not copied
  EXPECT_EQ(all.Value()->Item(2).Value(), table->Item(3).Value());

  auto first = JsonExtension::MathJsonByIndex(table.get(), "5", 0, false);
  ASSERT_TRUE(first);
  EXPECT_EQ(first.Value(), table->Item(0).Value());  // the row itself

  // By key every row is visited: the array row has no keys.
  auto byKey = JsonExtension::MathJsonByIndex(table.get(), "c", "name", true);
  // Row 2 does match "c", but the search goes on to row 3, and its error replaces the match
  // already found.
  ASSERT_FALSE(byKey);
  EXPECT_EQ(byKey.Error(), "row 3: not an object, so no key 'name'");
  auto rows = Parse(R"([{"name": "a"}, {"name": "c"}, {"name": "c"}])");
  // Asking for a single match returns row 1, the first of the two that fit.
  byKey = JsonExtension::MathJsonByIndex(rows.get(), "c", "name", false);
  ASSERT_TRUE(byKey) << byKey.Error();
  EXPECT_EQ(byKey.Value(), rows->Item(1).Value());
}

TEST(JsonExtension, MatchingEdgeCases) {
  struct Case {
    const char* table;
    int column;  // -1: match by the key "k"
    bool ok;     // false: the reader's error reaches the caller
  };
  // An empty table or one that is not an array simply has no match. A missing key, a column past
  // the end or a row without members is an error, while a null value is just unequal.
  for (const auto& c : std::vector<Case>{
           {"[]", 0, true},
           {"[]", -1, true},
           {"{}", 0, true},
           {"\"text\"", 0, true},
           {R"([{"k": 1}, {"other": 2}])", -1, false},
           {R"([{"k": 1}])", 3, false},
           {"[1, 2]", 0, false},
           {"[null]", 0, false},
           {R"([{"k": null}])", -1, true},
       }) {
    auto table = Parse(c.table);
    for (bool multiple : {false, true}) {
      // No table holds "x", so a search that succeeds must give null, whether one row or all rows
      // are asked for.
      auto r = c.column < 0 ? JsonExtension::MathJsonByIndex(table.get(), "x", "k", multiple)
                            : JsonExtension::MathJsonByIndex(table.get(), "x", c.column, multiple);
      EXPECT_EQ(static_cast<bool>(r), c.ok) << c.table << " " << c.column;
      if (r) {
        EXPECT_EQ(r.Value(), nullptr) << c.table;
      }
    }
  }
  EXPECT_EQ(JsonExtension::MathJsonByIndex(nullptr, "x", 0, true).Value(), nullptr);
}

TEST(JsonNode, KeepsMemberOrderAndRefusesBadDocuments) {
  auto doc = Parse(R"({"z": 1, "a": 2, "m": 3})");
  ASSERT_TRUE(doc);
  // Items follow the order in the text: sorted by key, the first would be the 2 of "a".
  EXPECT_EQ(doc->Item(0).Value()->Text(), "1");
  EXPECT_EQ(doc->Item(2).Value()->Text(), "3");
  EXPECT_FALSE(doc->Item(3));
  EXPECT_FALSE(JsonNode::Parse("{\"a\": }"));
  // Text after the end of the document makes the parse fail.
  EXPECT_FALSE(JsonNode::Parse("[1] 2"));
  // One level above kMaxDepth is refused, and exactly kMaxDepth passes below, which fixes the
  // limit from both sides.
  auto deep = JsonNode::Parse(std::string(JsonNode::kMaxDepth + 1, '[') + std::string(JsonNode::kMaxDepth + 1, ']'));
  ASSERT_FALSE(deep);
  EXPECT_NE(deep.Error().find("deeper"), std::string::npos) << deep.Error();
  EXPECT_TRUE(JsonNode::Parse(std::string(JsonNode::kMaxDepth, '[') + std::string(JsonNode::kMaxDepth, ']')));
  // A node without a kind of its own becomes an array on the first Add; the Set by key that
  // follows is refused.
  JsonNode fresh;
  EXPECT_TRUE(fresh.Add(JsonNode::MakeInteger(1)));
  EXPECT_EQ(fresh.GetKind(), JsonNode::Kind::Array);
  EXPECT_FALSE(fresh.Set("k", nullptr));
}

}  // namespace
}  // namespace hotstart
