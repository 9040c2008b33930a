#include "player/PlayerOptions.h"

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace hotstart {
namespace {

class PlayerOptionsTest : public ::testing::Test {
 protected:
  Result<PlayerOptions> Parse(std::vector<std::string> extra) const {
    std::vector<std::string> args = {"--resources",  dir.Str(),        "--packed",  dir.Str(),
                                     "--persistent", dir.Str() + "/p", "--hot-url", "127.0.0.1:8080"};
    args.insert(args.end(), extra.begin(), extra.end());
    return PlayerOptions::Parse(args);
  }
  test::TempDir dir;
};

TEST_F(PlayerOptionsTest, TheUpdatersOptionsAndThePlayersOwn) {
  const std::string scene = dir.Write("scene.json", "[]").string();
  auto parsed = Parse({"--screen", "1125x2436", "--answer", "confirm", "--max-seconds", "2.5", "--max-frames", "90",
                       "--scene", scene, "--network-res", "off"});
  ASSERT_TRUE(parsed) << parsed.Error();
  EXPECT_EQ(parsed->screenWidth, 1125);
  EXPECT_EQ(parsed->screenHeight, 2436);
  EXPECT_EQ(parsed->answer, DialogAnswer::Confirm);
  EXPECT_EQ(parsed->maxSeconds, 2.5);
  EXPECT_EQ(parsed->maxFrames, 90);
  EXPECT_EQ(parsed->scene, scene);
  EXPECT_FALSE(parsed->update.networkRes);

  auto defaults = Parse({});
  ASSERT_TRUE(defaults) << defaults.Error();
  EXPECT_EQ(defaults->screenWidth, 1080);
  EXPECT_EQ(defaults->screenHeight, 1920);
  EXPECT_FALSE(defaults->answer);
  EXPECT_TRUE(defaults->trustKey.empty());
}

TEST_F(PlayerOptionsTest, BadValuesAreRefusedNamingTheOption) {
  const struct {
    std::vector<std::string> args;
    const char* error;
  } cases[] = {
      {{"--screen", "1080"}, "--screen must be WIDTHxHEIGHT"},
      {{"--screen", "0x10"}, "--screen must be WIDTHxHEIGHT"},
      {{"--screen", "10x-5"}, "--screen must be WIDTHxHEIGHT"},
      {{"--answer", "maybe"}, "--answer must be confirm or cancel"},
      {{"--max-seconds", "0"}, "--max-seconds must be a number of seconds above 0"},
      {{"--max-seconds", "nan"}, "--max-seconds must be a number of seconds above 0"},
      {{"--max-frames", "1.5"}, "--max-frames must be a whole number of frames above 0"},
      {{"--trust-key", "/no/such/key.pub"}, "--trust-key '/no/such/key.pub' is no file"},
      {{"--scene"}, "--scene needs a value"},
      {{"--hot-dir", "x"}, "--hot-dir must begin and end with '/'"},
  };
  for (const auto& c : cases) {
    auto parsed = Parse(c.args);
    ASSERT_FALSE(parsed) << c.error;
    EXPECT_TRUE(parsed.Error().starts_with(c.error)) << parsed.Error();
  }
}

}  // namespace
}  // namespace hotstart
