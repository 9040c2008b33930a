/*
 * Checks how a ServerInfo is read from XML text and how it goes to a file and back. The text tests
 * feed XmlFromText and compare either the records or the reason for the refusal. The file tests
 * take the same document through Xmlserialize and XmlDeserialize in a temporary folder and compare
 * the result with what was parsed from the text. A log capture runs beside them, because a failed
 * read has to stay silent while a failed write logs one line.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include <hotstart/core/Log.h>
#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

// Besides the plain entries it holds what a reader has to tolerate: a namespace declaration, an
// unknown attribute and element, a size with spaces and an exponent, and a version without patch
// sets.
constexpr const char* kDocument = R"(<?xml version="1.0" encoding="utf-8"?>
<ServerInfo xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
  <GameVersion Version="1.0.0">
    <Patches Version="1" Des="first">
      <Files Name="ui" Url="/1/ui" Platform="Android" MD5="aa" Size="1.5" />
    </Patches>
    <Patches Version="2" Des="second" Extra="ignored">
      <Files Name="ui" Url="/2/ui" Platform="AndroidIOS" MD5="bb" Size=" 2E3 " />
      <Files Name="level" Url="/2/level" Platform="StandaloneWindows64" MD5="cc" Size="0.25" />
      <Unknown />
    </Patches>
  </GameVersion>
  <GameVersion Version="0.9" />
</ServerInfo>
)";

TEST(ServerInfo, ReadsVersionsPatchSetsAndFiles) {
  auto info = BinarySerializeOpt::XmlFromText<ServerInfo>(kDocument);
  ASSERT_TRUE(info) << info.Error();
  ASSERT_EQ(info->GameVersion.size(), 2U);
  const auto& v = info->GameVersion[0];
  EXPECT_EQ(v.Version, "1.0.0");
  ASSERT_EQ(v.Patches.size(), 2U);
  const auto& current = v.Patches.back();
  EXPECT_EQ(current.Version, 2);
  EXPECT_EQ(current.Des, "second");
  ASSERT_EQ(current.Files.size(), 2U);
  // The size " 2E3 " is read as 2000, with the spaces around it ignored.
  EXPECT_EQ(current.Files[0], (Patch{"ui", "/2/ui", "AndroidIOS", "bb", 2000.0F}));
  EXPECT_EQ(current.Files[1].Size, 0.25F);
  EXPECT_TRUE(info->GameVersion[1].Patches.empty());
}

TEST(ServerInfo, BadDocumentsAreRefused) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // The limits are tight: 2147483648 is one more than a 32-bit int holds, and "1,5" is refused
  // instead of being read as 1. A document type declaration is refused even when it declares no
  // entity.
  for (const auto& c : std::vector<Case>{
           {"<ServerInfo><GameVersion", "well-formed"},
           {"<LocalInfo/>", "root element is 'LocalInfo'"},
           {R"(<ServerInfo><GameVersion Version="1"><Patches Version="x"/></GameVersion></ServerInfo>)", "Version 'x'"},
           {R"(<ServerInfo><GameVersion><Patches Version="2147483648"/></GameVersion></ServerInfo>)", "Version"},
           {R"(<!DOCTYPE ServerInfo [<!ENTITY x SYSTEM "file:///etc/hostname">]>
               <ServerInfo><GameVersion Version="&x;"/></ServerInfo>)",
            "document type declaration"},
           {R"(<!DOCTYPE ServerInfo><ServerInfo/>)", "document type declaration"},
           {R"(<ServerInfo><GameVersion><Patches><Files Name="a" Size="1,5"/></Patches></GameVersion></ServerInfo>)",
            "Files 1 (Name 'a'): Size '1,5'"},
       }) {
    auto r = BinarySerializeOpt::XmlFromText<ServerInfo>(c.text);
    ASSERT_FALSE(r) << c.text;
    // Only a part of the message is compared, so its wording may change around the reason.
    EXPECT_NE(r.Error().find(c.reason), std::string::npos) << r.Error();
  }
}

class ServerInfoFile : public ::testing::Test {
 protected:
  // The path is built from the folder, so the folder has to be declared first.
  test::TempDir dir;
  test::LogCapture capture;
  std::string path = (dir.Path() / "ServerInfo.xml").string();
};

TEST_F(ServerInfoFile, WrittenDocumentReadsBackAndReplacesALongerFile) {
  auto info = BinarySerializeOpt::XmlFromText<ServerInfo>(kDocument);
  ASSERT_TRUE(info);
  // The old file is far longer than the new document. If writing did not cut it off, some of its x
  // characters would be left after the closing tag, where the search below looks.
  test::WriteFile(path, std::string(100000, 'x'));
  ASSERT_TRUE(BinarySerializeOpt::Xmlserialize(path, info.Value()));
  auto text = test::ReadFile(path);
  // Searching backwards from position 0 can only match at the start, so this checks that the file
  // begins with the UTF-8 byte order mark and the declaration.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>", 0), 0U);
  EXPECT_EQ(text.find('x', text.find("</ServerInfo>")), std::string::npos);
  EXPECT_EQ(text.find("xmlns"), std::string::npos);
  EXPECT_EQ(BinarySerializeOpt::XmlDeserialize<ServerInfo>(path), info.Value());
  EXPECT_TRUE(capture.Lines().empty());
}

TEST_F(ServerInfoFile, ReadOnlyFileReads) {
  auto info = BinarySerializeOpt::XmlFromText<ServerInfo>(kDocument);
  ASSERT_TRUE(info);
  ASSERT_TRUE(BinarySerializeOpt::Xmlserialize(path, info.Value()));
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::group_read |
                                         std::filesystem::perms::others_read);
  // An ordinary user also needs the execute bit on the folder to reach a file inside it, whatever
  // the mode of the file.
  std::filesystem::permissions(dir.Path(), std::filesystem::perms::group_exec | std::filesystem::perms::others_exec,
                               std::filesystem::perm_options::add);
  // Root may write any file, so read as an ordinary user to see the mode at work.
  bool root = ::geteuid() == 0;
  if (root) {
    // Only the effective user changes. The real one stays root, which is what allows the switch
    // back.
    ASSERT_EQ(::seteuid(65534), 0);
  }
  auto back = BinarySerializeOpt::XmlDeserialize<ServerInfo>(path);
  if (root) {
    // Switched back before the comparison, so that the rest of the test and the removal of the
    // folder run as root again.
    ASSERT_EQ(::seteuid(0), 0);
  }
  EXPECT_EQ(back, info.Value());
}

TEST_F(ServerInfoFile, MissingOrForeignFilesGiveNothingSilently) {
  EXPECT_FALSE(BinarySerializeOpt::XmlDeserialize<ServerInfo>(path));
  test::WriteFile(path, "<VersionInfo/>");
  EXPECT_FALSE(BinarySerializeOpt::XmlDeserialize<ServerInfo>(path));
  EXPECT_TRUE(capture.Lines().empty());
  // The folder "no" does not exist, so the file cannot be created. The capture was empty until
  // here, so the one line counted below comes from this call.
  EXPECT_FALSE(BinarySerializeOpt::Xmlserialize((dir.Path() / "no" / "x.xml").string(), ServerInfo{}));
  ASSERT_EQ(capture.Lines().size(), 1U);
  EXPECT_EQ(capture.Lines()[0].text.rfind("此类无法转换成xml ServerInfo,", 0), 0U) << capture.Lines()[0].text;
}

}  // namespace
}  // namespace hotstart
