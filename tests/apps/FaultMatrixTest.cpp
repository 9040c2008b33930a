// The hot-update road against a misbehaving server: for each of the three things it fetches
// (the CDN list, the server document, a patch file) every fault a network or a server can
// produce, and the documents a broken or hostile server can write. Each row checks the outcome, that each callback of
// the road ran exactly once, that nothing was written outside the persistent folder and that no partial file sits under
// a real name.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/XmlValues.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include "support/FaultServer.h"
#include "support/LogCapture.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"
#include "updater/UpdateRoad.h"
#include "updater/UpdateScene.h"

namespace hotstart {
namespace {

namespace fs = std::filesystem;
using test::ClosedPort;
using test::FaultRule;
using test::FaultServer;

enum class Target { CdnList, ServerInfo, Patch };
enum class Fault {
  Refused,
  Timeout,
  NotFound,
  ServerError,
  CutShort,
  ResetMidBody,
  SlowDrip,
  WrongMd5,
  RedirectToFile,
  Oversized,
  Traversal,
  Endless,       // a body that never ends
  Trickle,       // a few bytes now and then, never nothing for long
  BadSize,       // a Size that is no size
  BadMd5,        // an MD5 that is no digest
  UpperCaseMd5,  // digests written in upper case
  TinyElements,  // 16 MiB of tiny elements
  PartNames,     // listed names that look like temporary files
};

struct Row {
  Target target;
  Fault fault;
  UpdateOutcome outcome;
  int patchGets;  // GETs of the faulty patch file "a.bin"; -1: not checked
};

const char* Name(Target t) {
  switch (t) {
    case Target::CdnList: return "CdnList";
    case Target::ServerInfo: return "ServerInfo";
    case Target::Patch: return "Patch";
  }
  return "?";
}

const char* Name(Fault f) {
  switch (f) {
    case Fault::Refused: return "Refused";
    case Fault::Timeout: return "Timeout";
    case Fault::NotFound: return "NotFound";
    case Fault::ServerError: return "ServerError";
    case Fault::CutShort: return "CutShort";
    case Fault::ResetMidBody: return "ResetMidBody";
    case Fault::SlowDrip: return "SlowDrip";
    case Fault::WrongMd5: return "WrongMd5";
    case Fault::RedirectToFile: return "RedirectToFile";
    case Fault::Oversized: return "Oversized";
    case Fault::Traversal: return "Traversal";
    case Fault::Endless: return "Endless";
    case Fault::Trickle: return "Trickle";
    case Fault::BadSize: return "BadSize";
    case Fault::BadMd5: return "BadMd5";
    case Fault::UpperCaseMd5: return "UpperCaseMd5";
    case Fault::TinyElements: return "TinyElements";
    case Fault::PartNames: return "PartNames";
  }
  return "?";
}

void PrintTo(const Row& row, std::ostream* os) { *os << Name(row.target) << "/" << Name(row.fault); }

constexpr auto kFinished = UpdateOutcome::Finished;
constexpr auto kNoDocument = UpdateOutcome::ServerInfoUnreadable;
constexpr auto kFilesFail = UpdateOutcome::FilesFailed;

// The CDN check never fails towards the road: a list that cannot be had leaves the configured
// hot-resource address, which serves everything. A server document that cannot be had ends the
// road with status 2. A patch file that never arrives whole is fetched in five rounds in all,
// then the road ends with status 3.
const Row kRows[] = {
    {Target::CdnList, Fault::Refused, kFinished, 1},
    {Target::CdnList, Fault::Timeout, kFinished, 1},
    {Target::CdnList, Fault::NotFound, kFinished, 1},
    {Target::CdnList, Fault::ServerError, kFinished, 1},
    {Target::CdnList, Fault::CutShort, kFinished, 1},
    {Target::CdnList, Fault::ResetMidBody, kFinished, 1},
    {Target::CdnList, Fault::SlowDrip, kFinished, 1},
    // No wrong-MD5 row for the CDN list: it carries no digest and is checked against none.
    {Target::CdnList, Fault::RedirectToFile, kFinished, 1},
    {Target::CdnList, Fault::Oversized, kFinished, 1},
    {Target::CdnList, Fault::Traversal, kFinished, 1},

    {Target::ServerInfo, Fault::Refused, kNoDocument, 0},
    {Target::ServerInfo, Fault::Timeout, kNoDocument, 0},
    {Target::ServerInfo, Fault::NotFound, kNoDocument, 0},
    {Target::ServerInfo, Fault::ServerError, kNoDocument, 0},
    {Target::ServerInfo, Fault::CutShort, kNoDocument, 0},
    {Target::ServerInfo, Fault::ResetMidBody, kNoDocument, 0},
    {Target::ServerInfo, Fault::SlowDrip, kFinished, 1},
    // No wrong-MD5 row for the server document: it carries no digest of itself; a wrong
    // listed digest is the patch file's row.
    {Target::ServerInfo, Fault::RedirectToFile, kNoDocument, 0},
    {Target::ServerInfo, Fault::Oversized, kNoDocument, 0},
    {Target::ServerInfo, Fault::Traversal, kNoDocument, 0},
    // A document with an entry the road cannot use is refused whole; one it cannot read
    // within 8 times its size in memory too.
    {Target::ServerInfo, Fault::BadSize, kNoDocument, 0},
    {Target::ServerInfo, Fault::BadMd5, kNoDocument, 0},
    {Target::ServerInfo, Fault::UpperCaseMd5, kFinished, 1},
    {Target::ServerInfo, Fault::TinyElements, kNoDocument, 0},
    // ".a.bin.part" and "a.bin" both arrive whole: no temporary file takes a listed name.
    {Target::ServerInfo, Fault::PartNames, kFinished, 1},

    {Target::Patch, Fault::Refused, kFilesFail, -1},  // the server is gone before the download
    {Target::Patch, Fault::Timeout, kFinished, 2},    // answered in the second round
    {Target::Patch, Fault::NotFound, kFilesFail, 5},
    {Target::Patch, Fault::ServerError, kFilesFail, 5},
    {Target::Patch, Fault::CutShort, kFilesFail, 5},
    {Target::Patch, Fault::ResetMidBody, kFilesFail, 5},
    {Target::Patch, Fault::SlowDrip, kFinished, 1},
    {Target::Patch, Fault::WrongMd5, kFilesFail, 5},
    {Target::Patch, Fault::RedirectToFile, kFilesFail, 5},
    {Target::Patch, Fault::Oversized, kFilesFail, 5},
    {Target::Patch, Fault::Traversal, kFilesFail, 5},
    // Cut at the listed size in every round; given up below the minimum rate, answered
    // whole in the second round.
    {Target::Patch, Fault::Endless, kFilesFail, 5},
    {Target::Patch, Fault::Trickle, kFinished, 2},
};

constexpr const char* kCdnPath = "/cdn.json";
constexpr const char* kDocPath = "/HotFix/ServerInfo.xml";

// How the reason that the server document could not be read begins, for a faulty document.
std::string DocumentReason(Fault fault) {
  switch (fault) {
    case Fault::NotFound: return "the server answered HTTP 404";
    case Fault::ServerError: return "the server answered HTTP 500";
    case Fault::Traversal:
    case Fault::BadSize:
    case Fault::BadMd5: return "the game cannot use it: file ";
    case Fault::TinyElements: return "it is too costly to read: ";
    default: return "the fetch failed: ";
  }
}
constexpr const char* kPatchPath = "/HotFix/1/a.bin";
constexpr const char* kOtherPath = "/HotFix/1/b.bin";

// Every file below `root` except those below `skip`, with its content.
std::map<std::string, std::string> Snapshot(const fs::path& root, const fs::path& skip) {
  std::map<std::string, std::string> files;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (it->path() == skip) {
      it.disable_recursion_pending();
      continue;
    }
    files[it->path().string()] = it->is_regular_file() ? test::ReadFile(it->path()) : std::string("<folder>");
  }
  return files;
}

// Time limits short enough for the rows of a silent server to end in seconds; the limits in
// force before come back at the end of the row.
class ShortTimeLimits {
 public:
  static constexpr double kSeconds = 1.5;
  ShortTimeLimits()
      : document_(std::exchange(HotPatchManager::Config().documentTimeoutSeconds, kSeconds)),
        connect_(std::exchange(HotPatchManager::Config().patchConnectSeconds, kSeconds)),
        noProgress_(std::exchange(HotPatchManager::Config().patchNoProgressSeconds, kSeconds)) {}
  ~ShortTimeLimits() {
    HotPatchManager::Config().documentTimeoutSeconds = document_;
    HotPatchManager::Config().patchConnectSeconds = connect_;
    HotPatchManager::Config().patchNoProgressSeconds = noProgress_;
  }
  ShortTimeLimits(const ShortTimeLimits&) = delete;
  ShortTimeLimits& operator=(const ShortTimeLimits&) = delete;

 private:
  double document_;
  double connect_;
  double noProgress_;
};

class FaultMatrixTest : public ::testing::TestWithParam<Row> {};

TEST_P(FaultMatrixTest, RoadEndsAsExpected) {
  const Row row = GetParam();
  const bool slowRow = row.fault == Fault::Timeout || row.fault == Fault::Trickle;
  std::optional<ShortTimeLimits> shortLimits;
  if (slowRow) shortLimits.emplace();
  const double limitSeconds = 15;

  // The sandbox: the application's folders and, deep inside, the persistent folder, so that
  // a write that climbs out of it still lands where the snapshot sees it.
  test::TempDir sandbox;
  const fs::path resources = sandbox.Path() / "app/resources";
  const fs::path packed = sandbox.Path() / "app/packed";
  const fs::path persistent = sandbox.Path() / "data/user/persistent";
  sandbox.Write("app/resources/Version.txt", "Version|1.0.0;PackageName|test\n");
  fs::create_directories(packed / "AssetBundle");
  fs::create_directories(persistent);
  const fs::path secret = sandbox.Write("app/secret.txt", "a file no request may read");

  auto server = std::make_optional<FaultServer>();
  const std::string host = server->HostPort();
  const std::string contentA = test::FileContent(8 * 1024, 1);
  const std::string contentB = test::FileContent(8 * 1024, 2);
  std::vector<Patch> files{test::PatchOf("a.bin", contentA, "1/a.bin"), test::PatchOf("b.bin", contentB, "1/b.bin")};

  FaultRule cdn;
  cdn.body = R"({"web":[")" + host + R"("]})";
  FaultRule doc;
  doc.body = test::ServerInfoXml("1.0.0", 1, files);
  FaultRule patchA;
  patchA.body = contentA;
  FaultRule patchB;
  patchB.body = contentB;
  server->SetRule(kOtherPath, patchB);
  const FaultRule healthyA = patchA;

  // The whole bodies the server may send under each saved name; a saved file is one of them.
  std::map<std::string, std::set<std::string>> wholeBodies{{"cdn.json", {cdn.body}}, {"ServerInfo.xml", {doc.body}}};

  UpdateOptions options;
  options.resources = resources.string();
  options.packed = packed.string();
  options.persistent = persistent.string();
  options.platform = RuntimePlatform::WindowsPlayer;
  options.hotUrl = host;
  options.cdnListHost = host;

  FaultRule* faulty = row.target == Target::CdnList ? &cdn : row.target == Target::ServerInfo ? &doc : &patchA;
  const std::string faultyPath = row.target == Target::CdnList      ? kCdnPath
                                 : row.target == Target::ServerInfo ? kDocPath
                                                                    : kPatchPath;
  bool stopServerAfterCheck = false;
  bool healAfterFirstRequest = false;
  switch (row.fault) {
    case Fault::Refused:
      if (row.target == Target::CdnList) options.cdnListHost = "127.0.0.1:" + std::to_string(ClosedPort());
      if (row.target == Target::ServerInfo) {
        cdn.body = R"({"web":[]})";  // no host probed: the configured address stays
        wholeBodies["cdn.json"] = {cdn.body};
        options.hotUrl = "127.0.0.1:" + std::to_string(ClosedPort());
      }
      if (row.target == Target::Patch) stopServerAfterCheck = true;
      break;
    case Fault::Timeout:
      faulty->start = FaultRule::Start::NeverAnswer;
      healAfterFirstRequest = row.target == Target::Patch;
      break;
    case Fault::NotFound:
    case Fault::ServerError:
      faulty->status = row.fault == Fault::NotFound ? 404 : 500;
      faulty->body = row.fault == Fault::NotFound ? "<html>not found</html>" : "<html>internal error</html>";
      wholeBodies[fs::path(faultyPath).filename().string()].insert(faulty->body);
      break;
    case Fault::CutShort:
    case Fault::ResetMidBody:
      faulty->sendOnly = faulty->body.size() / 2;
      faulty->end = row.fault == Fault::CutShort ? FaultRule::End::Close : FaultRule::End::Reset;
      break;
    case Fault::SlowDrip:
      faulty->dripBytes = row.target == Target::Patch ? 1024 : 64;
      faulty->dripEvery = std::chrono::milliseconds(15);
      break;
    case Fault::WrongMd5: faulty->body = test::FileContent(contentA.size(), 99); break;
    case Fault::RedirectToFile: *faulty = FaultRule::Redirect("file://" + secret.string()); break;
    case Fault::Oversized:
      if (row.target == Target::CdnList)
        faulty->body =
            R"({"web":[")" + host + R"("],"pad":")" + std::string(HotPatchManager::kMaxCdnListBytes, 'x') + "\"}";
      if (row.target == Target::ServerInfo) faulty->body += std::string(HotPatchManager::kMaxServerInfoBytes, ' ');
      if (row.target == Target::Patch) faulty->body = contentA + test::FileContent(7 * contentA.size(), 3);
      break;
    case Fault::Endless: faulty->endless = true; break;
    case Fault::Trickle:
      // 80 bytes a second: never a pause of the no-progress limit, far below the minimum rate.
      faulty->dripBytes = 16;
      faulty->dripEvery = std::chrono::milliseconds(200);
      healAfterFirstRequest = true;
      break;
    case Fault::BadSize:
    case Fault::BadMd5:
    case Fault::UpperCaseMd5:
    case Fault::PartNames: {
      if (row.fault == Fault::UpperCaseMd5)
        for (Patch& file : files) std::transform(file.MD5.begin(), file.MD5.end(), file.MD5.begin(), ::toupper);
      if (row.fault == Fault::BadMd5) files[1].MD5 = "not-a-digest";
      if (row.fault == Fault::PartNames) {
        files[1] = test::PatchOf(".a.bin.part", contentB, "1/.a.bin.part");
        std::swap(files[0], files[1]);  // the look-alike arrives first and must survive
        server->SetRule("/HotFix/1/.a.bin.part", patchB);
      }
      doc.body = test::ServerInfoXml("1.0.0", 1, files);
      if (row.fault == Fault::BadSize) {
        const std::string size = "Size=\"" + XmlValues::FormatSingle(files[1].Size) + "\"";
        doc.body.replace(doc.body.rfind(size), size.size(), "Size=\"-1e39\"");
      }
      wholeBodies["ServerInfo.xml"] = {doc.body};
      break;
    }
    case Fault::TinyElements: {
      // Elements the document's classes ignore: read whole, they would take about 20 times
      // the document's size.
      const std::string xml = test::ServerInfoXml("1.0.0", 1, files);
      const std::size_t at = xml.rfind("</Patches>");
      const std::size_t room = static_cast<std::size_t>(HotPatchManager::kMaxServerInfoBytes) - xml.size();
      doc.body = xml.substr(0, at) + std::string(room / 4 * 4, ' ') + xml.substr(at);
      for (std::size_t i = at; i + 4 <= at + room / 4 * 4; i += 4) doc.body.replace(i, 4, "<x/>");
      wholeBodies["ServerInfo.xml"] = {doc.body};
      break;
    }
    case Fault::Traversal:
      if (row.target == Target::CdnList) {
        cdn.body = R"({"web":["../../../escape","127.0.0.1:1/../..",")" + host + R"("]})";
        wholeBodies["cdn.json"] = {cdn.body};
      }
      if (row.target == Target::ServerInfo) {
        files[0] = test::PatchOf("../../escape.bin", contentA, "1/../../escape.bin");
        doc.body = test::ServerInfoXml("1.0.0", 1, files);
        wholeBodies["ServerInfo.xml"] = {doc.body};
        server->SetRule("/escape.bin", patchA);
      }
      if (row.target == Target::Patch) *faulty = FaultRule::Redirect("/HotFix/1/../../../../escape.bin");
      break;
  }
  server->SetRule(kCdnPath, cdn);
  server->SetRule(kDocPath, doc);
  server->SetRule(kPatchPath, patchA);
  const auto before = Snapshot(sandbox.Path(), persistent);

  std::unique_ptr<HotPatchManager> manager;  // outlives the engine, whose road unsubscribes
  Engine engine;
  test::LogCapture log;
  Log::SetConsoleOutput(false);
  struct PrintOnFailure {
    const test::LogCapture& log;
    ~PrintOnFailure() {
      if (::testing::Test::HasFailure())
        for (const auto& line : log.Lines())
          std::printf("[%s] %s\n", LogLevelName(line.level).data(), line.text.c_str());
    }
  } printOnFailure{log};
  UpdateRoad* road = UpdateScene::Build(engine, options);
  ASSERT_NE(road, nullptr);
  manager = std::make_unique<HotPatchManager>();
  int patchGetsBeforeStop = 0;
  if (stopServerAfterCheck) {
    // The download's first connection then finds nothing listening.
    road->OnStatusChange([&](const ProgressView& view) {
      if (view.status != "下载中..." || !server) return;
      patchGetsBeforeStop = server->Count("GET", kPatchPath);
      server.reset();
    });
  }
  road->Begin(*manager, true);

  const auto start = std::chrono::steady_clock::now();
  auto elapsed = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
  while (!road->Done() && elapsed() < limitSeconds) {
    engine.RunFrameFor(1.0 / 60.0);
    if (healAfterFirstRequest && server->Count("GET", kPatchPath) >= 1) {
      server->SetRule(kPatchPath, healthyA);
      healAfterFirstRequest = false;
    }
  }
  Log::SetConsoleOutput(true);
  ASSERT_TRUE(road->Done()) << "the road did not end within " << limitSeconds << " s";
  // A silent server is given up on only when the limit ran out, not sooner.
  if (slowRow) {
    EXPECT_GE(elapsed(), ShortTimeLimits::kSeconds);
  }

  EXPECT_EQ(road->Outcome(), row.outcome);
  const UpdateRoad::Counts& counts = road->Count();
  EXPECT_EQ(counts.cdnFinished, 1);
  EXPECT_EQ(counts.versionChecked, 1);
  EXPECT_EQ(counts.serverInfoErrors, row.outcome == kNoDocument ? 1 : 0);
  if (row.outcome == kNoDocument) {
    const std::string& why = counts.serverInfoError;
    EXPECT_TRUE(why.starts_with(DocumentReason(row.fault))) << why;
  }
  EXPECT_EQ(counts.downloadFinished, row.outcome == kFinished ? 1 : 0);
  EXPECT_EQ(counts.itemErrors, row.outcome == kFilesFail ? 1 : 0);
  if (row.outcome == kFilesFail) {
    EXPECT_EQ(road->FailedNames(), stopServerAfterCheck ? "a.bin;b.bin;" : "a.bin;");
  }
  if (row.patchGets >= 0) {
    ASSERT_TRUE(server.has_value());
    EXPECT_EQ(server->Count("GET", kPatchPath), row.patchGets);
  } else {
    EXPECT_EQ(patchGetsBeforeStop, 0);
  }

  // Nothing outside the persistent folder changed; the secret was never copied in.
  EXPECT_EQ(Snapshot(sandbox.Path(), persistent), before);
  // Saved documents are whole bodies; downloaded files sit under their names only when whole
  // and verified, and no temporary file is left once the road has ended.
  for (const auto& entry : fs::recursive_directory_iterator(persistent)) {
    if (!entry.is_regular_file()) continue;
    const std::string name = entry.path().filename().string();
    const std::string content = test::ReadFile(entry.path());
    EXPECT_NE(content, test::ReadFile(secret)) << entry.path();
    if (entry.path().parent_path() == persistent / "DownLoad") {
      const auto listed = std::find_if(files.begin(), files.end(), [&](const Patch& p) { return p.Name == name; });
      ASSERT_NE(listed, files.end()) << "unexpected file " << entry.path();
      EXPECT_EQ(test::Md5Text(content), text::AsciiLower(listed->MD5)) << entry.path();
    } else if (name == "LocalInfo.xml") {
      EXPECT_EQ(content, doc.body);
    } else if (entry.path() == persistent / HotPatchManager::kLockFile) {
      EXPECT_EQ(content, std::to_string(getpid()) + "\n") << "the lock file names the run that held the folder";
    } else {
      ASSERT_TRUE(wholeBodies.contains(name)) << "unexpected file " << entry.path();
      EXPECT_TRUE(wholeBodies[name].contains(content)) << entry.path() << " is no whole body";
    }
  }
  if (row.outcome == kFinished) {
    for (const Patch& file : files) EXPECT_TRUE(fs::exists(persistent / "DownLoad" / file.Name)) << file.Name;
  }
}

INSTANTIATE_TEST_SUITE_P(Rows, FaultMatrixTest, ::testing::ValuesIn(kRows), [](const auto& info) {
  return std::string(Name(info.param.target)) + "_" + Name(info.param.fault);
});

}  // namespace
}  // namespace hotstart
