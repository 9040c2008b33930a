// The command line of hotstart-pack as a user meets it: help, version, misuse, option forms,
// standard input and the sources of the pass phrase.
#include <gtest/gtest.h>

#include <cstdlib>

#include <nlohmann/json.hpp>

#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Crc32.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "support/PackRun.h"
#include "support/TempDir.h"

namespace hotstart::test {
namespace {

// Sets an environment variable for the programs that the test runs, and removes it again.
class ScopedEnv {
 public:
  // Only the pointer to the name is kept for the destructor, so the name must outlive this object,
  // as a string literal does.
  ScopedEnv(const char* name, const char* value) : name_(name) { ::setenv(name, value, 1); }
  ~ScopedEnv() { ::unsetenv(name_); }
  // A copy would remove the variable at its own end, while the first object still relies on it.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
};

// RunPack's text goes through a shell, where the quotes keep a path with spaces in one piece. The
// path itself must hold no single quote.
std::string Quote(const std::filesystem::path& path) {
  std::string text;  // appended: GCC 12 warns falsely on "'" + std::string at -O3
  return text.append("'").append(path.string()).append("'");
}

TEST(PackCommandLine, EveryCommandHasHelpOnStandardOutput) {
  // The empty first entry stands for the program without a command, whose help is tested too.
  const char* commands[] = {"",        "crc",      "md5",    "encrypt",        "decrypt",
                            "inspect", "md5list",  "abmd5",  "config",         "serverinfo-check",
                            "version", "cdn",      "bundle", "inspect-bundle", "serverinfo",
                            "keygen",  "metaimage"};
  for (const char* command : commands) {
    for (const char* flag : {"--help", "-h"}) {
      auto r = RunPack(std::string(command) + " " + flag);
      EXPECT_EQ(r.code, 0) << command << r.err;
      EXPECT_TRUE(r.err.empty()) << command << r.err;
      // The extra space is added only after a command: "hotstart-pack crc [OPTIONS]", but
      // "hotstart-pack [OPTIONS]" for the empty entry.
      const std::string usage = "Usage: hotstart-pack " + std::string(command) + (*command ? " " : "") + "[OPTIONS]";
      EXPECT_NE(r.out.find(usage), std::string::npos) << command << "\n" << r.out;
      EXPECT_NE(r.out.find("64 bad command line"), std::string::npos) << command << r.out;
    }
  }
  auto version = RunPack("--version");
  EXPECT_EQ(version.code, 0);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(version.out.rfind("hotstart-pack ", 0), 0u) << version.out;
}

TEST(PackCommandLine, MisuseIsRefusedBeforeAnythingRuns) {
  TempDir dir;
  auto file = dir.Write("f.txt", "text");
  auto folder = dir.Path() / "patch";
  std::filesystem::create_directories(folder);
  // Complete and valid as it stands. The row that adds --bogus is thus refused for that option
  // alone, and a missing s.xml proves that the refusal came before any work.
  const std::string serverinfo = "serverinfo --folder " + Quote(folder) +
                                 " --game-version 1 --patch 1 --platform A --out " + Quote(dir.Path() / "s.xml");
  // Each row breaks one rule: a missing or unknown command, too few or too many arguments, an
  // unknown option or kind, a key without a value, an empty key, or two sources for the key.
  const std::string rows[] = {
      "",
      "nonsense",
      "md5",
      "md5 --bogus " + Quote(file),
      "crc --bogus text",
      serverinfo + " --bogus 1",
      "md5list onlyone",
      "md5list a b c",
      "version out 1.0",
      "inspect --as other " + Quote(file),
      "inspect --as md5list " + Quote(file) + " " + Quote(file),
      "md5 " + Quote(file) + " --key",
      "--key '' md5 " + Quote(file),
      "--key k --key-file " + Quote(file) + " md5 " + Quote(file),
      // Signatures are made for a release, a whole number of 1 or more.
      "bundle --sign " + Quote(file) + " " + Quote(dir.Path() / "b") + " " + Quote(file),
      "bundle --release 2 " + Quote(dir.Path() / "b") + " " + Quote(file),
      "bundle --sign " + Quote(file) + " --release 0 " + Quote(dir.Path() / "b") + " " + Quote(file),
      "sign " + Quote(file) + " " + Quote(file),
      "sign " + Quote(file) + " --release -3 " + Quote(file),
      "sign " + Quote(file) + " --release 0x10 " + Quote(file),
  };
  for (const auto& row : rows) {
    auto r = RunPack(row);
    // Misuse has its own status, leaves standard output empty for programs that read it, and
    // starts its message with the program's name.
    EXPECT_EQ(r.code, kMisuseStatus) << row << "\n" << r.err;
    EXPECT_TRUE(r.out.empty()) << row << "\n" << r.out;
    EXPECT_EQ(r.err.rfind("hotstart-pack: ", 0), 0u) << row << "\n" << r.err;
  }
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "s.xml"));  // the serverinfo row wrote nothing
  // A name that looks like an option is taken as a name after "--".
  auto r = RunPack("crc -- --help");
  EXPECT_EQ(r.code, 0) << r.err;
  // The name is treated as plain text: its checksum is printed, and no help.
  EXPECT_EQ(r.out, std::to_string(Crc32::GetCrc32("--help")) + "\t--help\n");
}

TEST(PackCommandLine, OptionsGoAnywhereAndTakeJoinedValues) {
  TempDir dir;
  auto file = dir.Write("notes.txt", "hi");
  auto out = dir.Path() / "ui";
  // The option stands after the positional arguments, where other tests put it in front of them.
  auto r = RunPack("bundle " + Quote(out) + " " + Quote(file) + " --encrypt");
  ASSERT_EQ(r.code, 0) << r.err;
  // "AESEncrypt" is the 10-character mark at the start of an encrypted file, so it shows that the
  // late option took effect.
  EXPECT_EQ(ReadFile(out).substr(0, 10), "AESEncrypt");

  auto folder = dir.Path() / "patch";
  dir.Write("patch/a.bin", "a");
  // The shell joins the quoted path to the text before it, so the program receives --out= and the
  // path as one argument.
  r = RunPack("serverinfo --out=" + Quote(dir.Path() / "s.xml") + " --platform=Android --patch=2 --game-version=1.0" +
              " --folder=" + Quote(folder));
  ASSERT_EQ(r.code, 0) << r.err;
  EXPECT_NE(ReadFile(dir.Path() / "s.xml").find("Name=\"a.bin\""), std::string::npos);
  // Reading the file back shows that the joined values arrived whole, and tests the same form on
  // --as.
  r = RunPack("inspect --as=serverinfo " + Quote(dir.Path() / "s.xml"));
  EXPECT_EQ(r.code, 0) << r.err;
}

TEST(PackCommandLine, DashReadsStandardInput) {
  TempDir dir;
  auto abc = dir.Write("abc", "abc");
  // The shell opens the file, so the program sees only "-", which is also the name it prints.
  auto r = RunPack("md5 - < " + Quote(abc));
  EXPECT_EQ(r.code, 0) << r.err;
  // The well-known MD5 of "abc".
  EXPECT_EQ(r.out, "900150983cd24fb0d6963f7d28e17f72  -\n");

  dir.Write("bundles/ui", "ui bundle");
  auto list = dir.Path() / "ABMD5.bytes";
  ASSERT_EQ(RunPack("md5list " + Quote(dir.Path() / "bundles") + " " + Quote(list)).code, 0);
  // Standard input has no file name to go by and no --as is given, so the kind must be found from
  // the content.
  r = RunPack("inspect - < " + Quote(list));
  ASSERT_EQ(r.code, 0) << r.err;
  // Parsing without exceptions gives a discarded value on bad JSON; the assertion then fails and
  // prints the output.
  auto doc = nlohmann::json::parse(r.out, nullptr, false);
  ASSERT_TRUE(doc.is_array()) << r.out;
  EXPECT_EQ(doc[0]["Name"], "ui");

  ASSERT_EQ(RunPack("bundle --encrypt " + Quote(dir.Path() / "b") + " " + Quote(abc)).code, 0);
  // An encrypted bundle must be recognised in the same way, with no option to say that it is one.
  r = RunPack("inspect - < " + Quote(dir.Path() / "b"));
  EXPECT_EQ(r.code, 0) << r.err;
  EXPECT_EQ(r.out.rfind("-: 1 assets\n", 0), 0u) << r.out;
}

// One file goes through the whole test: encrypted, refused with a wrong phrase, decrypted,
// encrypted again, and then left alone by unusable key files. Each step relies on the state before
// it.
TEST(PackCommandLine, PassPhraseFromKeyFileOrEnvironmentNeverPrinted) {
  TempDir dir;
  // The line break at the end is not part of the phrase: the file opens with "Other" below.
  auto keyFile = dir.Write("key", "Other\n");
  auto file = dir.Write("b.ab", "bundle bytes");
  auto r = RunPack("encrypt " + Quote(file) + " --key-file " + Quote(keyFile));
  ASSERT_EQ(r.code, 0) << r.err;
  // Decrypts in memory and leaves the file encrypted, as the next steps need it.
  EXPECT_TRUE(AES::AESFileByteDecrypt(file.string(), "Other"));
  {
    ScopedEnv env("HOTSTART_KEY", "Wrong");
    r = RunPack("decrypt " + Quote(file));
    EXPECT_EQ(r.code, 1);
    // Both outputs are searched together, so the phrase may show up in neither.
    EXPECT_EQ((r.out + r.err).find("Wrong"), std::string::npos) << r.err;
    // A failed decryption must not touch the file.
    EXPECT_EQ(ReadFile(file).substr(0, 10), "AESEncrypt");
    // The key file comes before the environment.
    r = RunPack("--key-file=" + Quote(keyFile) + " decrypt " + Quote(file));
    // HOTSTART_KEY still holds the wrong phrase here, so success means that the key file was used.
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadFile(file), "bundle bytes");
  }
  {
    ScopedEnv env("HOTSTART_KEY", "Other");
    // With no key option the phrase comes from the environment.
    ASSERT_EQ(RunPack("encrypt " + Quote(file)).code, 0);
    EXPECT_TRUE(AES::AESFileByteDecrypt(file.string(), "Other"));
  }
  // An unknown command, a missing argument and an unknown option: messages that might quote the
  // command line must leave the phrase out, whether it is joined by "=" or not.
  for (const char* misuse : {"--key Sekrit nonsense", "--key=Sekrit md5", "md5 --key Sekrit --bogus"}) {
    r = RunPack(misuse);
    EXPECT_EQ(r.code, kMisuseStatus) << misuse;
    EXPECT_EQ((r.out + r.err).find("Sekrit"), std::string::npos) << r.err;
  }
  // A missing key file and one with nothing but a line break. Both are failures of the run with
  // status 1, not misuse, and the message names the file.
  for (const auto& bad : {dir.Path() / "none", dir.Write("empty", "\n")}) {
    r = RunPack("--key-file " + Quote(bad) + " decrypt " + Quote(file));
    EXPECT_EQ(r.code, 1) << bad;
    EXPECT_NE(r.err.find(bad.string()), std::string::npos) << r.err;
    // The file is still encrypted from the step with the environment variable, and no fallback may
    // have opened it.
    EXPECT_EQ(ReadFile(file).substr(0, 10), "AESEncrypt");
  }
}

// The same configuration bundle is read in two ways: --as config prints its entries as an array,
// --json describes the bundle and adds the entries under "Configuration".
TEST(PackCommandLine, InspectReadsTheConfigurationBundleAsConfigAndListsBundlesAsJson) {
  TempDir dir;
  AssetBundleConfig config;
  config.ABList = {{"Assets/UI/Bg.png", Crc32::GetCrc32("Assets/UI/Bg.png"), "ui", "Bg.png", {"shared"}}};
  auto graph = WriteAssetBundleConfig(config);
  ASSERT_TRUE(graph);
  auto text = dir.Write("assetbundleconfig.bytes", ToText(graph.Value()));
  auto bundle = dir.Path() / "assetbundleconfig";
  ASSERT_EQ(RunPack("bundle --encrypt " + Quote(bundle) + " " + Quote(text)).code, 0);

  auto r = RunPack("inspect --as config " + Quote(bundle));
  ASSERT_EQ(r.code, 0) << r.err;
  auto doc = nlohmann::ordered_json::parse(r.out, nullptr, false);
  ASSERT_TRUE(doc.is_array()) << r.out;
  ASSERT_EQ(doc.size(), 1u);
  EXPECT_EQ(doc[0]["Path"], "Assets/UI/Bg.png");
  EXPECT_EQ(doc[0]["ABDependce"], nlohmann::ordered_json::array({"shared"}));

  r = RunPack("inspect --json " + Quote(bundle));
  ASSERT_EQ(r.code, 0) << r.err;
  doc = nlohmann::ordered_json::parse(r.out, nullptr, false);
  ASSERT_TRUE(doc.is_object()) << r.out;
  // One bundle gives a single object; two give an array, as the call with `other` shows below.
  EXPECT_EQ(doc["File"], bundle.string());
  ASSERT_EQ(doc["Assets"].size(), 1u);
  EXPECT_EQ(doc["Assets"][0]["Name"], "assetbundleconfig.bytes");
  EXPECT_EQ(doc["Assets"][0]["Type"], "text");
  // The configuration text is stored unchanged, so its listed size is that of the bytes written
  // above.
  EXPECT_EQ(doc["Assets"][0]["Bytes"], graph->size());
  EXPECT_EQ(doc["Configuration"][0]["Crc"], Crc32::GetCrc32("Assets/UI/Bg.png"));

  auto other = dir.Path() / "other";
  ASSERT_EQ(RunPack("bundle " + Quote(other) + " " + Quote(dir.Write("a.txt", "a"))).code, 0);
  r = RunPack("inspect-bundle --json " + Quote(bundle) + " " + Quote(other));
  ASSERT_EQ(r.code, 0) << r.err;
  doc = nlohmann::ordered_json::parse(r.out, nullptr, false);
  ASSERT_TRUE(doc.is_array()) << r.out;
  ASSERT_EQ(doc.size(), 2u);
  // The field is left out for a bundle without a configuration, so readers must test for it.
  EXPECT_FALSE(doc[1].contains("Configuration"));

  // A bundle without the configuration text is refused as a configuration.
  r = RunPack("inspect --as config " + Quote(other));
  EXPECT_EQ(r.code, 1);
  EXPECT_NE(r.err.find("not a bundle configuration"), std::string::npos) << r.err;
}

}  // namespace
}  // namespace hotstart::test
