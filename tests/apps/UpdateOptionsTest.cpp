#include "updater/UpdateOptions.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace hotstart {
namespace {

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
  EXPECT_EQ(parsed->cdnListHost, "127.0.0.1:8080");
  EXPECT_EQ(parsed->hotDir, "/HotFix/");
  EXPECT_TRUE(parsed->networkRes);
  EXPECT_EQ(parsed->platform, RuntimePlatform::WindowsPlayer);
  EXPECT_EQ(parsed->persistent, f.dir.Str() + "/p");  // no trailing "/"
}

TEST(UpdateOptionsTest, ReadsEveryOption) {
  Folders f;
  auto parsed = UpdateOptions::Parse(f.Args(
      {"--platform", "android", "--cdn-list-host", "localhost:81", "--hot-dir", "/Patch/", "--network-res", "off"}));
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_EQ(parsed->platform, RuntimePlatform::Android);
  EXPECT_EQ(parsed->cdnListHost, "localhost:81");
  EXPECT_EQ(parsed->hotDir, "/Patch/");
  EXPECT_FALSE(parsed->networkRes);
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
      {{"--frobnicate", "1"}, "unknown option '--frobnicate'"},
      {{"--hot-dir"}, "--hot-dir needs a value"},
  };
  for (const auto& row : rows) {
    auto parsed = UpdateOptions::Parse(f.Args(row.extra));
    ASSERT_FALSE(parsed) << row.error;
    EXPECT_EQ(parsed.Error().rfind(row.error, 0), 0u) << parsed.Error();
  }
  auto missing = UpdateOptions::Parse({"--resources", f.dir.Str()});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.Error(), "--packed is required");
}

}  // namespace
}  // namespace hotstart
