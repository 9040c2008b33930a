// What hotstart-pack writes must be usable by the game: it refuses to write what the game
// could not read or fetch, and its checker fails on everything the game would refuse.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/PackRun.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

namespace fs = std::filesystem;
using test::PackRun;

// Single quotes keep the shell from splitting at blanks or expanding characters such as # and ?.
// The path itself must hold no single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// The built-in resources of a game without packed bundles, and its persistent folder.
struct BareGame {
  test::TempDir dir;
  // The packed folder stays empty, so the MD5 list made from it has no entries and no patch file
  // can count as already shipped. The list comes from the tool itself, which must therefore accept
  // an empty folder.
  BareGame() {
    dir.Write("resources/Version.txt", "Version|1.0.0;PackageName|test\n");
    fs::create_directories(dir.Path() / "packed/AssetBundle");
    const PackRun r = test::RunPack("md5list " + Quoted(dir.Path() / "packed/AssetBundle") + " " +
                                    Quoted(dir.Path() / "resources/ABMD5.bytes"));
    // A constructor cannot use the ASSERT macros, which return from the function, so a failure
    // here is recorded and the test goes on.
    EXPECT_EQ(r.code, 0) << r.err;
  }
  // One host serves as both the hot-resource server and the source of the CDN list, so a test
  // needs a single server that answers for cdn.json and for everything below HotFix.
  [[nodiscard]] PackRun Update(const std::string& host) const {
    return test::RunUpdate("--resources " + Quoted(dir.Path() / "resources") + " --packed " +
                           Quoted(dir.Path() / "packed") + " --persistent " + Quoted(Persistent()) + " --hot-url " +
                           host + " --cdn-list-host " + host);
  }
  [[nodiscard]] fs::path Persistent() const { return dir.Path() / "persistent"; }
};

struct NameCase {
  const char* name;
  std::string file;  // below the bundle folder
  std::string says;  // "" when the list is written
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

// The byte 0xFF occurs nowhere in UTF-8, while 0xC3 opens a two-byte character that the following
// dot does not complete. The last two cases break the same rule from either side: a name contains
// ".scene" exactly when the bundle lies in AbScene/.
const NameCase kNameCases[] = {
    {"Plain", "ui.ab", ""},
    {"SceneInItsFolder", "AbScene/menu.scene.ab", ""},
    {"NotUtf8", "bad\xff.ab", "is not valid UTF-8"},
    {"CutUtf8", "bad\xc3.ab", "is not valid UTF-8"},
    {"Colon", "c:d.ab", "is not one plain file name"},
    {"ControlCharacter", "tab\t.ab", "is not one plain file name"},
    {"SceneOutsideItsFolder", "menu.scene.ab", "contains \".scene\" but lies outside AbScene/"},
    {"NoSceneInTheSceneFolder", "AbScene/ui.ab", "lies in AbScene/ but does not contain \".scene\""},
};

class Md5ListNameTest : public ::testing::TestWithParam<NameCase> {};

TEST_P(Md5ListNameTest, ANameTheGameCannotCopyIsRefusedByName) {
  const NameCase& c = GetParam();
  test::TempDir dir;
  // A good bundle beside the one under test shows that a single bad name stops the whole list,
  // instead of being left out of it.
  dir.Write("bundles/other.ab", "other");
  dir.Write("bundles/" + c.file, "bundle");
  const fs::path out = dir.Path() / "ABMD5.bytes";
  const PackRun r = test::RunPack("md5list " + Quoted(dir.Path() / "bundles") + " " + Quoted(out));
  if (c.says.empty()) {
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(fs::exists(out));
    return;
  }
  EXPECT_EQ(r.code, 1);
  // The message names the bundle without its folder. Only the first three characters are compared,
  // which ends before the bytes that may be printed differently: "bad\xff.ab" is looked for as
  // "bad" and "tab\t.ab" as "tab".
  const std::string name = fs::path(c.file).filename().string();
  EXPECT_NE(r.err.find("bundle '" + name.substr(0, 3)), std::string::npos) << r.err;
  EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(out)) << "nothing half-usable is written";
}

INSTANTIATE_TEST_SUITE_P(Cases, Md5ListNameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackOutputs, ServerInfoEncodesEachUrlSegmentAndTheGameFetchesEveryName) {
  test::NginxServer server;
  // In a URL, # starts the fragment, ? the query and % an escape, so these names, sent as they
  // are, would ask the server for something else. The folder "1 x" puts a blank into the prefix as
  // well.
  const std::map<std::string, std::string> files{{"a b.bin", "blank"},   {"c#d.bin", "hash"}, {"e?f.bin", "question"},
                                                 {"g%h.bin", "percent"}, {"ü.bin", "umlaut"}, {"plain.bin", "plain"}};
  for (const auto& [name, content] : files) server.Write("HotFix/1 x/" + name, content);
  server.Write("cdn.json", R"({"web":[")" + server.HostPort() + R"("]})");
  const fs::path doc = server.Root() / "HotFix/ServerInfo.xml";
  PackRun r = test::RunPack("serverinfo --folder " + Quoted(server.Root() / "HotFix/1 x") +
                            " --url-prefix '1 x/' --game-version 1.0.0 --patch 1 --platform StandaloneWindows64"
                            " --out " +
                            Quoted(doc));
  ASSERT_EQ(r.code, 0) << r.err;
  const auto info = BinarySerializeOpt::XmlFromText<ServerInfo>(test::ReadFile(doc));
  ASSERT_TRUE(info) << info.Error();
  // Keyed by name, so the test does not depend on the order of the entries. A name that is missing
  // yields an empty Url and fails its comparison.
  std::map<std::string, std::string> urls;
  for (const Patch& file : info->GameVersion.at(0).Patches.at(0).Files) urls[file.Name] = file.Url;
  // The prefix is encoded segment by segment: the blank in "1 x/" becomes %20, while the slash
  // stays a separator.
  EXPECT_EQ(urls["a b.bin"], "1%20x/a%20b.bin");
  EXPECT_EQ(urls["c#d.bin"], "1%20x/c%23d.bin");
  EXPECT_EQ(urls["e?f.bin"], "1%20x/e%3Ff.bin");
  EXPECT_EQ(urls["g%h.bin"], "1%20x/g%25h.bin");
  // The letter is two bytes in UTF-8, C3 BC, and each is escaped on its own.
  EXPECT_EQ(urls["ü.bin"], "1%20x/%C3%BC.bin");
  EXPECT_EQ(urls["plain.bin"], "1%20x/plain.bin");
  r = test::RunPack("serverinfo-check " + Quoted(doc));
  EXPECT_EQ(r.code, 0) << r.err;

  // The bare game has version 1.0.0, the one given to serverinfo above; otherwise the document
  // would hold no patch for it.
  BareGame game;
  r = game.Update(server.HostPort());
  ASSERT_EQ(r.code, 0) << r.out << r.err;
  // The downloads must be stored under the plain names, not the encoded ones, and hold the bytes
  // the server was given.
  for (const auto& [name, content] : files)
    EXPECT_EQ(test::ReadFile(game.Persistent() / "DownLoad" / name), content) << name;
}

struct CheckCase {
  const char* name;
  std::string entry;  // attributes of the second <Files> element
  std::string says;
  bool gameRefuses;  // the game refuses the document too (else only the rules of the format)
};

void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// In the entries, MD5="@" is replaced by the right digest and MD5="^" by the same digest in upper
// case. Sizes are in kilobytes: 1e39 is beyond the range of a float and reads as INF, while 1e12
// is finite but far above 16 GiB, which is 16,777,216 KB.
const CheckCase kCheckCases[] = {
    {"NegativeSize", R"(Name="b" Url="1/b" Platform="StandaloneWindows64" MD5="@" Size="-1")",
     "has the Size '-1', not a size in kilobytes", true},
    {"InfiniteSize", R"(Name="b" Url="1/b" Platform="StandaloneWindows64" MD5="@" Size="1e39")", "has the Size 'INF'",
     true},
    {"SizeAboveWhatAPatchFileMayHave", R"(Name="b" Url="1/b" Platform="StandaloneWindows64" MD5="@" Size="1e12")",
     "more than the 16 GiB a patch file may have", true},
    {"NotADigest", R"(Name="b" Url="1/b" Platform="StandaloneWindows64" MD5="xyz" Size="1")",
     "has the MD5 'xyz', not 32 hexadecimal digits", true},
    {"NameWithAFolder", R"(Name="d/b" Url="1/d/b" Platform="StandaloneWindows64" MD5="@" Size="1")",
     "has the Name 'd/b', no plain file name", true},
    {"UrlLeavingTheServer", R"(Name="b" Url="../../b" Platform="StandaloneWindows64" MD5="@" Size="1")",
     "which leaves the hot-resource server", true},
    {"NoPlatform", R"(Name="b" Url="1/b" MD5="@" Size="1")", "has no Platform", true},
    {"NoName", R"(Url="1/b" Platform="StandaloneWindows64" MD5="@" Size="1")", "has no Name", true},
    {"NameTwice", R"(Name="a" Url="1/a" Platform="StandaloneWindows64" MD5="@" Size="1")", "is listed twice", true},
    {"RawPercent", R"(Name="b%" Url="1/b%" Platform="StandaloneWindows64" MD5="@" Size="1")",
     "whose last segment, decoded, is not its Name", false},
    {"UpperCaseDigest", R"(Name="b" Url="1/b" Platform="StandaloneWindows64" MD5="^" Size="1")",
     "not 32 lower-case hex digits", false},
};

class ServerInfoCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(ServerInfoCheckTest, FailsOnEveryEntryTheGameRefuses) {
  const CheckCase& c = GetParam();
  // The server below delivers "b" as the content of b, so this digest is right and the entry's own
  // fault is the only one.
  const std::string md5 = test::Md5Text("b");
  std::string upper = md5;
  // The cast to unsigned char is needed because toupper is undefined for negative values.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  std::string entry = c.entry;
  // The offset 5 skips MD5=" so that just the placeholder is replaced. An entry with another
  // digest, such as "xyz", or with none, stays as it is.
  if (const auto at = entry.find("MD5=\"@\""); at != std::string::npos) entry.replace(at + 5, 1, md5);
  if (const auto at = entry.find("MD5=\"^\""); at != std::string::npos) entry.replace(at + 5, 1, upper);
  // The first entry is valid: its Size of 0.0009765625 KB is 1/1024, the one byte of "a". It also
  // provides the name that the NameTwice case repeats.
  const std::string doc = R"(<?xml version="1.0" encoding="utf-8"?>
<ServerInfo><GameVersion Version="1.0.0"><Patches Version="1">
  <Files Name="a" Url="1/a" Platform="StandaloneWindows64" MD5=")" +
                          test::Md5Text("a") + R"(" Size="0.0009765625"/>
  <Files )" + entry + R"(/>
</Patches></GameVersion></ServerInfo>)";
  test::TempDir dir;
  const fs::path file = dir.Write("ServerInfo.xml", doc);
  const PackRun check = test::RunPack("serverinfo-check " + Quoted(file));
  EXPECT_EQ(check.code, 1) << check.out << check.err;
  EXPECT_NE(check.err.find(c.says), std::string::npos) << check.err;

  test::FaultServer server;
  test::FaultRule rule;
  rule.body = R"({"web":[]})";
  server.SetRule("/cdn.json", rule);
  rule.body = doc;
  server.SetRule("/HotFix/ServerInfo.xml", rule);
  // Both files can be fetched with matching content, so a refused update cannot be put down to a
  // failed download.
  for (const char* name : {"a", "b"}) {
    rule.body = name;
    server.SetRule(std::string("/HotFix/1/") + name, rule);
  }
  BareGame game;
  const PackRun update = game.Update(server.HostPort());
  if (c.gameRefuses) {
    EXPECT_EQ(update.code, 2) << update.out << update.err;
    EXPECT_NE(update.err.find("the server document cannot be used"), std::string::npos) << update.err;
  } else {
    // Only the status of a refused document is ruled out. Success is not demanded, since a Url
    // such as 1/b% has no rule on this server.
    EXPECT_NE(update.code, 2) << update.out << update.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, ServerInfoCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PackOutputs, DecryptOfAPlainFileFailsAndLeavesItAsItIs) {
  test::TempDir dir;
  const fs::path plain = dir.Write("plain.ab", "not a container");
  const fs::path sealed = dir.Write("sealed.ab", "bundle");
  // Encrypting works in place: the same path is a container afterwards.
  ASSERT_EQ(test::RunPack("encrypt " + Quoted(sealed)).code, 0);
  // The plain file comes first on purpose for the check: its failure must set the status without
  // keeping the tool from the container behind it.
  const PackRun r = test::RunPack("decrypt " + Quoted(plain) + " " + Quoted(sealed));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("'" + plain.string() + "' is not a container; left as it is"), std::string::npos) << r.err;
  EXPECT_EQ(test::ReadFile(plain), "not a container");
  EXPECT_EQ(test::ReadFile(sealed), "bundle") << "the container given with it is still decrypted";
}

}  // namespace
}  // namespace hotstart
