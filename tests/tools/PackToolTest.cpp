/*
 * Runs each command of the tool on small files and compares the result with the library that reads
 * the same formats. Lists and configurations written by the tool are read back by the library and
 * then shown by inspect, whose JSON must match both. Files made by the library or by hand go the
 * other way, into inspect, decrypt and the document checker. Unusable input must end with status 1
 * and a reason, and a malformed command line with status 2.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "support/PackRun.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

using Run = test::PackRun;
// Most paths here go into the command line unquoted, so the temporary folder's path must hold no
// blank and no character special to the shell.
Run Pack(const std::string& arguments) { return test::RunPack(arguments); }

// The ordered type keeps the members as they were printed, where the plain JSON type would sort
// them, so Keys can check their order too. Parsing is told not to throw: bad output gives a
// discarded value and a recorded failure showing the text.
nlohmann::ordered_json Json(const Run& r) {
  auto doc = nlohmann::ordered_json::parse(r.out, nullptr, false);
  EXPECT_FALSE(doc.is_discarded()) << r.out;
  return doc;
}

std::vector<std::string> Keys(const nlohmann::ordered_json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST(PackTool, Md5PrintsAsMd5sumDoes) {
  test::TempDir dir;
  auto abc = dir.Write("abc", "abc").string();
  auto empty = dir.Write("empty", "").string();
  auto r = Pack("md5 " + abc + " " + empty);
  EXPECT_EQ(r.code, 0) << r.err;
  // Each line is the digest, two blanks and the path, in the order of the arguments. An empty file
  // is no error and has a digest of its own.
  EXPECT_EQ(r.out, "900150983cd24fb0d6963f7d28e17f72  " + abc + "\nd41d8cd98f00b204e9800998ecf8427e  " + empty + "\n");
  r = Pack("md5 " + (dir.Path() / "none").string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("none"), std::string::npos) << r.err;
}

TEST(PackTool, Md5ListIsWhatTheLibraryReadsAndInspectShowsIt) {
  test::TempDir dir;
  dir.Write("bundles/ui", "ui bundle");
  // 2048 bytes make a Size of exactly 2 kilobytes.
  dir.Write("bundles/AbScene/level1.scene", std::string(2048, 's'));
  auto out = dir.Path() / "ABMD5.bytes";
  // Both command names must give the same list; the second pass writes over the file of the first.
  for (const char* command : {"md5list", "abmd5"}) {
    auto r = Pack(std::string(command) + " " + (dir.Path() / "bundles").string() + " " + out.string());
    ASSERT_EQ(r.code, 0) << r.err;
    auto list = ReadABMD5(ToBytes(test::ReadFile(out)));
    ASSERT_TRUE(list) << list.Error();
    ASSERT_EQ(list->ABMD5List.size(), 2U);
    // The entry carries the file name without its AbScene folder, and comes before the bundle that
    // lies directly in the listed folder.
    EXPECT_EQ(list->ABMD5List[0].Name, "level1.scene");
    EXPECT_EQ(list->ABMD5List[0].Size, 2.0F);
    // The first 32 characters of the md5 line are the digest, without the blanks and the path.
    EXPECT_EQ(list->ABMD5List[1].MD5, Pack("md5 " + (dir.Path() / "bundles/ui").string()).out.substr(0, 32));
  }
  // The kind of file is recognised from its content or named with --as, with the same result.
  for (const char* as : {"", "--as md5list "}) {
    auto r = Pack(std::string("inspect ") + as + out.string());
    ASSERT_EQ(r.code, 0) << r.err;
    auto doc = Json(r);
    ASSERT_TRUE(doc.is_array());
    ASSERT_EQ(doc.size(), 2U);
    EXPECT_EQ(Keys(doc[0]), (std::vector<std::string>{"Name", "MD5", "Size"}));
    EXPECT_EQ(doc[0]["Name"], "level1.scene");
    EXPECT_EQ(doc[0]["Size"], 2.0);
    // "ui bundle" is 9 bytes, and 9/1024 has an exact binary form, so comparing floats for
    // equality holds.
    EXPECT_EQ(doc[1]["Size"].get<float>(), 9.0F / 1024.0F);
  }
  // An absent list is not an empty one: it is written as such and must be shown as null, not as
  // [].
  ABMD5 absent;
  absent.ABMD5List = NullableList<ABMD5Base>::Null();
  auto absentPath = dir.Path() / "absent.bytes";
  test::WriteFile(absentPath, ToText(WriteABMD5(absent).Value()));
  auto r = Pack("inspect " + absentPath.string());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out, "null\n");
}

TEST(PackTool, ConfigFromADescriptionReadsBackAndInspects) {
  test::TempDir dir;
  // The first entry leaves out Crc and ABDependce, so the tool has to compute the key from the
  // path and store the dependencies as absent. The second gives both, with a Crc that matches its
  // path.
  auto description =
      dir.Write("config.json", R"([
    {"Path": "Assets/UI/Bg.png", "ABName": "ui", "AssetName": "Bg.png"},
    {"Path": "Assets/UI/Logo.png", "Crc": )" +
                                   std::to_string(Crc32::GetCrc32("Assets/UI/Logo.png")) +
                                   R"(, "ABName": "ui", "AssetName": "Logo.png", "ABDependce": ["texture"]}
  ])");
  auto out = dir.Path() / "assetbundleconfig.bytes";
  auto r = Pack("config " + description.string() + " " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  auto config = ReadAssetBundleConfig(ToBytes(test::ReadFile(out)));
  ASSERT_TRUE(config) << config.Error();
  ASSERT_EQ(config->ABList.size(), 2U);
  EXPECT_EQ(config->ABList[0], (ABBase{"Assets/UI/Bg.png", Crc32::GetCrc32("Assets/UI/Bg.png"), "ui", "Bg.png",
                                       NullableList<std::string>::Null()}));
  EXPECT_EQ(config->ABList[1].ABDependce, NullableList<std::string>({"texture"}));

  r = Pack("inspect " + out.string());
  ASSERT_EQ(r.code, 0) << r.err;
  auto doc = Json(r);
  ASSERT_EQ(doc.size(), 2U);
  EXPECT_EQ(Keys(doc[0]), (std::vector<std::string>{"Path", "Crc", "ABName", "AssetName", "ABDependce"}));
  EXPECT_TRUE(doc[0]["ABDependce"].is_null());
  EXPECT_EQ(doc[1]["ABDependce"], nlohmann::ordered_json::array({"texture"}));
  EXPECT_EQ(doc[1]["Crc"], Crc32::GetCrc32("Assets/UI/Logo.png"));

  struct Bad {
    const char* text;
    const char* reason;
  };
  // The key is the CRC-32 of the path, so 7 is refused for "a", and two entries with the path "a"
  // collide although their bundles differ.
  for (const auto& c : std::vector<Bad>{
           {R"([{"Path": "a", "Crc": 7, "ABName": "b", "AssetName": "c"}])", "not the key of its path"},
           {R"([{"Path": "a", "ABName": "b"}])", "\"AssetName\" must be a text"},
           {R"([{"Path": "a", "ABName": "b", "AssetName": "c"}, {"Path": "a", "ABName": "d", "AssetName": "e"}])",
            "entries 0 and 1 have the same key"},
           {R"({"ABList": []})", "not a JSON list"},
       }) {
    auto bad = dir.Write("bad.json", c.text);
    r = Pack("config " + bad.string() + " " + (dir.Path() / "bad.bytes").string());
    EXPECT_EQ(r.code, 1) << c.text;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    // The output path is the same in each pass, so a file left by one bad description would also
    // fail the later ones.
    EXPECT_FALSE(std::filesystem::exists(dir.Path() / "bad.bytes"));
  }
}

TEST(PackTool, InspectsServerDocumentsAndRefusesWhatItCannotRead) {
  test::TempDir dir;
  auto doc = dir.Write("ServerInfo.xml", R"(<?xml version="1.0" encoding="utf-8"?>
    <ServerInfo><GameVersion Version="1.0"><Patches Version="3" Des="fix">
      <Files Name="ui" Url="/3/ui" Platform="Android" MD5="0123456789abcdef0123456789abcdef" Size="1.5"/>
    </Patches></GameVersion></ServerInfo>)");
  auto r = Pack("inspect " + doc.string());
  ASSERT_EQ(r.code, 0) << r.err;
  auto json = Json(r);
  EXPECT_EQ(Keys(json), std::vector<std::string>{"GameVersion"});
  const auto& version = json["GameVersion"][0];
  EXPECT_EQ(Keys(version), (std::vector<std::string>{"Version", "Patches"}));
  const auto& patches = version["Patches"][0];
  EXPECT_EQ(Keys(patches), (std::vector<std::string>{"Version", "Des", "Files"}));
  // Attributes are text in the XML, but the patch version and the size come out as JSON numbers.
  EXPECT_EQ(patches["Version"], 3);
  EXPECT_EQ(Keys(patches["Files"][0]), (std::vector<std::string>{"Name", "Url", "Platform", "MD5", "Size"}));
  EXPECT_EQ(patches["Files"][0]["Size"], 1.5);

  auto container = dir.Write("c.ab", "bundle");
  // Encrypted by the library, not by the tool, to give inspect a container to refuse, both unaided
  // and when told that it is a configuration.
  ASSERT_TRUE(AES::AESFileEncrypt(container.string(), "Pirla"));
  struct Bad {
    std::string args;
    std::string reason;
  };
  for (const auto& c : std::vector<Bad>{
           {(dir.Path() / "none").string(), "none"},
           {dir.Write("junk", "junk").string(), "cannot read bundle"},  // neither document nor graph: a bundle?
           {container.string(), "cannot read bundle"},
           {"--as config " + container.string(), "not a bundle configuration"},
           {"--as md5list " + doc.string(), "not a packed MD5 list"},
           {"--as serverinfo " + dir.Write("bad.xml", "<ServerInfo><Gam").string(), "well-formed"},
       }) {
    r = Pack("inspect " + c.args);
    EXPECT_EQ(r.code, 1) << c.args;
    // A failed inspect prints nothing to standard output, so a script reading it gets no partial
    // document.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
  }
  // An unknown kind after --as is a fault of the command line, hence 2 and not 1.
  EXPECT_EQ(Pack("inspect --as other " + doc.string()).code, 2);
}

TEST(PackTool, EncryptsWithTheGivenKeyAndRefusesBadUse) {
  test::TempDir dir;
  auto file = dir.Write("b.ab", "bundle bytes").string();
  // The key option is accepted before the command here and after its arguments further down.
  ASSERT_EQ(Pack("--key Other encrypt " + file).code, 0);
  EXPECT_FALSE(AES::AESFileByteDecrypt(file, "Pirla"));
  auto plain = AES::AESFileByteDecrypt(file, "Other");
  ASSERT_TRUE(plain);
  EXPECT_EQ(ToText(*plain), "bundle bytes");
  // Without --key the tool uses its own phrase, which does not open this container.
  auto wrong = Pack("decrypt " + file);
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ((wrong.out + wrong.err).find("Other"), std::string::npos);  // the phrase is never printed
  // The container's leading mark is still there, so the failed attempt has not overwritten the
  // file.
  EXPECT_EQ(test::ReadFile(file).substr(0, 10), "AESEncrypt");          // and the container is intact
  EXPECT_EQ(Pack("decrypt " + file + " --key Other").code, 0);
  EXPECT_EQ(test::ReadFile(file), "bundle bytes");

  EXPECT_EQ(Pack("nonsense").code, 2);
  EXPECT_EQ(Pack("md5list onlyone").code, 2);
}

TEST(PackTool, ChecksServerDocuments) {
  test::TempDir dir;
  // The entry is valid because the last segment of its Url, "ui", equals its Name and the digest
  // has 32 lower-case digits.
  auto good = dir.Write("good.xml", R"(<ServerInfo><GameVersion Version="1"><Patches Version="3">
      <Files Name="ui" Url="/3/ui" Platform="Android" MD5="0123456789abcdef0123456789abcdef" Size="1"/>
    </Patches></GameVersion></ServerInfo>)");
  auto r = Pack("serverinfo-check " + good.string());
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_NE(r.out.find("current 3 with 1 files"), std::string::npos) << r.out;
  // Two faults in one entry: the Url ends in "other" instead of "ui", and the MD5 has three
  // digits. Both must be reported in one run, so the checker may not stop at the first.
  auto bad = dir.Write("bad.xml", R"(<ServerInfo><GameVersion Version="1"><Patches Version="3">
      <Files Name="ui" Url="/3/other" Platform="Android" MD5="ABC" Size="1"/></Patches></GameVersion></ServerInfo>)");
  r = Pack("serverinfo-check " + bad.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("last segment, decoded, is not its Name"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("MD5 'ABC'"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hotstart
