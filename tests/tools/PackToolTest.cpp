#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <sys/wait.h>

#include "foundation/AES.h"
#include "hotpatch/ABMD5.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

struct Run {
  int code;
  std::string out;
};

// Runs the tool with a shell command line; standard error joins standard output.
Run Pack(const std::string& arguments) {
  std::string command = "timeout 30 " HOTSTART_BINARY_DIR "/hotstart-pack " + arguments + " 2>&1";
  Run r{-1, ""};
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return r;
  std::array<char, 512> buf{};
  while (std::fgets(buf.data(), buf.size(), pipe)) r.out += buf.data();
  int status = ::pclose(pipe);
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return r;
}

TEST(PackTool, BuildsAPackedMd5ListTheLibraryReads) {
  test::TempDir dir;
  dir.Write("bundles/ui", "ui bundle");
  dir.Write("bundles/AbScene/level1.scene", std::string(2048, 's'));
  auto out = dir.Path() / "ABMD5.bytes";
  auto r = Pack("abmd5 " + (dir.Path() / "bundles").string() + " " + out.string());
  ASSERT_EQ(r.code, 0) << r.out;
  auto list = ReadABMD5(ToBytes(test::ReadFile(out)));
  ASSERT_TRUE(list) << list.Error();
  ASSERT_EQ(list->ABMD5List.size(), 2U);
  EXPECT_EQ(list->ABMD5List[0].Name, "level1.scene");
  EXPECT_EQ(list->ABMD5List[0].Size, 2.0F);
  EXPECT_EQ(list->ABMD5List[1].MD5, Pack("md5 " + (dir.Path() / "bundles/ui").string()).out.substr(0, 32));
}

TEST(PackTool, EncryptsWithTheGivenKeyAndRefusesBadUse) {
  test::TempDir dir;
  auto file = dir.Write("b.ab", "bundle bytes").string();
  ASSERT_EQ(Pack("--key Other encrypt " + file).code, 0);
  EXPECT_FALSE(AES::AESFileByteDecrypt(file, "Pirla"));
  auto plain = AES::AESFileByteDecrypt(file, "Other");
  ASSERT_TRUE(plain);
  EXPECT_EQ(ToText(*plain), "bundle bytes");
  auto wrong = Pack("decrypt " + file);
  EXPECT_EQ(wrong.code, 1);
  EXPECT_EQ(wrong.out.find("Other"), std::string::npos);  // the phrase is never printed
  EXPECT_EQ(Pack("--key Other decrypt " + file).code, 0);
  EXPECT_EQ(test::ReadFile(file), "bundle bytes");

  EXPECT_EQ(Pack("nonsense").code, 2);
  EXPECT_EQ(Pack("abmd5 onlyone").code, 2);
  EXPECT_EQ(Pack("md5 " + (dir.Path() / "none").string()).code, 1);
}

TEST(PackTool, ChecksServerDocuments) {
  test::TempDir dir;
  auto good = dir.Write("good.xml", R"(<ServerInfo><GameVersion Version="1"><Patches Version="3">
      <Files Name="ui" Url="/3/ui" Platform="Android" MD5="0123456789abcdef0123456789abcdef" Size="1"/>
    </Patches></GameVersion></ServerInfo>)");
  auto r = Pack("serverinfo-check " + good.string());
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("current 3 with 1 files"), std::string::npos) << r.out;
  auto bad = dir.Write("bad.xml", R"(<ServerInfo><GameVersion Version="1"><Patches Version="3">
      <Files Name="ui" Url="/3/other" MD5="ABC" Size="1"/></Patches></GameVersion></ServerInfo>)");
  r = Pack("serverinfo-check " + bad.string());
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.out.find("last segment differs"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("MD5 'ABC'"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace hotstart
