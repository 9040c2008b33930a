/*
 * Runs the packing tool through the shell and holds its output against what the game's side reads.
 * Accepted values are written to a file and read back, the version by a HotPatchManager set up in
 * a scene and the host list by a JSON parser. Refused values come from a table whose command lines
 * use the shell variables D and OUT, and each must leave OUT unwritten. Status 1 stands for a
 * value the command rejects and kMisuseStatus for a command line it does not take.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "support/HotPatchScene.h"
#include "support/PackRun.h"

namespace hotstart::test {
namespace {

// Exit code of the tool run with a shell command line.
int Pack(const std::string& arguments) { return RunPack(arguments).code; }

TEST(PackHotPatch, VersionTextIsWhatTheVersionCheckReads) {
  HotPatchScene scene;
  std::string file = (scene.Root() / "Resources/Version.txt").string();
  ASSERT_EQ(Pack("version '" + file + "' 1.4.2 com.test.game"), 0);
  HotPatchManager& m = scene.Manager();
  // The file has to be in place before this call and the check that follows, since the manager is
  // to find the version the tool wrote. CheckVersion answers through its callback, so the scene is
  // run until that has fired.
  m.Init(scene.Host());
  bool done = false;
  m.CheckVersion([&](bool) { done = true; });
  ASSERT_TRUE(scene.RunUntil([&] { return done; }));
  EXPECT_EQ(m.CurVersion(), std::optional<std::string>("1.4.2"));
  // A semicolon separates the fields of the version text, so a version holding one could not be
  // told from the start of the next field.
  EXPECT_EQ(Pack("version '" + file + "' '1;2' p"), 1);
  EXPECT_EQ(Pack("version '" + file + "'"), kMisuseStatus);
}

TEST(PackHotPatch, CdnListTakesOnlyHosts) {
  TempDir dir;
  std::string file = (dir.Path() / "cdn.json").string();
  // The bracketed address is quoted because a shell reads bare square brackets as a file name
  // pattern.
  ASSERT_EQ(Pack("cdn '" + file + "' 127.0.0.1:8080 cdn.test/prefix '[::1]:81'"), 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(file))["web"],
            nlohmann::json::parse(R"(["127.0.0.1:8080","cdn.test/prefix","[::1]:81"])"));
  // A list entry is a host with an optional port and path; a scheme or a user part in front is
  // refused.
  EXPECT_EQ(Pack("cdn '" + file + "' http://host"), 1);
  EXPECT_EQ(Pack("cdn '" + file + "' 'user:pw@host'"), 1);
  EXPECT_EQ(Pack("cdn '" + file + "'"), kMisuseStatus);
}

// What the game cannot use, the tools do not write: each case names why and writes nothing.
struct RefusedCase {
  const char* name;
  std::string arguments;  // below the folder "$D", with "$OUT" the file it must not write
  int status;
  std::string says;
};

// GoogleTest finds this by the type's namespace and prints the case name instead of the bytes of
// the struct.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// Each host starts with a blank, so the result can be appended straight to a command line. For
// 7000 hosts the names alone come to 96,890 characters, before the quotes and commas of the JSON.
std::string ManyHosts(int count) {
  std::string hosts;
  for (int i = 0; i < count; ++i) hosts += " h" + std::to_string(i) + ".cdn.test";
  return hosts;
}

// The raw strings use the delimiter x because texts such as $(printf '1\001')" contain a
// parenthesis and a quote in a row, which would end a plain raw string. The shell's printf makes
// the real control character; the message shows it as '?'.
const RefusedCase kRefusedCases[] = {
    {"VersionEmpty", R"x(version "$OUT" '' p)x", 1, "the game version '' is empty"},
    {"VersionControlCharacter", R"x(version "$OUT" "$(printf '1\001')" p)x", 1,
     "the game version '1?' holds the control character 0x01, which no server document can carry"},
    {"PackageControlCharacter", R"x(version "$OUT" 1 "$(printf 'p\033')")x", 1,
     "the package name 'p?' holds the control character 0x1B"},
    {"CdnListOverWhatTheGameReads", R"x(cdn "$OUT")x" + ManyHosts(7000), 1,
     "more than the " + std::to_string(HotPatchManager::kMaxCdnListBytes) + " the game reads"},
    {"ServerInfoVersionEmpty",
     R"x(serverinfo --folder "$D/files" --game-version '' --patch 1 --platform Android --out "$OUT")x", kMisuseStatus,
     "--game-version is required"},
    {"ServerInfoVersionControlCharacter",
     R"x(serverinfo --folder "$D/files" --game-version "$(printf '1\001')" --patch 1 --platform Android )x"
     R"x(--out "$OUT")x",
     kMisuseStatus, "--game-version '1?' holds the control character 0x01"},
    {"ServerInfoDescriptionControlCharacter",
     R"x(serverinfo --folder "$D/files" --game-version 1 --des "$(printf 'd\002')" --patch 1 --platform Android )x"
     R"x(--out "$OUT")x",
     kMisuseStatus, "--des 'd?' holds the control character 0x02, which an XML document cannot carry"},
};

class PackRefusesTest : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(PackRefusesTest, NamesWhyAndWritesNothing) {
  const RefusedCase& c = GetParam();
  TempDir dir;
  // Gives the serverinfo cases a folder with a file in it, so that the option under test is what
  // gets refused.
  dir.Write("files/a.bin", "a");
  // The assignments run in the same shell before the tool, so $D and $OUT in the case's arguments
  // expand to this test's own folder.
  const PackRun r = RunProgram(HOTSTART_PACK, c.arguments, "D='" + dir.Str() + "'; OUT=\"$D/out\"; ");
  EXPECT_EQ(r.code, c.status) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "out"));
}

INSTANTIATE_TEST_SUITE_P(Cases, PackRefusesTest, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A document the game reads no version of: a game version that no XML document can carry
// ("&#01;" is no XML character) fails the check.
TEST(PackHotPatch, ServerInfoCheckFailsOnAGameVersionNoDocumentCanCarry) {
  TempDir dir;
  const auto file = dir.Write("ServerInfo.xml", R"(<?xml version="1.0" encoding="utf-8"?>
<ServerInfo><GameVersion Version="1&#01;"><Patches Version="1"/></GameVersion></ServerInfo>)");
  const PackRun r = RunPack("serverinfo-check '" + file.string() + "'");
  // Found in a document, the bad character gives status 1; given as an option to serverinfo, it
  // gives kMisuseStatus.
  EXPECT_EQ(r.code, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("game version '1?' holds the control character 0x01"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hotstart::test
