/*
 * Checks how the updater's command line becomes an UpdateOptions value or an error text, first
 * through Parse in this process and at the end through the built program. Most tests take a
 * complete, valid argument list from Folders and append what they examine, so one option at a time
 * decides the result. The pass phrase is not part of the parsed value: Parse puts it into the
 * process-wide CryptoSettings, which the phrase test therefore resets between its cases.
 */
#include "updater/UpdateOptions.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <hotstart/foundation/CryptoSettings.h>
#include "support/PackRun.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

// One temporary folder serves as both the resources and the packed folder, since only its
// existence matters here. It must outlive the parsing, because --resources has to name a folder
// that exists.
struct Folders {
  test::TempDir dir;
  std::vector<std::string> Args(std::vector<std::string> extra = {}) const {
    std::vector<std::string> args{"--resources",  dir.Str(),         "--packed",  dir.Str(),
                                  "--persistent", dir.Str() + "/p/", "--hot-url", "127.0.0.1:8080"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
  }
};

TEST(UpdateOptionsTest, DefaultsFollowTheHotResourceHost) {
  Folders f;
  auto parsed = UpdateOptions::Parse(f.Args());
  ASSERT_TRUE(parsed) << parsed.Error();
  // No --cdn-list-host was given, so it takes the value of --hot-url.
  EXPECT_EQ(parsed->cdnListHost, "127.0.0.1:8080");
  EXPECT_EQ(parsed->hotDir, "/HotFix/");
  EXPECT_TRUE(parsed->networkRes);
  EXPECT_EQ(parsed->platform, RuntimePlatform::WindowsPlayer);
  EXPECT_EQ(parsed->persistent, f.dir.Str() + "/p");  // no trailing "/"
}

// The phrase goes into the library's setting, as hotstart-pack sets it, and nowhere else.
TEST(UpdateOptionsTest, PassPhraseFromKeyFileKeyOrEnvironment) {
  Folders f;
  // Only the first line counts, and its "\r" is dropped with the "\n", so a file saved with
  // Windows line ends gives the same phrase.
  const std::string keyFile = f.dir.Write("phrase", "from the file\r\nsecond line").string();
  // The first three cases fix the precedence: a key file or --key beats HOTSTART_KEY, and the
  // variable counts only when neither is given. An empty phrase and the two options together are
  // errors.
  const struct {
    std::vector<std::string> args;
    const char* environment;  // HOTSTART_KEY, nullptr for none
    const char* phrase;       // the setting afterwards; nullptr: the parse fails
    const char* error;
  } cases[] = {
      {{"--key-file", keyFile}, "from the environment", "from the file", ""},
      {{"--key=on the line"}, "from the environment", "on the line", ""},
      {{}, "from the environment", "from the environment", ""},
      {{}, nullptr, "Pirla", ""},
      {{"--key="}, nullptr, nullptr, "--key: "},
      {{"--key-file", f.dir.Write("empty", "\n").string()}, nullptr, nullptr, "--key-file: the key file '"},
      {{"--key-file", "/no/such/file"}, nullptr, nullptr, "--key-file: "},
      {{"--key", "a", "--key-file", keyFile}, nullptr, nullptr, "--key excludes --key-file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? std::string("(none)") : c.args[0]);
    // The variable is set for the parse alone and removed before the assertions, because a failing
    // ASSERT returns at once and would leave it for the tests that follow.
    if (c.environment) ::setenv("HOTSTART_KEY", c.environment, 1);
    auto parsed = UpdateOptions::Parse(f.Args(c.args));
    ::unsetenv("HOTSTART_KEY");
    if (c.phrase) {
      ASSERT_TRUE(parsed) << parsed.Error();
      EXPECT_EQ(CryptoSettings::BundlePassPhrase().View(), c.phrase);
    } else {
      ASSERT_FALSE(parsed);
      EXPECT_TRUE(parsed.Error().starts_with(c.error)) << parsed.Error();
    }
    // Without this reset a case could pass on the phrase that the case before it had set.
    CryptoSettings::SetBundlePassPhrase("");
  }
}

TEST(UpdateOptionsTest, ReadsEveryOption) {
  Folders f;
  // The platform name is taken in lower case too: "android" gives Android.
  auto parsed = UpdateOptions::Parse(f.Args(
      {"--platform", "android", "--cdn-list-host", "localhost:81", "--hot-dir", "/Patch/", "--network-res", "off"}));
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_EQ(parsed->platform, RuntimePlatform::Android);
  EXPECT_EQ(parsed->cdnListHost, "localhost:81");
  EXPECT_EQ(parsed->hotDir, "/Patch/");
  EXPECT_FALSE(parsed->networkRes);
}

TEST(UpdateOptionsTest, TakesOptionsInAnyOrderAndJoinedValues) {
  Folders f;
  auto parsed = UpdateOptions::Parse({"--network-res=off", "--hot-url=127.0.0.1:81", "--persistent", f.dir.Str(),
                                      "--packed=" + f.dir.Str(), "--platform=iPhone", "--resources", f.dir.Str()});
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_EQ(parsed->hotUrl, "127.0.0.1:81");
  EXPECT_EQ(parsed->packed, f.dir.Str());
  EXPECT_EQ(parsed->platform, RuntimePlatform::IPhonePlayer);
  EXPECT_FALSE(parsed->networkRes);
}

TEST(UpdateOptionsTest, HelpAndVersionNeedNothingElse) {
  for (const char* flag : {"--help", "-h"}) {
    // The bad --hot-dir and the absent required options would each be an error on their own; the
    // help flag wins although it comes last.
    auto parsed = UpdateOptions::Parse({"--hot-dir", "bad", flag});
    ASSERT_TRUE(parsed) << parsed.Error();
    EXPECT_TRUE(parsed->help);
  }
  auto version = UpdateOptions::Parse({"--version"});
  ASSERT_TRUE(version) << version.Error();
  EXPECT_TRUE(version->version);
  EXPECT_NE(UpdateOptions::Usage().find("64 bad command line"), std::string::npos) << UpdateOptions::Usage();
}

TEST(UpdateOptionsTest, ErrorsNameTheOption) {
  Folders f;
  const struct {
    std::vector<std::string> extra;
    std::string error;
  } rows[] = {
      {{"--hot-url", "http://127.0.0.1"}, "--hot-url must not carry a scheme"},
      {{"--hot-url", "127.0.0.1:0"}, "--hot-url has a port that is not a number from 1 to 65535"},
      {{"--cdn-list-host", "host/path"}, "--cdn-list-host must be HOST[:PORT] without a path"},
      {{"--hot-dir", "HotFix"}, "--hot-dir must begin and end with '/'"},
      {{"--network-res", "yes"}, "--network-res must be on or off"},
      {{"--platform", "Linux"}, "--platform 'Linux' is not one of"},
      {{"--resources", "/nonexistent/hotstart"}, "--resources '/nonexistent/hotstart' is no folder"},
      {{"--frobnicate", "1"}, "The following arguments were not expected: 1 --frobnicate"},
      {{"stray"}, "The following argument was not expected: stray"},
      {{"--hot-dir"}, "--hot-dir: 1 required DIR missing"},
      {{"--hot-url=127.0.0.1:99999"}, "--hot-url has a port that is not a number from 1 to 65535"},
  };
  for (const auto& row : rows) {
    auto parsed = UpdateOptions::Parse(f.Args(row.extra));
    ASSERT_FALSE(parsed) << row.error;
    // rfind with position 0 can only match at the start, so this is a prefix test; some messages
    // go on with more text.
    EXPECT_EQ(parsed.Error().rfind(row.error, 0), 0u) << parsed.Error();
  }
  auto missing = UpdateOptions::Parse({"--resources", f.dir.Str()});
  ASSERT_FALSE(missing);
  // Several required options are absent here, and the message names just one of them.
  EXPECT_EQ(missing.Error(), "--packed is required");
}

TEST(UpdateOptionsTest, ProgramPrintsHelpAndVersionAndRefusesMisuse) {
  for (const char* flag : {"--help", "-h"}) {
    auto help = test::RunUpdate(flag);
    EXPECT_EQ(help.code, 0) << help.err;
    EXPECT_TRUE(help.err.empty()) << help.err;
    // The program has to print exactly the text that Usage() returns in this process.
    EXPECT_EQ(help.out, UpdateOptions::Usage());
  }
  auto version = test::RunUpdate("--version");
  EXPECT_EQ(version.code, 0);
  EXPECT_EQ(version.out.rfind("hotstart-update ", 0), 0u) << version.out;
  // The empty string runs the program with no options at all, which is misuse as well.
  for (const char* misuse : {"", "--hot-url", "--resources /nonexistent/hotstart", "stray"}) {
    auto r = test::RunUpdate(misuse);
    EXPECT_EQ(r.code, test::kMisuseStatus) << misuse;
    // Standard output stays empty on misuse, so a script that captures it never takes an error for
    // a result.
    EXPECT_TRUE(r.out.empty()) << r.out;
    EXPECT_EQ(r.err.rfind("hotstart-update: ", 0), 0u) << r.err;
  }
}

}  // namespace
}  // namespace hotstart
