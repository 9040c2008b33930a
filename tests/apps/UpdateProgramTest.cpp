// hotstart-update run as a player's device meets it: wrong set-ups, a full disk, broken and
// hostile servers. Every case runs the built program against loopback servers and checks its
// exit status, what it says and what it leaves in the persistent folder.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <hotstart/foundation/XmlValues.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "support/ChildProcess.h"
#include "support/FaultServer.h"
#include "support/PackRun.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"
#include "support/ZipArchive.h"

namespace hotstart {
namespace {

namespace fs = std::filesystem;
using test::FaultRule;
using test::FaultServer;
using test::PackRun;

// Quotes a path for the shell. It does not escape, so the path must not contain a single quote.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }

// Counts matches that do not overlap, as the search goes on behind each match: "aa" is found twice
// in "aaaa". `part` must not be empty, since the search would then never move on.
int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// An installed game: built-in resources (version text, packed MD5 list) and packed bundles,
// the persistent folder empty.
struct Game {
  // Must stay the first member: the three paths below are initialized from it.
  test::TempDir dir;
  fs::path resources = dir.Path() / "resources";
  fs::path packed = dir.Path() / "packed";
  fs::path persistent = dir.Path() / "persistent";
  // Packed bundles by their path below AssetBundle/.
  std::map<std::string, std::string> bundles{{"ui.ab", test::FileContent(1536 * 1024, 1)},
                                             {"hero.ab", test::FileContent(512 * 1024, 2)},
                                             {"AbScene/menu.scene.ab", test::FileContent(256 * 1024, 3)}};

  // The bundles are 1536 + 512 + 256 = 2304 KiB, which the summaries show as 2.25M. A change of
  // size or number has to be carried into the expected texts of the copy and local tables.
  Game() {
    dir.Write("resources/Version.txt", "Version|1.0.0;PackageName|test\n");
    for (const auto& [path, content] : bundles) dir.Write("packed/AssetBundle/" + path, content);
    // The list is made from the files just written, so this has to follow the loop above.
    const PackRun r =
        test::RunPack("md5list " + Quoted(packed / "AssetBundle") + " " + Quoted(resources / "ABMD5.bytes"));
    // An ASSERT cannot be used here, because it returns from the function and a constructor cannot
    // return a value.
    EXPECT_EQ(r.code, 0) << r.err;
  }

  // The options of a run against `host` (HOST:PORT for both host options).
  [[nodiscard]] std::string Args(const std::string& host) const {
    // This text goes through a shell, hence the quotes, which also keep the brackets of an IPv6
    // host from being read as a pattern.
    return "--resources " + Quoted(resources) + " --packed " + Quoted(packed) + " --persistent " + Quoted(persistent) +
           " --hot-url '" + host + "' --cdn-list-host '" + host + "'";
  }
  // The same options as program arguments, for a run started as a child process.
  [[nodiscard]] std::vector<std::string> ArgList(const std::string& host) const {
    // No shell takes part here, so the paths are passed without quotes.
    return {"--resources",       resources.string(), "--packed", packed.string(),   "--persistent",
            persistent.string(), "--hot-url",        host,       "--cdn-list-host", host};
  }
  // Copies lie flat in Origin, without the folders they had in the package:
  // "AbScene/menu.scene.ab" becomes "Origin/menu.scene.ab". Two bundles with the same file name
  // would therefore collide.
  [[nodiscard]] fs::path Copy(const std::string& bundle) const {
    return persistent / "Origin" / fs::path(bundle).filename();
  }
  // A temporary folder that was never made counts as empty. The error_code overloads keep a
  // failing query from throwing out of an expectation.
  [[nodiscard]] friend bool NoTemporaryFiles(const Game& game) {
    std::error_code ec;
    const fs::path temp = game.persistent / HotPatchManager::kTempFolder;
    return !fs::exists(temp, ec) || fs::is_empty(temp, ec);
  }
};

// A hot-resource server: the CDN list naming itself, a server document of game version 1.0.0
// and its patch files, each served whole unless a test says otherwise.
struct Site {
  // Declared first, so the server has its port before the constructor body builds the CDN list
  // from it.
  FaultServer server;
  std::vector<Patch> files;
  // Holds the bytes that the listed digests were made from. Tests compare downloads with it even
  // after they have replaced a rule on the server.
  std::map<std::string, std::string> contents;  // by Name

  explicit Site(FaultServer::Loopback loopback = FaultServer::Loopback::V4,
                std::vector<std::pair<std::string, std::size_t>> names = {{"a.bin", 8 * 1024}, {"b.bin", 4 * 1024}})
      : server(loopback) {
    FaultRule cdn;
    cdn.body = R"({"web":[")" + server.HostPort() + R"("]})";
    server.SetRule("/cdn.json", cdn);
    // Seeds run on from 10, apart from the 1 to 3 of the packed bundles, so that no two files
    // share their content and a mix-up shows.
    unsigned seed = 10;
    for (const auto& [name, size] : names) {
      contents[name] = test::FileContent(size, seed++);
      // The URL part is relative to /HotFix/, which is why the rule below is set on "/HotFix/1/"
      // plus the name.
      files.push_back(test::PatchOf(name, contents[name], "1/" + name));
      FaultRule file;
      file.body = contents[name];
      server.SetRule("/HotFix/1/" + name, file);
    }
    // Comes last because the document lists the entries gathered in the loop.
    SetDocument(test::ServerInfoXml("1.0.0", 1, files));
  }
  // Replaces the document served so far. A test that alters `files` must call this again, since
  // the served text does not follow the vector.
  void SetDocument(const std::string& text) {
    FaultRule doc;
    doc.body = text;
    server.SetRule("/HotFix/ServerInfo.xml", doc);
  }
  [[nodiscard]] std::string Host() const { return server.HostPort(); }
  // Counts requests, whatever was answered. For a file that fails each time this is the number of
  // rounds.
  [[nodiscard]] int Gets(const std::string& name) const { return server.Count("GET", "/HotFix/1/" + name); }
};

// --- the first-run copy tells what it wrote

struct CopyCase {
  const char* name;
  // May be null, which leaves the game as installed.
  std::function<void(Game&)> prepare;  // may change the packed data
  // The rows write the archive as "{archive}", because its path is known only once the game has
  // its temporary folder.
  std::string options;                 // more options; "{packed}" stands for the packed data
  // Shell text run ahead of the program in the same shell. FullDisk uses it to set a file-size
  // limit and to ignore XFSZ: the signal would kill the program, while ignoring it makes the write
  // fail with an error the program can report.
  std::string shellPrefix;
  int status;
  // The order is that of the message, in which each name is followed by ";".
  std::vector<std::string> failed;  // in list order
  // The amount is the total less what failed: without hero.ab 2304 - 512 = 1792 KiB, shown as
  // 1.75M, and without ui.ab 2304 - 1536 = 768 KiB, shown as 0.75M.
  std::string copied;               // the amount the summary names; "" for none
};

void PrintTo(const CopyCase& c, std::ostream* os) { *os << c.name; }

// A package archive in place of the packed folder: the bundles below assets/AssetBundle/.
void PackIntoArchive(Game& game) {
  // The archive is written beside the packed folder, which stays in place; the row's own --packed
  // option decides which of the two is read.
  std::vector<std::pair<std::string, std::string>> entries;
  for (const auto& [path, content] : game.bundles) entries.emplace_back("assets/AssetBundle/" + path, content);
  test::WriteZip(game.dir.Path() / "game.apk", entries);
}

// The archive rows show that the platform decides how the packed data is read: an archive works
// only with Android and a plain folder only without it. Each mismatch fails all three bundles with
// status 5.
const CopyCase kCopyCases[] = {
    {"RelativePaths", nullptr, "", "", 0, {}, "copied 2.25M of packed bundles"},
    {"PlainFolderAsAndroid", nullptr, "--platform Android", "", 5, {"hero.ab", "menu.scene.ab", "ui.ab"}, ""},
    {"ArchiveWithoutAndroid", PackIntoArchive, "--packed {archive}", "", 5, {"hero.ab", "menu.scene.ab", "ui.ab"}, ""},
    {"ArchiveAsAndroid",
     PackIntoArchive,
     "--packed {archive} --platform Android",
     "",
     0,
     {},
     "copied 2.25M of packed bundles"},
    {"OneBundleMissing",
     [](Game& g) { fs::remove(g.packed / "AssetBundle/hero.ab"); },
     "",
     "",
     5,
     {"hero.ab"},
     "copied 1.75M of packed bundles"},
    {"OriginIsAFile",
     [](Game& g) { g.dir.Write("persistent/Origin", "a file"); },
     "",
     "",
     5,
     {"hero.ab", "menu.scene.ab", "ui.ab"},
     ""},
    // A file-size limit of 1 MiB fails the writes of ui.ab as a full disk would.
    {"FullDisk", nullptr, "", "trap '' XFSZ; ulimit -f 2048; ", 5, {"ui.ab"}, "copied 0.75M of packed bundles"},
};

class CopyTruthTest : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyTruthTest, SummaryNamesWhatWasWrittenAndWhatFailed) {
  const CopyCase& c = GetParam();
  Game game;
  Site site;
  // Runs before the program, and before the placeholder is replaced by the path of the archive
  // that it may have written.
  if (c.prepare) c.prepare(game);
  std::string options = c.options;
  // 9 is the length of "{archive}".
  if (const auto at = options.find("{archive}"); at != std::string::npos)
    options.replace(at, 9, Quoted(game.dir.Path() / "game.apk"));
  // Relative folders, from the game's folder: the options as a launcher script gives them.
  const std::string args = "--resources resources --persistent persistent --hot-url '" + site.Host() + "' " +
                           (options.find("--packed") == std::string::npos ? "--packed packed " : "") + options +
                           " --network-res off";
  // The `cd` comes first, so the relative folders resolve against the game's folder and not
  // against that of the test process.
  const PackRun r = test::RunUpdate(args, "cd " + Quoted(game.dir.Path()) + " && " + c.shellPrefix);
  EXPECT_EQ(r.code, c.status) << r.out << r.err;
  const std::string all = r.out + r.err;
  // The version check is off in these rows, so the program cannot know whether anything is current
  // and must not claim it.
  EXPECT_EQ(Count(all, "up to date"), 0) << all;
  if (c.failed.empty()) {
    EXPECT_EQ(Count(r.err, "could not be copied"), 0) << r.err;
  } else {
    std::string names;
    for (const auto& name : c.failed) names += name + ";";
    // Gives "1 packed bundle could not be copied: hero.ab;" for one name and "3 packed bundles
    // could not be copied: hero.ab;menu.scene.ab;ui.ab;" for three.
    const std::string line = std::to_string(c.failed.size()) + " packed bundle" + (c.failed.size() == 1 ? "" : "s") +
                             " could not be copied: " + names + "\n";
    EXPECT_EQ(Count(r.err, "error: " + line), 1) << r.err;
  }
  if (!c.copied.empty()) {
    EXPECT_EQ(Count(all, c.copied), 1) << all;
  } else {
    // With nothing copied, the full amount must not be reported as if it had been.
    EXPECT_EQ(Count(all, "copied 2.25M"), 0) << all;
  }
  // The copies that are there are whole; the failed ones are not there.
  int whole = 0;
  // A copy may be absent but never cut short: any file found must equal its bundle, and the count
  // below then ties the absent ones to the row's list of failures.
  for (const auto& [path, content] : game.bundles) {
    const fs::path copy = game.Copy(path);
    if (!fs::is_regular_file(copy)) continue;
    EXPECT_EQ(test::ReadFile(copy), content) << copy;
    ++whole;
  }
  EXPECT_EQ(whole, static_cast<int>(game.bundles.size() - c.failed.size()));
  // Nothing is left of the failed writes, and a second run tells the same.
  EXPECT_TRUE(NoTemporaryFiles(game));
  const PackRun again = test::RunUpdate(args, "cd " + Quoted(game.dir.Path()) + " && " + c.shellPrefix);
  // Only the status is compared here, because the bundles that succeeded are already in place and
  // the amount copied may differ from the first run's.
  EXPECT_EQ(again.code, c.status) << again.out << again.err;
}

// The row names become part of the test names, so they have to be unique and consist of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, CopyTruthTest, ::testing::ValuesIn(kCopyCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- the built-in resources and the version check say what happened

struct LocalCase {
  const char* name;
  std::function<void(Game&)> prepare;
  std::string options;
  int status;
  // Searched in both streams together and expected exactly once, so a message printed to both
  // would fail the row.
  std::string says;  // a line of the summary
  // Is 1 even where the local resources are broken: the run still asks the server and reports the
  // local error at the end. Only --network-res off brings it to 0.
  int documentGets;
};

void PrintTo(const LocalCase& c, std::ostream* os) { *os << c.name; }

// The two patch files are 8 + 4 = 12 KiB, about 0.012 MB, hence the "0.01M" of the first row. A
// game version that the server does not list is no error and keeps status 0.
const LocalCase kLocalCases[] = {
    {"Listed", nullptr, "", 0, "up to date: copied 2.25M of packed bundles, downloaded 2 files (0.01M)", 1},
    {"NoVersionText", [](Game& g) { fs::remove(g.resources / "Version.txt"); }, "", 6,
     "error: there is no version text \"Version\"; there was no game version to look up on the server", 1},
    {"VersionTextWithoutPairs", [](Game& g) { test::WriteFile(g.resources / "Version.txt", "1.0.0\n"); }, "", 6,
     "error: the first line of the version text \"Version\" has no \";\"", 1},
    {"NoMd5List", [](Game& g) { fs::remove(g.resources / "ABMD5.bytes"); }, "", 6,
     "error: there is no packed MD5 list \"ABMD5\"; no packed bundle was checked or copied", 1},
    {"UnreadableMd5List", [](Game& g) { test::WriteFile(g.resources / "ABMD5.bytes", "not a list"); }, "", 6,
     "error: the packed MD5 list \"ABMD5\" cannot be read", 1},
    {"GameVersionNotListed",
     [](Game& g) { test::WriteFile(g.resources / "Version.txt", "Version|2.0.0;PackageName|test\n"); }, "", 0,
     "no patch set for game version 2.0.0 on the server: copied 2.25M of packed bundles, nothing downloaded", 1},
    {"NetworkResOff", nullptr, "--network-res off", 0,
     "version check skipped (--network-res off): copied 2.25M of packed bundles", 0},
};

class LocalResourcesTest : public ::testing::TestWithParam<LocalCase> {};

TEST_P(LocalResourcesTest, SummaryAndStatusSayWhatHappened) {
  const LocalCase& c = GetParam();
  Game game;
  Site site;
  if (c.prepare) c.prepare(game);
  const PackRun r = test::RunUpdate(game.Args(site.Host()) + " " + c.options);
  EXPECT_EQ(r.code, c.status) << r.out << r.err;
  EXPECT_EQ(Count(r.out + r.err, c.says), 1) << r.out << r.err;
  // A run that ends with an error must not also say that the game is current.
  if (c.status != 0) {
    EXPECT_EQ(Count(r.out + r.err, "up to date"), 0);
  }
  EXPECT_EQ(site.server.Count("GET", "/HotFix/ServerInfo.xml"), c.documentGets);
}

INSTANTIATE_TEST_SUITE_P(Cases, LocalResourcesTest, ::testing::ValuesIn(kLocalCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- hosts

TEST(UpdateProgramTest, BracketedIpv6HostsAreTakenInBothOptions) {
  Game game;
  Site site(FaultServer::Loopback::V6);
  // Makes sure that the host really has the bracketed form, without which the rest would prove
  // nothing about brackets.
  ASSERT_EQ(site.Host().front(), '[');
  PackRun r = test::RunUpdate(game.Args(site.Host()));
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(site.server.Count("HEAD", "/"), 1);  // the CDN probe of the listed [::1] host
  EXPECT_EQ(site.Gets("a.bin"), 1);
  EXPECT_EQ(test::ReadFile(game.persistent / "DownLoad/a.bin"), site.contents["a.bin"]);
  // Without a port the options are taken and the network counts as reachable: what fails
  // then is the server on port 80, not the address.
  r = test::RunUpdate(game.Args("[::1]"));
  // The options must be accepted, so neither misuse nor status 4 may come back; which other status
  // a server on port 80 leads to is left open.
  EXPECT_NE(r.code, test::kMisuseStatus) << r.err;
  EXPECT_NE(r.code, 4) << r.err;
  EXPECT_EQ(Count(r.err, "--hot-url"), 0) << r.err;
  // An unclosed bracket, and below it an IPv6 address without brackets, are refused as misuse
  // before any run begins.
  EXPECT_EQ(test::RunUpdate(game.Args("[::1")).code, test::kMisuseStatus);
  EXPECT_EQ(test::RunUpdate(game.Args("::1")).code, test::kMisuseStatus);
}

// --- what arrived for a failing file, and the bad entries of a document

TEST(UpdateProgramTest, EachFailedRoundSaysWhatArrived) {
  Game game;
  Site site;
  FaultRule missing;
  missing.status = 404;
  // A 404 may carry a body of its own. The warning has to name the status rather than a digest of
  // this page.
  missing.body = "<html>not found</html>";
  site.server.SetRule("/HotFix/1/a.bin", missing);
  FaultRule wrong;
  // Has the same 4096 bytes as the listed file but other content, so the size gives nothing away
  // and only the MD5 can tell.
  wrong.body = test::FileContent(4 * 1024, 99);
  site.server.SetRule("/HotFix/1/b.bin", wrong);
  const PackRun r = test::RunUpdate(game.Args(site.Host()));
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  // There are five rounds, and each of them writes its own warning for the file.
  EXPECT_EQ(Count(r.out, "[warning] HotPatchManager: a.bin was answered with HTTP status 404 from http://"), 5)
      << r.out;
  EXPECT_EQ(Count(r.out, "[warning] HotPatchManager: b.bin arrived with the MD5 " + test::Md5Text(wrong.body) +
                             " (4096 bytes), the document lists " + site.files[1].MD5 + "\n"),
            5)
      << r.out;
  EXPECT_EQ(Count(r.out, "[info] 此文件a.binMD5校验失败，即将重新下载"), 5);
  EXPECT_EQ(Count(r.err, "error: files still fail after the last round: a.bin;b.bin;"), 1) << r.err;
}

struct EntryCase {
  const char* name;
  // Gets the document text to edit in place, and the entry as it was listed, so that the old value
  // can be found.
  std::function<void(std::string& doc, const Patch& entry)> change;  // edits the text of b.bin's entry
  int status;
  std::string says;
};

void PrintTo(const EntryCase& c, std::ostream* os) { *os << c.name; }

void ReplaceAttribute(std::string& doc, const std::string& name, const std::string& from, const std::string& to) {
  const std::string old = name + "=\"" + from + "\"";
  // Searches from the end because b.bin is the last entry of the document; a search from the front
  // could change a.bin instead when both hold the same value.
  const auto at = doc.rfind(old);
  ASSERT_NE(at, std::string::npos) << old;
  doc.replace(at, old.size(), name + "=\"" + to + "\"");
}

// The returned function keeps the pointer and not a copy of the text, so `text` must live as long
// as the table. String literals do.
auto SizeOf(const char* text) {
  return [text](std::string& doc, const Patch& e) {
    // The old value has to be spelled as the document writer spelled it, so it goes through the
    // same number format.
    ReplaceAttribute(doc, "Size", XmlValues::FormatSingle(e.Size), text);
  };
}
auto Md5Of(const char* text) {
  return [text](std::string& doc, const Patch& e) { ReplaceAttribute(doc, "MD5", e.MD5, text); };
}

// The sizes test different barriers. -1e39 lies outside the range of a float and is read as -INF,
// while 3e38 is still a finite float and is caught only by the upper limit. The short digest has
// 31 digits, one too few.
const EntryCase kEntryCases[] = {
    {"SizeBelowTheSmallestFloat", SizeOf("-1e39"), 2, "has the Size '-INF', not a size in kilobytes"},
    {"SizeInfinite", SizeOf("INF"), 2, "has the Size 'INF', not a size in kilobytes"},
    {"SizeNotANumber", SizeOf("NaN"), 2, "has the Size 'NaN', not a size in kilobytes"},
    {"SizeNegative", SizeOf("-1"), 2, "has the Size '-1', not a size in kilobytes"},
    {"Md5NotHex", Md5Of("not-a-digest"), 2, "has the MD5 'not-a-digest', not 32 hexadecimal digits"},
    {"Md5TooShort", Md5Of("0123456789abcdef0123456789abcde"), 2, "not 32 hexadecimal digits"},
    {"SizeAboveWhatAPatchFileMayHave", SizeOf("3e38"), 2, "more than the 16 GiB a patch file may have"},
    {"SizeOfAPetabyte", SizeOf("1e12"), 2, "more than the 16 GiB a patch file may have"},
    // Listed as about 977 MiB, 4 KiB arrive: the summary tells what arrived (8 + 4 KiB).
    {"SizeListedLargerThanTheFile", SizeOf("1e6"), 0, "downloaded 2 files (0.01M)"},
    {"Md5UpperCase",
     [](std::string& doc, const Patch& e) {
       std::string upper = e.MD5;
       // The cast to unsigned char is needed because toupper is undefined for negative values,
       // which a plain char can have.
       for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
       ReplaceAttribute(doc, "MD5", e.MD5, upper);
     },
     0, "downloaded 2 files"},
};

class DocumentEntryTest : public ::testing::TestWithParam<EntryCase> {};

TEST_P(DocumentEntryTest, AnEntryTheRoadCannotUseRefusesTheDocument) {
  const EntryCase& c = GetParam();
  Game game;
  Site site;
  std::string doc = test::ServerInfoXml("1.0.0", 1, site.files);
  // Index 1 is b.bin, the last entry, which is the one ReplaceAttribute finds.
  c.change(doc, site.files[1]);
  site.SetDocument(doc);
  PackRun r = test::RunUpdate(game.Args(site.Host()));
  EXPECT_EQ(r.code, c.status) << r.out << r.err;
  EXPECT_EQ(Count(r.out + r.err, c.says), 1) << r.out << r.err;
  EXPECT_EQ(Count(r.out + r.err, "infM") + Count(r.out + r.err, "nanM"), 0) << "no size shown as no number";
  if (c.status != 0) {
    // One bad entry refuses the whole document: a.bin, whose entry is fine, is not fetched either.
    EXPECT_EQ(site.Gets("a.bin") + site.Gets("b.bin"), 0);
    return;
  }
  // The files verified against their upper-case digests are current at the next run.
  r = test::RunUpdate(game.Args(site.Host()));
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // The count covers both runs. A digest compared by letter case at the second run would have
  // caused another download and a count of 2.
  EXPECT_EQ(site.Gets("b.bin"), 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, DocumentEntryTest, ::testing::ValuesIn(kEntryCases),
                         [](const auto& info) { return std::string(info.param.name); });

// --- where the lines go

TEST(UpdateProgramTest, ErrorLinesGoToStandardErrorAndTheRestToStandardOutput) {
  Game game;
  Site site;
  FaultRule missing;
  missing.status = 404;
  // A failing file is needed here, because a run without errors would write nothing to the error
  // stream to check.
  site.server.SetRule("/HotFix/1/a.bin", missing);
  const PackRun r = test::RunUpdate(game.Args(site.Host()));
  ASSERT_EQ(r.code, 3);
  EXPECT_GT(Count(r.err, "[error] "), 0) << r.err;
  EXPECT_EQ(Count(r.err, "[info] ") + Count(r.err, "[warning] "), 0) << r.err;
  EXPECT_EQ(Count(r.out, "[error] "), 0) << r.out;
  EXPECT_GT(Count(r.out, "[info] isNetworkRes=True"), 0) << r.out;
  EXPECT_GT(Count(r.out, "下载中..."), 0) << r.out;
  EXPECT_EQ(Count(r.out, "error:"), 0) << r.out;
}

TEST(UpdateProgramTest, OnATerminalTheLiveLineShowsRoundRateAndTimeLeft) {
  Game game;
  // 96 KiB in pieces of 4 KiB are 24 pieces, at 40 ms each about 0.96 s. That gives the printer
  // time to measure a rate and estimate the time left.
  Site site(FaultServer::Loopback::V4, {{"slow.bin", 96 * 1024}});
  FaultRule slow;
  slow.body = site.contents["slow.bin"];
  slow.dripBytes = 4 * 1024;
  slow.dripEvery = std::chrono::milliseconds(40);  // about a second in all
  site.server.SetRule("/HotFix/1/slow.bin", slow);
  const fs::path transcript = game.dir.Path() / "terminal.txt";
  // script gives the program a terminal of its own and writes what it showed.
  const std::string command = "timeout 60 '" HOTSTART_UPDATE "' " + game.Args(site.Host());
  // The command stands in double quotes and its paths in single ones, so the shell that script
  // starts still sees each path as one word. With -f the transcript is flushed as it is written,
  // and -e passes on the exit status.
  const PackRun r = test::RunShell("script -qefc \"" + command + "\" " + Quoted(transcript) + " </dev/null");
  ASSERT_TRUE(fs::exists(transcript)) << r.err;
  const std::string shown = test::ReadFile(transcript);
  EXPECT_GT(Count(shown, "round 1/5"), 0) << shown;
  // The unit depends on the speed measured, so either one will do.
  EXPECT_GT(Count(shown, "K/s") + Count(shown, "M/s"), 0) << shown;
  EXPECT_GT(Count(shown, " left"), 0) << shown;
  EXPECT_GT(Count(shown, "\r\x1b[2K"), 0) << "the line is redrawn in place";
}

// --- a hostile server

TEST(UpdateProgramTest, ABodyThatNeverEndsIsCutAtItsListedSizeInEveryRound) {
  Game game;
  Site site;
  FaultRule endless;
  endless.body = test::FileContent(64 * 1024, 5);
  endless.endless = true;
  site.server.SetRule("/HotFix/1/a.bin", endless);
  const auto started = std::chrono::steady_clock::now();
  const PackRun r = test::RunUpdate(game.Args(site.Host()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(r.code, 3) << r.out << r.err;
  EXPECT_EQ(site.Gets("a.bin"), 5);
  EXPECT_EQ(Count(r.err, "error: files still fail after the last round: a.bin;"), 1) << r.err;
  // The expected number comes from the same function of the listed size that sets the program's
  // limit, so the text follows if the allowance changes.
  EXPECT_EQ(Count(r.err, "exceeds " + std::to_string(HotPatchManager::PatchBodyLimit(site.files[0].Size)) + " bytes"),
            5)
      << r.err;
  // The time bound shows that the body was cut at its size and not ended by a timeout.
  EXPECT_LT(seconds, 20);
  std::uintmax_t written = 0;
  for (const auto& entry : fs::recursive_directory_iterator(game.persistent))
    if (entry.is_regular_file()) written += entry.file_size();
  // The packed copies take 2.25 MiB and b.bin 4 KiB, so 4 MiB leaves room for the documents but
  // not for a body that kept growing.
  EXPECT_LT(written, 4u * 1024 * 1024) << "the copies, the documents and b.bin, nothing of a.bin";
  EXPECT_FALSE(fs::exists(game.persistent / "DownLoad/a.bin"));
}

TEST(UpdateProgramTest, ABodyBelowTheMinimumRateIsGivenUpAndFetchedAgain) {
  Game game;
  Site site;
  FaultRule trickle;
  trickle.body = site.contents["a.bin"];
  // 32 bytes every 300 ms are about 107 bytes/s, so the 8 KiB would need 256 pieces or 77 s. Data
  // keeps coming, so a check for silence alone would not end the transfer; only the minimum rate
  // does.
  trickle.dripBytes = 32;
  trickle.dripEvery = std::chrono::milliseconds(300);  // about 100 bytes a second, never silent for long
  site.server.SetRule("/HotFix/1/a.bin", trickle);
  // The server heals once the first request has arrived; that request keeps trickling.
  std::thread heal([&] {
    // The wait is bounded, so the thread ends, and the join below returns, even if the request
    // never comes.
    if (!FaultServer::WaitFor([&] { return site.Gets("a.bin") >= 1; }, 30)) return;
    FaultRule whole;
    whole.body = site.contents["a.bin"];
    site.server.SetRule("/HotFix/1/a.bin", whole);
  });
  const auto started = std::chrono::steady_clock::now();
  const PackRun r = test::RunUpdate(game.Args(site.Host()), {}, 120);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The thread uses the site by reference and must have ended before the site is destroyed; a
  // std::thread destroyed unjoined would also terminate the test program.
  heal.join();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // One request was given up for being slow, and the second one, after the rule changed, brought
  // the whole file.
  EXPECT_EQ(site.Gets("a.bin"), 2);
  EXPECT_EQ(Count(r.err, "less than 1024 bytes/s"), 1) << r.err;
  // Giving up earlier than this would mean that a slow but permitted pause was not tolerated.
  EXPECT_GE(seconds, HotPatchManager::kPatchNoProgressSeconds);
  EXPECT_EQ(test::ReadFile(game.persistent / "DownLoad/a.bin"), site.contents["a.bin"]);
}

TEST(UpdateProgramTest, ListedNamesThatLookLikeTemporaryFilesArriveWhole) {
  Game game;
  // A downloader that built "x" in ".x.part" or "x.part" beside its target would overwrite a
  // listed file. Different sizes make such a mix-up visible.
  Site site(FaultServer::Loopback::V4, {{".x.part", 4 * 1024}, {"x", 8 * 1024}, {"x.part", 2 * 1024}});
  const PackRun r = test::RunUpdate(game.Args(site.Host()));
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  for (const auto& [name, content] : site.contents)
    EXPECT_EQ(test::ReadFile(game.persistent / "DownLoad" / name), content) << name;
  EXPECT_TRUE(NoTemporaryFiles(game));
}

TEST(UpdateProgramTest, ADocumentTooCostlyToReadIsRefusedWithAClearError) {
  Game game;
  Site site;
  // Elements the document's classes ignore, up to the document's size limit.
  const std::string xml = test::ServerInfoXml("1.0.0", 1, site.files);
  // The padding goes inside the last Patches element, so the document stays well-formed.
  const std::size_t at = xml.rfind("</Patches>");
  std::string tiny;
  // "<x/>" has 4 bytes, and the division rounds down, so the document ends at or just under the
  // size limit. It is then refused for what it costs to read and not for its length.
  const std::size_t count = (static_cast<std::size_t>(HotPatchManager::kMaxServerInfoBytes) - xml.size()) / 4;
  tiny.reserve(count * 4);
  for (std::size_t i = 0; i < count; ++i) tiny += "<x/>";
  site.SetDocument(xml.substr(0, at) + tiny + xml.substr(at));
  const PackRun r = test::RunUpdate(game.Args(site.Host()));
  EXPECT_EQ(r.code, 2) << r.out << r.err;
  EXPECT_EQ(Count(r.err, "[error] HotPatchManager: the server document '"), 1) << r.err;
  EXPECT_EQ(Count(r.err, "more than 8 times its size; refused"), 1) << r.err;
  EXPECT_EQ(site.Gets("a.bin"), 0);
}

// --- one run at a time on a persistent folder

// The first run's a.bin (8 KiB) arrives at 1 KiB a second, so the first run holds the folder
// for about `firstRunSeconds`; a second run starts on the same folder once the first one's
// download has begun.
struct TwoRuns {
  Game game;
  Site site;
  std::string lockHolder;  // the process id in the lock file while the first run holds it
  PackRun second;
  double secondSeconds = 0;
  bool firstStillRunning = false;
  int firstStatus = -1;

  explicit TwoRuns(int firstRunSeconds) {
    FaultRule slow;
    slow.body = site.contents["a.bin"];
    // For 8 s the piece is 8192 / 8 = 1024 bytes, for 2 s it is 4096, with one piece a second.
    // `firstRunSeconds` must not be 0.
    slow.dripBytes = site.contents["a.bin"].size() / static_cast<std::size_t>(firstRunSeconds);
    slow.dripEvery = std::chrono::milliseconds(1000);
    site.server.SetRule("/HotFix/1/a.bin", slow);
    const std::string log = (game.dir.Path() / "first.log").string();
    test::ChildProcess first(HOTSTART_UPDATE, game.ArgList(site.Host()), log);
    // The request for a.bin proves that the first run is past taking the folder. Starting the
    // second run earlier would let either of them win.
    EXPECT_TRUE(FaultServer::WaitFor([&] { return site.Gets("a.bin") >= 1; }, 20)) << test::ReadFile(log);
    // Read while the first run is still at work; the second run may write its own id here later.
    lockHolder = test::ReadFile(game.persistent / HotPatchManager::kLockFile);
    const auto started = std::chrono::steady_clock::now();
    // Returns only when the second run has ended, so the time taken includes its wait for the
    // folder.
    second = test::RunUpdate(game.Args(site.Host()));
    secondSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Wait(0) only asks whether the process has ended and must come right after the second run:
    // any delay could let the first one finish and change the answer.
    firstStillRunning = !first.Wait(0);
    EXPECT_TRUE(first.Wait(30)) << test::ReadFile(log);
    firstStatus = first.Status();
    EXPECT_EQ(firstStatus, 0) << test::ReadFile(log);
  }
};

TEST(UpdateProgramTest, ASecondRunOnTheSameFolderStopsNamingTheFirstAndChangesNothing) {
  // 8 s are longer than the 5 s a run waits for the folder, so the second run has to give up while
  // the first still downloads.
  TwoRuns runs(8);
  const PackRun& r = runs.second;
  EXPECT_EQ(r.code, 7) << r.out << r.err;
  ASSERT_FALSE(runs.lockHolder.empty());
  // The first line of the lock file is the process id; the newline is cut off to match the
  // message.
  const std::string pid = runs.lockHolder.substr(0, runs.lockHolder.find('\n'));
  EXPECT_EQ(Count(r.err, "error: the persistent folder " + runs.game.persistent.string() +
                             " is in use by another run (process " + pid + "); waited 5 s"),
            1)
      << r.err;
  EXPECT_TRUE(runs.firstStillRunning) << "the second run ended within the wait, while the first still ran";
  // The half second allows for clock and start-up differences; a much shorter time would mean that
  // the run did not wait.
  EXPECT_GE(runs.secondSeconds, HotPatchManager::kFolderWaitSeconds - 0.5);
  // The second run asked the server for nothing; the first one's files are whole and verified.
  EXPECT_EQ(runs.site.server.Count("GET", "/HotFix/ServerInfo.xml"), 1);
  // One request in all, and it belongs to the first run.
  EXPECT_EQ(runs.site.Gets("a.bin"), 1);
  for (const auto& [name, content] : runs.site.contents)
    EXPECT_EQ(test::ReadFile(runs.game.persistent / "DownLoad" / name), content) << name;
  EXPECT_TRUE(NoTemporaryFiles(runs.game));
}

TEST(UpdateProgramTest, ASecondRunTakesTheFolderOnceTheFirstEndsWithinTheWait) {
  // 2 s are within the 5 s wait, so the second run gets the folder and goes on to an ordinary end.
  TwoRuns runs(2);
  const PackRun& r = runs.second;
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  // The notice goes to standard output here, since waiting is no error, whereas giving up is
  // reported on the error stream.
  EXPECT_EQ(Count(r.out, "is in use by another run"), 1) << r.out;
  EXPECT_EQ(Count(r.out, "up to date: "), 1) << r.out;
  EXPECT_EQ(runs.site.Gets("a.bin"), 1) << "the second run found the first one's files current";
  EXPECT_LT(runs.secondSeconds, HotPatchManager::kFolderWaitSeconds + 5);
}

TEST(UpdateProgramTest, AKilledRunNeverHoldsTheFolder) {
  Game game;
  Site site;
  FaultRule never;
  // The request arrives but is never answered, so the first run is certain to hold the folder when
  // it is killed.
  never.start = FaultRule::Start::NeverAnswer;
  site.server.SetRule("/HotFix/1/a.bin", never);
  {
    test::ChildProcess first(HOTSTART_UPDATE, game.ArgList(site.Host()), (game.dir.Path() / "first.log").string());
    ASSERT_TRUE(FaultServer::WaitFor([&] { return site.Gets("a.bin") >= 1; }, 20));
    // SIGKILL cannot be caught, so none of the program's own clean-up runs. The folder is free
    // again because the kernel drops a file lock when the process that holds it is gone.
    first.Kill(SIGKILL);
    // Waits until the process has really ended; before that the lock could still be held.
    ASSERT_TRUE(first.Wait(10));
  }
  FaultRule whole;
  whole.body = site.contents["a.bin"];
  site.server.SetRule("/HotFix/1/a.bin", whole);
  const auto started = std::chrono::steady_clock::now();
  const PackRun r = test::RunUpdate(game.Args(site.Host()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  EXPECT_EQ(r.code, 0) << r.out << r.err;
  EXPECT_EQ(Count(r.out + r.err, "is in use by another run"), 0) << r.out << r.err;
  // Less than the folder wait, so the new run cannot have sat out a wait for the dead one.
  EXPECT_LT(seconds, HotPatchManager::kFolderWaitSeconds);
  EXPECT_EQ(test::ReadFile(game.persistent / "DownLoad/a.bin"), site.contents["a.bin"]);
}

// --- the disk's reserve

// A tmpfs of `megabytes` mounted on `where` for the test's life; Mounted() is false (with
// Why()) where mounting is not permitted.
class SmallFileSystem {
 public:
  // Mounting needs privileges that a test run often lacks, so failure is kept as a state and not
  // reported as an error. Whatever the folder held before is hidden while the mount lasts.
  SmallFileSystem(const fs::path& where, int megabytes) : where_(where) {
    std::error_code ec;
    // The result is not looked at: if the folder could not be made, the mount fails too and gives
    // the reason.
    fs::create_directories(where, ec);
    const std::string options = "size=" + std::to_string(megabytes) + "m";
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    // errno is read at once, before another call can change it.
    if (!mounted_) why_ = std::strerror(errno);
  }
  ~SmallFileSystem() {
    // The lazy unmount succeeds even while a file there is still open, so the mount does not
    // outlive the test.
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  // A copy would unmount the same folder a second time.
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  [[nodiscard]] bool Mounted() const { return mounted_; }
  [[nodiscard]] const std::string& Why() const { return why_; }
  [[nodiscard]] std::int64_t Total() const { return Space().first; }
  [[nodiscard]] std::int64_t Free() const { return Space().second; }

 private:
  // Returns the total and the free bytes, both 0 if the query fails. Free space is f_bavail, what
  // an ordinary user may still take, which can be less than all the free blocks.
  [[nodiscard]] std::pair<std::int64_t, std::int64_t> Space() const {
    struct statvfs space {};
    if (::statvfs(where_.c_str(), &space) != 0) return {0, 0};
    return {static_cast<std::int64_t>(space.f_blocks * space.f_frsize),
            static_cast<std::int64_t>(space.f_bavail * space.f_frsize)};
  }
  fs::path where_;
  bool mounted_ = false;
  std::string why_;
};

TEST(UpdateProgramTest, AnEndlessBodyUnderALyingSizeNeverTakesTheReserve) {
  Game game;
  // Declared after the game so that it is destroyed first: the tmpfs has to be gone from the
  // persistent folder before the game's temporary folder is removed.
  SmallFileSystem disk(game.persistent, 20);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small file system here: " << disk.Why();
  Site site;
  // A 15 GiB listing, which the game takes, for a body that never ends.
  site.files[0].Size = 15.0f * 1024 * 1024;
  // The constructor of Site already published the true size, so the document must be written
  // again. At 15 GiB the entry stays below the 16 GiB limit, and the refusal has to come from the
  // disk check.
  site.SetDocument(test::ServerInfoXml("1.0.0", 1, site.files));
  FaultRule endless;
  endless.body = test::FileContent(64 * 1024, 5);
  endless.endless = true;
  site.server.SetRule("/HotFix/1/a.bin", endless);
  // The smaller of a fixed amount and a share of the file system is the reserve, so a small disk
  // is not asked to keep free more than it has.
  const std::int64_t reserve = std::min<std::int64_t>(
      HotPatchManager::kDiskReserveBytes,
      static_cast<std::int64_t>(HotPatchManager::kDiskReserveFraction * static_cast<double>(disk.Total())));

  // Atomic because the watching thread reads it while this one sets it.
  std::atomic<bool> done{false};
  std::int64_t leastFree = disk.Free();
  std::thread watch([&] {
    while (!done) {
      // Only the watcher touches leastFree while it runs, and this thread reads it again after the
      // join, so it needs no lock. A dip shorter than the 200 µs pause can go unseen.
      leastFree = std::min(leastFree, disk.Free());
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  const auto started = std::chrono::steady_clock::now();
  const PackRun r = test::RunUpdate(game.Args(site.Host()));
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // Must be set before the join, as the watcher's loop ends on nothing else.
  done = true;
  watch.join();
  std::printf("%d MiB file system, reserve %.1f MiB: least free %.2f MiB (%.2f MiB in use at the peak), %.1f s\n",
              static_cast<int>(disk.Total() >> 20), static_cast<double>(reserve) / 1048576.0,
              static_cast<double>(leastFree) / 1048576.0, static_cast<double>(disk.Total() - leastFree) / 1048576.0,
              seconds);

  EXPECT_EQ(r.code, 3) << r.out << r.err;
  EXPECT_EQ(site.Gets("a.bin"), 5);
  // Each of the five rounds runs into the reserve anew, so what a failed round had written must
  // have been given back before the next.
  EXPECT_EQ(Count(r.err, "free on its file system"), 5) << r.err;
  // The bound gives way by 64 KiB, so a slight overshoot between two checks of the free space is
  // tolerated.
  EXPECT_GE(leastFree + 64 * 1024, reserve) << "the reserve was taken";
  // The round went on: b.bin arrived whole; nothing of a.bin stays.
  EXPECT_EQ(test::ReadFile(game.persistent / "DownLoad/b.bin"), site.contents["b.bin"]);
  // Neither a finished file nor a partial one may stay, or the space would be lost to the next
  // run.
  EXPECT_FALSE(fs::exists(game.persistent / "DownLoad/a.bin"));
  EXPECT_TRUE(NoTemporaryFiles(game));
  EXPECT_LT(seconds, 30);
}

}  // namespace
}  // namespace hotstart
