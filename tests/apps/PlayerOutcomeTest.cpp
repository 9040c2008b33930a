// hotstart-player's outcomes, one row each: what is broken in the packed sample game or on its
// server (nginx on 127.0.0.1), and the exit status and summary line the player ends with. A
// start that ends without a game ends at once, long before the run's time limit.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "support/ChildProcess.h"
#include "support/PackRun.h"
#include "support/SampleGame.h"

namespace hotstart {
namespace {

namespace fs = std::filesystem;

// The game as installed, its server, and the run's arguments.
struct Installed : test::SampleGame {
  // The base class is complete before this initializer runs, so Args() can be called here. Rows
  // append to this list, and the test adds only the time limit after them.
  std::vector<std::string> args = Args();

  // The dialog answer is given up front, so a row that reaches a dialog ends by itself:
  // FilesFailingQuitFromTheDialog gets its status 2 this way.
  Installed() { args.push_back("--answer=cancel"); }
  void Add(std::initializer_list<std::string> more) { args.insert(args.end(), more); }
  // Called by the rows that must get past the signature check. RefusedCodeStops leaves it out and
  // therefore stops at 'CoreLib.dll'.
  void Trusted() { Add({"--trust-key", TrustKey()}); }
  // The packed bundles encrypted under the phrase in `keyFile` instead of the built-in one.
  void Reencrypt(const std::string& keyFile) {
    const std::string bundles = App("packed/AssetBundle");
    const std::string all = bundles + "/code " + bundles + "/game " + bundles + "/assetbundleconfig";
    // This decrypts without --key-file, so it must come before the encryption under the new
    // phrase. A failed ASSERT leaves only this function; the row and the test go on with the
    // failure recorded.
    ASSERT_EQ(test::RunPack("decrypt " + all).code, 0);
    ASSERT_EQ(test::RunPack("--key-file " + keyFile + " encrypt " + all).code, 0);
    // The list is rebuilt last because encrypting changed the bytes of the bundles, and the old
    // digests would no longer match them.
    ASSERT_EQ(test::RunPack("md5list " + bundles + " " + App("resources/ABMD5.bytes")).code, 0);
  }
};

struct Row {
  const char* name;
  // Runs after the game is installed and before the player starts, so a row may change files,
  // arguments and the environment.
  std::function<void(Installed&)> prepare;
  int status;
  // Compared as a prefix, because what follows can hold ports and temporary paths. For status 64
  // the first line of the output is used instead of the last.
  const char* summary;  // the start of the last line
  const char* detail;   // further text of the last line; "" for none
};

// Shared with the test body, which searches the output of each row for this text.
constexpr const char* kPhrase = "correct horse battery";

const Row kRows[] = {
    {"GameRunsOnThePatch", [](Installed& s) { s.Trusted(); }, 0,
     "the game runs: its first scene object is made and the loading panel hidden", ""},
    {"UpdateFailedGameRunsOnWhatItHas",
     [](Installed& s) {
       s.Trusted();
       fs::remove(s.nginx.Root() / "HotFix/ServerInfo.xml");
     },
     0, "the game runs on its packed content, not updated: the update failed: the server document http://",
     "/HotFix/ServerInfo.xml could not be read: the server answered HTTP 404"},
    {"FilesFailingQuitFromTheDialog",
     [](Installed& s) {
       s.Trusted();
       // The server document still lists the digest of the real bundle, so the download fails its
       // check and the failure dialog comes up.
       test::WriteFile(s.nginx.Root() / "HotFix/1/code", "not the listed bundle");
     },
     2, "quit from the dialog \"资源下载失败\"", ""},
    {"MissingDialogTemplateIsNoQuitFromADialog",
     [](Installed& s) {
       s.Trusted();
       test::WriteFile(s.nginx.Root() / "HotFix/1/code", "not the listed bundle");
       // With the same broken download but no template there is no dialog to answer, so the status
       // is 3 and not the 2 of the row above.
       fs::remove(s.App("resources/CommonConfirm.json"));
     },
     3, "error: the start stopped: the application quit without showing its dialog",
     "the built-in dialog template \"CommonConfirm\" is missing"},
    {"RefusedCodeStops", [](Installed&) {}, 3, "error: the start stopped: no trusted public key to check 'CoreLib.dll'",
     ""},
    {"NoFirstSceneObjectStops",
     [](Installed& s) {
       s.Trusted();
       s.Add({"--network-res=off"});
       fs::remove(s.App("packed/AssetBundle/game"));
     },
     3, "error: the start stopped: the start-up finished without the game's first scene object \"SceneGame\"",
     "the bundle 'game' is missing at "},
    {"PackedLoaderStops",
     [](Installed& s) {
       // The sample is copied first because a file is removed from it, and PlayerTest starts from
       // the same source folder.
       const fs::path only = s.dir.Path() / "only";
       fs::copy(fs::path(HOTSTART_SAMPLE_DIR) / "packed-only", only, fs::copy_options::recursive);
       fs::remove(only / "packed/Tasks.dll.bytes");
       s.Trusted();
       s.Add({"--resources", (only / "resources").string(), "--packed", (only / "packed").string(),
              "--scene=" + (only / "resources/PackedScene.json").string()});
     },
     3, "error: the start stopped: 'Tasks.dll' was not read", ""},
    {"WrongPassPhraseNamesTheBundle",
     [](Installed& s) {
       s.Trusted();
       s.Add({"--network-res", "off"});
       // The player is not told of this phrase file, so it tries the bundles under another phrase
       // and has to name the bundle that fails.
       s.Reencrypt(s.dir.Write("phrase", std::string(kPhrase) + "\n").string());
     },
     3, "error: the start stopped: 'CoreLib.dll' cannot be read: the bundle 'assetbundleconfig' at ",
     "does not decrypt under the bundle pass phrase in use"},
    {"KeyFileOpensTheBundles",
     [](Installed& s) {
       s.Trusted();
       // The file ends with a newline while the environment row passes the bare phrase. Both must
       // open the bundles, so the line end is no part of the phrase.
       const std::string keyFile = s.dir.Write("phrase", std::string(kPhrase) + "\n").string();
       s.Reencrypt(keyFile);
       s.Add({"--network-res", "off", "--key-file", keyFile});
     },
     0, "the game runs", ""},
    {"EnvironmentPhraseOpensTheBundles",
     [](Installed& s) {
       s.Trusted();
       // Re-encrypting comes before the variable is set: the pack tool would inherit it, and its
       // decrypt step counts on the built-in phrase.
       s.Reencrypt(s.dir.Write("phrase", std::string(kPhrase) + "\n").string());
       s.Add({"--network-res", "off"});
       ::setenv("HOTSTART_KEY", kPhrase, 1);  // the child inherits it; each row runs in its own process
     },
     0, "the game runs", ""},
    {"FrameLimitSaysWhatWasReached", [](Installed& s) { s.Add({"--max-frames=2"}); }, 4,
     "error: the limit was reached after 2 frames (", ""},
    {"EmptyTrustKeyIsABadCommandLine",
     [](Installed& s) {
       s.Add({"--trust-key", s.dir.Write("empty.pub", "").string()});
     },
     64, "hotstart-player: --trust-key '", "' is empty: no public key"},
    {"UnreadableKeyFileIsABadCommandLine",
     [](Installed& s) {
       s.Add({"--key-file", "/no/such/phrase"});
     },
     64, "hotstart-player: --key-file: ", "/no/such/phrase"},
};

// GoogleTest finds this by argument-dependent lookup and prints the name where it would otherwise
// dump the bytes of the row.
void PrintTo(const Row& row, std::ostream* os) { *os << row.name; }

class PlayerOutcomeTest : public ::testing::TestWithParam<Row> {};

// The last line of `text` that is not empty.
std::string LastLine(const std::string& text) {
  // Trailing newlines are skipped first: for "a\nb\n\n" end is 2, the newline before it is at 1,
  // and the result is "b". Empty text or newlines alone give "".
  std::size_t end = text.find_last_not_of('\n');
  if (end == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', end);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     end - (start == std::string::npos ? 0 : start + 1) + 1);
}

TEST_P(PlayerOutcomeTest, ExitStatusAndSummary) {
  const Row& row = GetParam();
  Installed setup;
  row.prepare(setup);
  // The three times build on each other: an outcome must come within 20 s, the player gives up by
  // itself at 40 s, and the test stops waiting at 60 s. A start that hangs until its limit
  // therefore fails the time check with its output at hand.
  setup.Add({"--max-seconds", "40"});
  const std::string out = (setup.dir.Path() / "run.log").string();
  const auto started = std::chrono::steady_clock::now();
  test::ChildProcess player(HOTSTART_PLAYER, setup.args, out);
  ASSERT_TRUE(player.Wait(60)) << "the player did not end";
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
  EXPECT_LT(took.count(), 20) << "an outcome that needs no limit waited for one";
  const std::string output = test::ReadFile(out);
  ::unsetenv("HOTSTART_KEY");
  EXPECT_EQ(player.Status(), row.status) << output;
  std::string last = LastLine(output);
  // If there is no newline, find returns npos and the whole output is taken.
  if (row.status == 64) last = output.substr(0, output.find('\n'));  // the error, then the hint
  EXPECT_TRUE(last.starts_with(row.summary)) << last;
  EXPECT_NE(last.find(row.detail), std::string::npos) << last;
  EXPECT_EQ(output.find("no game after"), std::string::npos) << output;
  EXPECT_EQ(output.find(kPhrase), std::string::npos) << "the pass phrase was shown:\n" << output;
}

INSTANTIATE_TEST_SUITE_P(Rows, PlayerOutcomeTest, ::testing::ValuesIn(kRows),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hotstart
