// hotstart-pack on inputs a build pipeline can produce but no game can use: names the file
// system refuses, JSON and templates nested past what anything reads. Every command must end
// with status 1 and a message naming the fault, never by a signal.

#include <gtest/gtest.h>

#include <string>

#include <hotstart/core/JsonNesting.h>
#include <hotstart/engine/ObjectData.h>
#include "support/PackRun.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

struct HostileCase {
  const char* name;
  // The command line below the test's folder `dir`, made by the case.
  std::string (*arguments)(test::TempDir& dir);
  std::string says;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

// One path component longer than any file system takes.
const std::string kLongName(300, 'n');

std::string Nested(int levels, const std::string& open, const std::string& inner, const std::string& close) {
  std::string text;
  for (int i = 0; i < levels; ++i) text += open;
  text += inner;
  for (int i = 0; i < levels; ++i) text += close;
  return text;
}

// A template whose objects are nested `levels` deep below the root.
std::string TemplateOfDepth(int levels) {
  return Nested(levels, R"({"name":"o","children":[)", R"({"name":"leaf"})", "]}");
}

std::string Q(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

const HostileCase kCases[] = {
    {"EncryptLongName", [](test::TempDir& d) { return "encrypt " + Q(d.Path() / kLongName); }, "File name too long"},
    {"DecryptLongName", [](test::TempDir& d) { return "decrypt " + Q(d.Path() / kLongName); }, "File name too long"},
    {"Md5LongName", [](test::TempDir& d) { return "md5 " + Q(d.Path() / kLongName); }, "File name too long"},
    {"Md5ListLongFolder",
     [](test::TempDir& d) { return "md5list " + Q(d.Path() / kLongName) + " " + Q(d.Path() / "out"); },
     "File name too long"},
    {"AbMd5LongFolder", [](test::TempDir& d) { return "abmd5 " + Q(d.Path() / kLongName) + " " + Q(d.Path() / "out"); },
     "File name too long"},
    {"Md5ListLongOutput",
     [](test::TempDir& d) {
       d.Write("bundles/a.ab", "a");
       return "md5list " + Q(d.Path() / "bundles") + " " + Q(d.Path() / kLongName);
     },
     "File name too long"},
    {"BundleDeepJson",
     [](test::TempDir& d) {
       const std::string fields = Nested(100000, "[", "1", "]");
       d.Write("deep.prefab", R"({"name":"o","components":[{"type":"Text","fields":{"m_Text":)" + fields + "}}]}");
       return "bundle " + Q(d.Path() / "out.ab") + " " + Q(d.Path() / "deep.prefab");
     },
     "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels"},
    {"BundleDeepTemplate",
     [](test::TempDir& d) {
       d.Write("deep.prefab", TemplateOfDepth(50000));
       return "bundle " + Q(d.Path() / "out.ab") + " " + Q(d.Path() / "deep.prefab");
     },
     "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels"},
    // Shallow enough to parse, too deep for the game to build.
    {"BundleTemplateDeeperThanTheGameBuilds",
     [](test::TempDir& d) {
       d.Write("deep.prefab", TemplateOfDepth(ObjectData::kMaxDepth + 1));
       return "bundle " + Q(d.Path() / "out.ab") + " " + Q(d.Path() / "deep.prefab");
     },
     "objects nested more than " + std::to_string(ObjectData::kMaxDepth) + " levels below the root"},
    {"ConfigDeepJson",
     [](test::TempDir& d) {
       d.Write("deep.json", Nested(100000, "[", "", "]"));
       return "config " + Q(d.Path() / "deep.json") + " " + Q(d.Path() / "out");
     },
     "nested deeper than " + std::to_string(kMaxJsonNesting) + " levels"},
};

class PackHostileInputTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(PackHostileInputTest, EndsWithStatusOneAndSaysWhy) {
  const HostileCase& c = GetParam();
  test::TempDir dir;
  const test::PackRun r = test::RunPack(c.arguments(dir));
  EXPECT_EQ(r.code, 1) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out.ab"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackHostileInputTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The deepest template the game builds still packs.
TEST(PackHostileInputTest, TheDeepestTemplateTheGameBuildsIsPacked) {
  test::TempDir dir;
  dir.Write("deep.prefab", TemplateOfDepth(ObjectData::kMaxDepth));
  const test::PackRun r = test::RunPack("bundle " + Q(dir.Path() / "out.ab") + " " + Q(dir.Path() / "deep.prefab"));
  EXPECT_EQ(r.code, 0) << r.err;
}

}  // namespace
}  // namespace hotstart
