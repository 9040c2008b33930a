/*
 * Drives HttpClient over real local sockets and checks what a request reports once it is answered,
 * cut off, stopped or starved of bytes. A test sets up a server, starts a request with Get or
 * Head, then pumps the client with Poll and Wait until the request is done or a time limit passes.
 * FaultServer plays scripted FaultRule answers such as cuts, resets, delays and drips, while
 * NginxServer serves ordinary files and supplies an access log to count requests and connections.
 * Nothing completes unless the client is polled, so assertions on a result follow a successful
 * pump. Table-driven suites cover outcomes, ways of stopping and the no-progress limit; the other
 * tests stand alone.
 */
#include <hotstart/platform/HttpClient.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include <hotstart/foundation/MD5Manager.h>
#include "support/FaultServer.h"
#include "support/NginxServer.h"
#include "support/PatchDocument.h"
#include "support/TempDir.h"

namespace hotstart {
namespace {

using namespace std::chrono_literals;
using test::ClosedPort;
using test::FaultRule;
using test::FaultServer;
using test::NginxServer;
using test::TempDir;
using Clock = std::chrono::steady_clock;

// Drives the client as the frame loop does until `done` holds, at most `seconds`.
bool PumpUntil(HttpClient& client, const std::function<bool()>& done, double seconds) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!done()) {
    // The condition is tested before the deadline, so a result that arrives during the last Wait
    // still counts as success even when time has run out meanwhile.
    if (Clock::now() >= deadline) return false;
    client.Poll();
    // Poll may have just met the condition, so it is tested again to avoid a needless wait. The
    // short limit matters for conditions that depend on the clock rather than on traffic, as in
    // PumpFor.
    if (!done()) client.Wait(0.02);
  }
  return true;
}

// False means the time ran out, not that the request failed. A refused or broken request is also
// done and gives true, so callers check the outcome separately.
bool Finish(HttpClient& client, const std::shared_ptr<HttpRequest>& request, double seconds = 10) {
  return PumpUntil(
      client, [&] { return request->IsDone(); }, seconds);
}

// Pumps for `seconds` whatever happens.
void PumpFor(HttpClient& client, double seconds) {
  const auto until = Clock::now() + std::chrono::duration<double>(seconds);
  // The condition is the clock itself, and the extra second keeps PumpUntil's own deadline from
  // ending the loop first. The result carries no information and is dropped.
  PumpUntil(
      client, [&] { return Clock::now() >= until; }, seconds + 1);
}

std::string Pattern(std::size_t size) {
  std::string out(size, '\0');
  // Byte i is the low eight bits of i * 7919 + i / 251, giving 0, 239, 222 for the first three.
  // The second term breaks the 256-byte period: byte 256 is 1 where byte 0 is 0. Shifting by 64
  // KiB changes a byte by 5 or 6, so swapped or repeated blocks of that size show up in a
  // comparison or a digest.
  for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7919 + i / 251) & 0xff);
  return out;
}

// Fields not set here keep FaultRule's defaults, so callers take the result and change just the
// part of the exchange that should go wrong.
FaultRule Answer(int status, std::string body) {
  FaultRule rule;
  rule.status = status;
  rule.body = std::move(body);
  return rule;
}

// Sends a 200 answer in pieces of `bytes`, one per `every`. The transfer lasts about size / bytes
// * every: 200 bytes, one at a time, 20 ms apart, take about 4 s.
FaultRule Drip(std::string body, std::size_t bytes, std::chrono::milliseconds every) {
  FaultRule rule = Answer(200, std::move(body));
  rule.dripBytes = bytes;
  rule.dripEvery = every;
  return rule;
}

// ---------------------------------------------------------------------------------------
// Answered or not

struct OutcomeCase {
  // Becomes part of the test's name, which googletest limits to letters, digits and underscores.
  const char* name;
  std::string target;  // on the fault server, or a whole address when it has "://"
  FaultRule rule;
  HttpOptions options;
  // Chooses which half of the checks applies: status and body when false, errorPart when true.
  bool connectionError;
  long status;            // when answered
  std::string body;       // when answered
  // A fragment to look for in the error, not the whole text, since parts of the message vary from
  // run to run, such as the port.
  std::string errorPart;  // when not
};

// Googletest finds this by argument-dependent lookup and prints the case's name on failure instead
// of a dump of the struct's bytes.
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.name; }

std::vector<OutcomeCase> OutcomeCases() {
  FaultRule cut = Answer(200, std::string(100, 'x'));
  // The full 100 bytes are announced but 10 are sent, hence the "90 bytes remaining" expected in
  // the table.
  cut.sendOnly = 10;
  // Copies the cut rule, so the reset also comes after 10 of the 100 bytes rather than before the
  // answer.
  FaultRule resetMidBody = cut;
  resetMidBody.end = FaultRule::End::Reset;
  FaultRule resetAtOnce;
  resetAtOnce.start = FaultRule::Start::Reset;
  FaultRule silent;
  silent.start = FaultRule::Start::NeverAnswer;
  FaultRule unannounced = Answer(200, std::string(3000, 'y'));
  // With no length given, the end of the body is the closing of the connection. The same rule
  // serves two cases: 3000 bytes are accepted by default, and exceed the limit of 1000 without the
  // client having been warned by a header.
  unannounced.announceLength = false;
  HttpOptions quick{.timeoutSeconds = 5};
  HttpOptions small{.timeoutSeconds = 5, .maxBodyBytes = 1000};
  // Keeps the silent-server case short, since that one ends by running into the whole-request
  // timeout.
  HttpOptions brief{.timeoutSeconds = 0.5};
  // An HTTP error status such as 404 or 500 counts as an answer; a connection error means no
  // complete, acceptable answer came. The fragment "onnect" matches whether or not the message
  // starts with a capital C. Cases with a whole address carry an empty rule, as they do not go to
  // the fault server.
  return {
      {"ok", "/ok", Answer(200, "hello"), quick, false, 200, "hello", ""},
      {"not_found", "/missing", Answer(404, "no such page"), quick, false, 404, "no such page", ""},
      {"server_error", "/broken", Answer(500, "oops"), quick, false, 500, "oops", ""},
      {"body_until_close", "/unannounced", unannounced, quick, false, 200, std::string(3000, 'y'), ""},
      {"refused", "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", {}, quick, true, 0, "", "onnect"},
      {"never_answers", "/silent", silent, brief, true, 0, "", "timed out"},
      {"cut_short", "/cut", cut, quick, true, 0, "", "90 bytes remaining"},
      {"reset_mid_body", "/reset-body", resetMidBody, quick, true, 0, "", "reset"},
      {"reset_before_answer", "/reset", resetAtOnce, quick, true, 0, "", "reset"},
      {"oversized_announced", "/big", Answer(200, std::string(2000, 'z')), small, true, 0, "", "exceeds 1000 bytes"},
      {"oversized_unannounced", "/unannounced", unannounced, small, true, 0, "", "exceeds 1000 bytes"},
      {"redirect_to_file_refused", "/to-file", FaultRule::Redirect("file:///etc/hostname"), quick, true, 0, "", "file"},
      {"redirect_followed", "/moved", FaultRule::Redirect("/ok"), quick, false, 200, "hello", ""},
      {"redirect_loop_stops", "/loop", FaultRule::Redirect("/loop"), quick, true, 0, "", "redirect"},
      {"unsupported_scheme", "ftp://127.0.0.1/x", {}, quick, true, 0, "", "ftp"},
      {"no_host", "http://", {}, quick, true, 0, "", "http://"},
      {"no_scheme", "example.com/x", {}, quick, true, 0, "", "example.com/x"},
  };
}

class HttpOutcome : public testing::TestWithParam<OutcomeCase> {};

TEST_P(HttpOutcome, TellsAnswersFromConnectionErrors) {
  const OutcomeCase& c = GetParam();
  FaultServer server;
  // Set before the case's own rule because the redirect case lands here. The "ok" case then sets
  // the same path again with an equal answer.
  server.SetRule("/ok", Answer(200, "hello"));
  server.SetRule(c.target, c.rule);
  const std::string url =
      c.target.find("://") != std::string::npos || !c.target.starts_with('/') ? c.target : server.Url(c.target);
  HttpClient client;
  auto request = client.Get(url, c.options);
  EXPECT_FALSE(request->IsDone()) << "completes in a later Poll, never inside Get";
  ASSERT_TRUE(Finish(client, request));

  EXPECT_EQ(request->IsConnectionError(), c.connectionError) << request->Error();
  if (c.connectionError) {
    EXPECT_EQ(request->ResponseCode(), 0);
    EXPECT_NE(request->Error().find(c.errorPart), std::string::npos) << request->Error();
    // The address looked for is the one passed to Get, so after a redirect the error still has to
    // name where the request began.
    EXPECT_NE(request->Error().find(url), std::string::npos) << "names the address: " << request->Error();
    EXPECT_FALSE(request->Succeeded());
  } else {
    EXPECT_EQ(request->ResponseCode(), c.status);
    EXPECT_EQ(request->Bytes(), c.body);
    EXPECT_EQ(request->Error(), "");
    // Integer division keeps the hundreds: 200 / 100 is 2 and succeeds, 404 / 100 is 4 and does
    // not, although both were answered.
    EXPECT_EQ(request->Succeeded(), c.status / 100 == 2);
    // Holds for the unannounced body too, where progress could not be measured on the way.
    EXPECT_EQ(request->DownloadProgress(), 1.0f);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpOutcome, testing::ValuesIn(OutcomeCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HttpClient, FollowsRedirectToAnotherHost) {
  NginxServer nginx;
  nginx.Write("doc.txt", "from nginx");
  FaultServer server;
  // The rule holds an absolute address on the other server, unlike the relative "/ok" in the
  // outcome table, and asks for status 301 explicitly.
  server.SetRule("/away", FaultRule::Redirect(nginx.Url("/doc.txt"), 301));
  HttpClient client;
  auto request = client.Get(server.Url("/away"), {.timeoutSeconds = 5});
  ASSERT_TRUE(Finish(client, request));
  EXPECT_EQ(request->ResponseCode(), 200);
  EXPECT_EQ(request->Text(), "from nginx");
}

TEST(HttpClient, ErrorTextNeverShowsUserInfo) {
  HttpClient client;
  // Nothing listens on this port, so the request is sure to fail and produce an error text that
  // contains the address.
  const std::string hostPort = "127.0.0.1:" + std::to_string(ClosedPort());
  auto request = client.Get("http://player:s3cret@" + hostPort + "/cdn.json", {.timeoutSeconds = 5});
  ASSERT_TRUE(Finish(client, request));
  ASSERT_TRUE(request->IsConnectionError());
  EXPECT_EQ(request->Error().find("s3cret"), std::string::npos) << request->Error();
  EXPECT_EQ(request->Error().find("player"), std::string::npos) << request->Error();
  EXPECT_NE(request->Error().find("http://" + hostPort + "/cdn.json"), std::string::npos) << request->Error();
  // The address the request reports is stripped as well, so code that logs Url() does not print
  // the login either.
  EXPECT_EQ(request->Url(), "http://" + hostPort + "/cdn.json");
}

TEST(HttpClient, WithoutUserInfoStripsEveryAddressInAText) {
  EXPECT_EQ(WithoutUserInfo("http://a:b@h:1/p?q=x@y"), "http://h:1/p?q=x@y");
  EXPECT_EQ(WithoutUserInfo("from https://u@h/ to http://v:w@g/"), "from https://h/ to http://g/");
  EXPECT_EQ(WithoutUserInfo("http://h/p@q"), "http://h/p@q");
  EXPECT_EQ(WithoutUserInfo("no address"), "no address");
}

TEST(HttpClient, PollNeverBlocksAndWaitEndsWhenTheAnswerArrives) {
  FaultServer server;
  FaultRule late = Answer(200, "late");
  // Long enough that the loop must really wait, and far below both the 4 s passed to Wait and the
  // 2 s allowed in total.
  late.delay = 300ms;
  server.SetRule("/late", late);
  HttpClient client;
  auto request = client.Get(server.Url("/late"), {.timeoutSeconds = 10});
  const auto start = Clock::now();
  double longestPoll = 0;
  while (!request->IsDone() && Clock::now() - start < 5s) {
    const auto before = Clock::now();
    client.Poll();
    longestPoll = std::max(longestPoll, std::chrono::duration<double>(Clock::now() - before).count());
    // If Wait slept out its limit instead of waking on traffic, this single call would take 4 s
    // and break the 2 s bound below.
    if (!request->IsDone()) client.Wait(4.0);
  }
  const double total = std::chrono::duration<double>(Clock::now() - start).count();
  ASSERT_TRUE(request->IsDone());
  EXPECT_EQ(request->Text(), "late");
  EXPECT_LT(longestPoll, 0.1);
  EXPECT_LT(total, 2.0) << "Wait returned only at its limit, not when the answer came";

  // The request is done, so the client has no transfer left. A Wait that ignored this would sleep
  // for 3 s, well over the 500 ms allowed.
  const auto idle = Clock::now();
  client.Wait(3.0);
  EXPECT_LT(Clock::now() - idle, 500ms) << "nothing in flight: nothing to wait for";
}

// ---------------------------------------------------------------------------------------
// HEAD, text, progress

TEST(HttpClient, HeadIsAnsweredWithoutBody) {
  NginxServer nginx;
  nginx.Write("bundle.ab", std::string(1000, 'b'));
  HttpClient client;
  // Both requests are started before either is pumped. Finishing the first also moves the second
  // along, because Poll serves the whole client.
  auto found = client.Head(nginx.Url("/bundle.ab"), {.timeoutSeconds = 5});
  auto missing = client.Head(nginx.Url("/nothing"), {.timeoutSeconds = 5});
  ASSERT_TRUE(Finish(client, found));
  ASSERT_TRUE(Finish(client, missing));
  EXPECT_FALSE(found->IsConnectionError()) << found->Error();
  EXPECT_EQ(found->ResponseCode(), 200);
  EXPECT_EQ(found->Bytes(), "");
  // The file has 1000 bytes, but a HEAD answer carries none of them, and the count follows what
  // arrived rather than the size the header announces.
  EXPECT_EQ(found->DownloadedBytes(), 0);
  EXPECT_FALSE(missing->IsConnectionError());
  EXPECT_EQ(missing->ResponseCode(), 404);
  // Nginx writes its log entry after the answer has gone out, so the client can be done before the
  // line exists. Counting without this wait would fail now and then.
  ASSERT_TRUE(nginx.WaitForLog(2, 5));
  EXPECT_EQ(nginx.Count("HEAD", "/bundle.ab"), 1);
  // Shows that the client did not fetch the file behind the caller's back to answer the HEAD.
  EXPECT_EQ(nginx.Count("GET", "/bundle.ab"), 0);
}

TEST(HttpClient, TextDropsOnlyALeadingByteOrderMark) {
  const std::string bom = "\xEF\xBB\xBF";
  // A mark is dropped at the very start and nowhere else: "a" followed by the mark stays whole,
  // and a body that is nothing but the mark gives empty text.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {bom + "{\"web\":[]}", "{\"web\":[]}"},
      {"plain", "plain"},
      {"a" + bom, "a" + bom},
      {bom, ""},
  };
  FaultServer server;
  HttpClient client;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::string target = "/t" + std::to_string(i);
    server.SetRule(target, Answer(200, cases[i].first));
    auto request = client.Get(server.Url(target), {.timeoutSeconds = 5});
    ASSERT_TRUE(Finish(client, request));
    EXPECT_EQ(request->Text(), cases[i].second) << i;
    // Bytes keeps the mark, so sizes and digests taken from it still match what the server sent.
    EXPECT_EQ(request->Bytes(), cases[i].first) << i;
  }
}

TEST(HttpClient, ProgressFollowsTheAnnouncedLength) {
  FaultServer server;
  // Ten bytes at 60 ms apart take about 0.6 s, which leaves time to look at the request after the
  // third byte and before the last.
  server.SetRule("/drip", Drip(std::string(10, 'd'), 1, 60ms));
  FaultRule unannounced = Drip(std::string(10, 'u'), 1, 30ms);
  unannounced.announceLength = false;
  server.SetRule("/unannounced", unannounced);
  HttpClient client;

  auto request = client.Get(server.Url("/drip"), {.timeoutSeconds = 10});
  EXPECT_EQ(request->DownloadProgress(), 0.0f);
  ASSERT_TRUE(PumpUntil(
      client, [&] { return request->DownloadedBytes() >= 3; }, 5));
  // Guards the checks below: on a finished request progress is 1 and the midway comparison would
  // mean nothing.
  ASSERT_FALSE(request->IsDone());
  const float midway = request->DownloadProgress();
  EXPECT_GT(midway, 0.0f);
  EXPECT_LT(midway, 1.0f);
  // Both values are read without a Poll in between, so they describe the same moment. With 3 of 10
  // bytes in, progress is 0.3.
  EXPECT_NEAR(midway, static_cast<float>(request->DownloadedBytes()) / 10.0f, 0.0001f);
  ASSERT_TRUE(Finish(client, request));
  EXPECT_EQ(request->DownloadProgress(), 1.0f);
  EXPECT_EQ(request->DownloadedBytes(), 10);

  auto unknown = client.Get(server.Url("/unannounced"), {.timeoutSeconds = 10});
  ASSERT_TRUE(PumpUntil(
      client, [&] { return unknown->DownloadedBytes() >= 2; }, 5));
  EXPECT_EQ(unknown->DownloadProgress(), 0.0f) << "no length announced: nothing to measure against";
  ASSERT_TRUE(Finish(client, unknown));
  // Completion sets progress to 1 even with no announced length, so a progress bar fed from it
  // jumps from 0 to full.
  EXPECT_EQ(unknown->DownloadProgress(), 1.0f);
  EXPECT_EQ(unknown->Bytes(), std::string(10, 'u'));
}

// ---------------------------------------------------------------------------------------
// Streaming to a file

TEST(HttpClient, StreamsTheBodyToAFileAndKeepsItOnlyWhenAnswered) {
  NginxServer nginx;
  const std::string content = Pattern(300 * 1024);
  nginx.Write("patch/big.ab", content);
  FaultServer server;
  FaultRule cut = Answer(200, std::string(100, 'c'));
  // Ends the body at 40 of 100 announced bytes, after some may already have been written to the
  // save file.
  cut.sendOnly = 40;
  server.SetRule("/cut", cut);
  TempDir dir;
  HttpClient client;

  auto whole =
      client.Get(nginx.Url("/patch/big.ab"), {.timeoutSeconds = 10, .saveTo = (dir.Path() / "big.tmp").string()});
  auto page = client.Get(nginx.Url("/none.ab"), {.timeoutSeconds = 10, .saveTo = (dir.Path() / "none.tmp").string()});
  auto broken = client.Get(server.Url("/cut"), {.timeoutSeconds = 10, .saveTo = (dir.Path() / "cut.tmp").string()});
  auto unwritable = client.Get(nginx.Url("/patch/big.ab"),
                               {.timeoutSeconds = 10, .saveTo = (dir.Path() / "no/such/folder/x.tmp").string()});
  // The four transfers run side by side in one client. Waiting for them in turn is enough, since
  // pumping for one advances the others.
  for (const auto& request : {whole, page, broken, unwritable}) ASSERT_TRUE(Finish(client, request));

  EXPECT_TRUE(whole->Succeeded()) << whole->Error();
  EXPECT_EQ(whole->Bytes(), "") << "streamed, not kept in memory";
  EXPECT_EQ(whole->DownloadedBytes(), static_cast<std::int64_t>(content.size()));
  // Compared inside EXPECT_TRUE because EXPECT_EQ would print both 300 KB strings on a mismatch.
  EXPECT_TRUE(test::ReadFile(dir.Path() / "big.tmp") == content);

  EXPECT_EQ(page->ResponseCode(), 404);
  EXPECT_TRUE(std::filesystem::exists(dir.Path() / "none.tmp")) << "an answer is kept, error page and all";

  EXPECT_TRUE(broken->IsConnectionError());
  EXPECT_FALSE(std::filesystem::exists(dir.Path() / "cut.tmp")) << "a partial file is removed";

  // Failing to open the save file locally is reported the same way as a network failure. The
  // client does not create missing folders, so callers must do so beforehand.
  EXPECT_TRUE(unwritable->IsConnectionError());
  EXPECT_NE(unwritable->Error().find("no/such/folder/x.tmp"), std::string::npos) << unwritable->Error();
}

// ---------------------------------------------------------------------------------------
// Digest of the body

TEST(HttpClient, HashesTheBodyAsItArrivesWhenAsked) {
  NginxServer nginx;
  const std::string tiny = "hello";
  const std::string medium = Pattern(300 * 1024);
  // The three extra bytes make the length 6291459, so the last block fed to the hash is a partial
  // one.
  const std::string big = Pattern(6 * 1024 * 1024 + 3);
  nginx.Write("tiny", tiny);
  nginx.Write("medium", medium);
  nginx.Write("big", big);
  nginx.Write("empty", "");
  TempDir dir;
  HttpClient client;
  const std::string saved = (dir.Path() / "big.tmp").string();

  auto inMemory = client.Get(nginx.Url("/tiny"), {.timeoutSeconds = 10, .md5 = true});
  auto mediumSaved =
      client.Get(nginx.Url("/medium"), {.timeoutSeconds = 10, .saveTo = (dir.Path() / "m.tmp").string(), .md5 = true});
  auto bigSaved =
      client.Get(nginx.Url("/big"), {.timeoutSeconds = 10, .saveTo = saved, .md5 = true, .writeBehind = true});
  auto bigInMemory = client.Get(nginx.Url("/big"), {.timeoutSeconds = 10, .md5 = true});
  auto empty = client.Get(nginx.Url("/empty"), {.timeoutSeconds = 10, .md5 = true});
  auto notAsked = client.Get(nginx.Url("/tiny"), {.timeoutSeconds = 10});
  auto notFound = client.Get(nginx.Url("/none"), {.timeoutSeconds = 10, .md5 = true});
  for (const auto& request : {inMemory, mediumSaved, bigSaved, bigInMemory, empty, notAsked, notFound})
    ASSERT_TRUE(Finish(client, request));

  EXPECT_EQ(inMemory->Md5Text(), test::Md5Text(tiny));
  EXPECT_EQ(mediumSaved->Md5Text(), test::Md5Text(medium));
  EXPECT_EQ(bigSaved->Md5Text(), test::Md5Text(big));
  // Hashes the file on disk independently, so bytes that were hashed but lost or misordered on
  // their way to the file would be noticed. A file that cannot be read becomes an empty text and
  // fails the comparison.
  EXPECT_EQ(bigSaved->Md5Text(), MD5Manager::Instance().BuildFileMd5(saved).value_or(""))
      << "the digest of the saved file";
  // Checks the digest against the bytes the request itself holds, so the two cannot describe
  // different data.
  EXPECT_EQ(bigInMemory->Md5Text(), test::Md5Text(bigInMemory->Bytes()));
  // A body of zero bytes that was asked to be hashed still has a digest, unlike the request below
  // that never asked for one.
  EXPECT_EQ(empty->Md5Text(), "d41d8cd98f00b204e9800998ecf8427e");
  EXPECT_EQ(notAsked->Md5Text(), "");
  EXPECT_EQ(notFound->ResponseCode(), 404);
  EXPECT_EQ(notFound->Md5Text(), "") << "an error page is no success";
}

// Only the final body of a redirect is hashed; a body that does not arrive whole has none.
TEST(HttpClient, DigestOnlyForAWholeFinalBody) {
  FaultServer server;
  const std::string body = Pattern(700 * 1024);
  server.SetRule("/ok", Answer(200, body));
  server.SetRule("/moved", FaultRule::Redirect("/ok"));
  server.SetRule("/to-file", FaultRule::Redirect("file:///etc/hostname"));
  FaultRule cut = Answer(200, body);
  cut.sendOnly = body.size() / 2;
  server.SetRule("/cut", cut);
  // Copied after sendOnly is set, so this one also breaks off halfway and differs just in how the
  // connection ends.
  FaultRule reset = cut;
  reset.end = FaultRule::End::Reset;
  server.SetRule("/reset", reset);
  TempDir dir;
  HttpClient client;
  const HttpOptions hashed{.timeoutSeconds = 10, .md5 = true};

  auto moved = client.Get(server.Url("/moved"), hashed);
  ASSERT_TRUE(Finish(client, moved));
  EXPECT_TRUE(moved->Succeeded()) << moved->Error();
  EXPECT_EQ(moved->Md5Text(), test::Md5Text(body));
  for (const char* path : {"/to-file", "/cut", "/reset"}) {
    HttpOptions options = hashed;
    // The three paths can share one file name because each request is finished before the next
    // starts.
    options.saveTo = (dir.Path() / "x.tmp").string();
    auto request = client.Get(server.Url(path), options);
    ASSERT_TRUE(Finish(client, request));
    EXPECT_TRUE(request->IsConnectionError()) << path;
    EXPECT_EQ(request->Md5Text(), "") << path;
  }
}

TEST(HttpClient, StoppingAHashedBodyMidWayCompletesNothing) {
  FaultServer server;
  // 4 MiB in pieces of 64 KiB makes 64 pieces, at least about 128 ms in all. The 1 MiB awaited
  // below is reached after 16 of them, so the transfer is stopped well before its end.
  server.SetRule("/slow", Drip(Pattern(4 * 1024 * 1024), 64 * 1024, 2ms));
  HttpClient client;
  auto request = client.Get(server.Url("/slow"), {.timeoutSeconds = 20, .md5 = true});
  bool completed = false;
  request->OnComplete([&] { completed = true; });
  // Well past the size hashed in place, so the worker runs.
  ASSERT_TRUE(PumpUntil(
      client, [&] { return request->DownloadedBytes() >= 1024 * 1024; }, 10));
  request->Dispose();
  // Hashing may still be under way elsewhere when Dispose returns. Pumping on gives a late result
  // the chance to arrive and wrongly fire the callback.
  PumpFor(client, 0.1);
  EXPECT_FALSE(completed);
  EXPECT_EQ(request->Md5Text(), "");
  EXPECT_FALSE(client.Busy());
}

// ---------------------------------------------------------------------------------------
// Stopping

enum class StopBy { Dispose, DroppingTheLastReference, DestroyingTheClient };

void PrintTo(StopBy way, std::ostream* out) { *out << static_cast<int>(way); }

class HttpStop : public testing::TestWithParam<StopBy> {};

TEST_P(HttpStop, EndsTheTransferAndNothingCompletes) {
  FaultServer server;
  // 200 bytes at 20 ms apart last about 4 s, so the transfer is still running when it is stopped
  // after five bytes.
  server.SetRule("/slow", Drip(std::string(200, 's'), 1, 20ms));
  TempDir dir;
  const auto partial = dir.Path() / "slow.tmp";
  // Held by pointer so that one of the cases can destroy the client while the request is still
  // referenced.
  auto client = std::make_unique<HttpClient>();
  auto request = client->Get(server.Url("/slow"), {.timeoutSeconds = 20, .saveTo = partial.string()});
  bool completed = false;
  request->OnComplete([&] { completed = true; });
  ASSERT_TRUE(PumpUntil(
      *client, [&] { return request->DownloadedBytes() >= 5; }, 5));

  // Observes the request without owning it. Once the last reference is dropped it must have
  // expired, which proves that the client keeps no owning reference of its own.
  std::weak_ptr<HttpRequest> watch = request;
  switch (GetParam()) {
    case StopBy::Dispose:
      request->Dispose();
      request->Dispose();  // a second call does nothing
      EXPECT_TRUE(request->IsAborted());
      break;
    case StopBy::DroppingTheLastReference: request.reset(); break;
    // The request outlives its client here. It must remain usable for the checks below and must
    // not touch the destroyed client.
    case StopBy::DestroyingTheClient: client.reset(); break;
  }
  // The server notices the close on its own schedule, so the count is awaited for up to 5 s rather
  // than read once.
  EXPECT_TRUE(FaultServer::WaitFor([&] { return server.ConnectionsClosedByPeer() >= 1; }, 5))
      << "the server sees the connection close";
  EXPECT_FALSE(std::filesystem::exists(partial));
  if (client) PumpFor(*client, 0.2);
  EXPECT_FALSE(completed);
  if (request) {
    // A stopped request never counts as done, so a loop that waits for IsDone alone would not end
    // after a Dispose.
    EXPECT_FALSE(request->IsDone());
  }
  EXPECT_TRUE(!client || !client->Busy());
  // The request pointer is empty only in the case that dropped it, and there the watch must have
  // expired.
  EXPECT_TRUE(request || watch.expired());
}

INSTANTIATE_TEST_SUITE_P(Ways, HttpStop,
                         testing::Values(StopBy::Dispose, StopBy::DroppingTheLastReference,
                                         StopBy::DestroyingTheClient),
                         [](const auto& info) {
                           switch (info.param) {
                             case StopBy::Dispose: return std::string("Dispose");
                             case StopBy::DroppingTheLastReference: return std::string("DroppingTheLastReference");
                             case StopBy::DestroyingTheClient: return std::string("DestroyingTheClient");
                           }
                           // Not reached by the three values above; it gives the function a return
                           // on every path.
                           return std::string("?");
                         });

// Unlike stopping a running transfer, disposing a finished one leaves it done and merely releases
// the body, so Bytes must be read before the Dispose.
TEST(HttpClient, DisposeAfterCompletionFreesTheBody) {
  FaultServer server;
  server.SetRule("/doc", Answer(200, "document"));
  HttpClient client;
  auto request = client.Get(server.Url("/doc"), {.timeoutSeconds = 5});
  ASSERT_TRUE(Finish(client, request));
  ASSERT_EQ(request->Bytes(), "document");
  request->Dispose();
  EXPECT_TRUE(request->IsDone());
  EXPECT_EQ(request->Bytes(), "");
}

// ---------------------------------------------------------------------------------------
// Connections

TEST(HttpClient, SequentialRequestsToAHostShareOneConnection) {
  NginxServer nginx;
  for (int i = 0; i < 5; ++i) {
    const std::string n = std::to_string(i);
    nginx.Write("f" + n, "file " + n);
  }
  HttpClient client;
  // Each request starts from the previous one's completion, as a routine's chain does.
  std::vector<std::shared_ptr<HttpRequest>> requests;
  std::function<void()> next = [&] {
    // Ends the chain. The fifth request's completion calls in here as well and must not start a
    // sixth.
    if (requests.size() == 5) return;
    const int i = static_cast<int>(requests.size());
    // The third request is a HEAD, placed mid-chain to show that an answer without a body leaves
    // the connection usable for the requests after it.
    auto request = i == 2 ? client.Head(nginx.Url("/f2"), {.timeoutSeconds = 5})
                          : client.Get(nginx.Url("/f" + std::to_string(i)), {.timeoutSeconds = 5});
    // Stored so the request stays alive, as dropping the last reference would stop the transfer.
    // Storing it also advances the size from which the next call takes its index.
    requests.push_back(request);
    request->OnComplete(next);
  };
  next();
  // The size is checked too, because between two links of the chain the last stored request can be
  // done while more are still to come.
  ASSERT_TRUE(PumpUntil(
      client, [&] { return requests.size() == 5 && requests.back()->IsDone(); }, 10));
  for (const auto& request : requests) EXPECT_EQ(request->ResponseCode(), 200) << request->Error();
  EXPECT_EQ(requests[4]->Text(), "file 4");

  ASSERT_TRUE(nginx.WaitForLog(5, 5));
  const auto log = nginx.AccessLog();
  ASSERT_EQ(log.size(), 5u);
  for (std::size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].connection, log[0].connection) << "request " << i << " opened a new connection";
    // Nginx numbers the requests within a connection, so one shared connection shows 1 to 5 in
    // order. A reconnect would start again at 1.
    EXPECT_EQ(log[i].connectionRequests, static_cast<long>(i + 1));
  }
  EXPECT_EQ(log[2].method, "HEAD");
}

// Checks the test server as much as the client: the connection must survive a 404 between two good
// answers, or the connection counts in other tests would mislead.
TEST(HttpClient, FaultServerKeepsConnectionsAliveAndRecordsOrder) {
  FaultServer server;
  server.SetRule("/a", Answer(200, "a"));
  server.SetRule("/b", Answer(404, "b"));
  HttpClient client;
  for (const char* target : {"/a", "/b", "/a"}) {
    auto request = client.Get(server.Url(target), {.timeoutSeconds = 5});
    ASSERT_TRUE(Finish(client, request));
    ASSERT_FALSE(request->IsConnectionError()) << request->Error();
  }
  const auto records = server.Requests();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0].target, "/a");
  EXPECT_EQ(records[1].target, "/b");
  EXPECT_EQ(records[2].target, "/a");
  EXPECT_EQ(server.Count("GET", "/a"), 2);
  EXPECT_EQ(server.ConnectionsAccepted(), 1);
  // A request may arrive no earlier than the previous one ended, which shows that the recorded
  // order is real and the requests did not overlap.
  for (std::size_t i = 1; i < records.size(); ++i) EXPECT_GE(records[i].arrived, records[i - 1].ended);
}

// ---------------------------------------------------------------------------------------
// No-progress limit

struct StallCase {
  const char* name;
  FaultRule rule;
  bool connectionError;
};

void PrintTo(const StallCase& c, std::ostream* out) { *out << c.name; }

std::vector<StallCase> StallCases() {
  FaultRule stalled = Drip(std::string(50, 'x'), 1, 20ms);
  // Three bytes arrive and then the connection stays open in silence. The limit must therefore
  // restart with received data and still run out in mid-body.
  stalled.sendOnly = 3;
  stalled.end = FaultRule::End::Stall;
  FaultRule silent;
  silent.start = FaultRule::Start::NeverAnswer;
  FaultRule lateHead = Answer(200, "late");
  // The head comes after 2 s, four times the limit, so waiting for the first byte counts as time
  // without progress too.
  lateHead.delay = 2000ms;
  // 20 pieces, 120 ms apart: 2.4 s in all, four times the limit, never 0.5 s without a byte.
  FaultRule steady = Drip(std::string(20, 'y'), 1, 120ms);
  return {
      {"stalled_drip_fails", stalled, true},
      {"silent_server_fails", silent, true},
      {"late_answer_fails", lateHead, true},
      {"slow_but_steady_drip_completes", steady, false},
  };
}

class HttpNoProgress : public testing::TestWithParam<StallCase> {};

TEST_P(HttpNoProgress, LimitsTheTimeWithoutAByte) {
  FaultServer server;
  server.SetRule("/x", GetParam().rule);
  HttpClient client;
  const auto start = Clock::now();
  auto request = client.Get(server.Url("/x"), {.timeoutSeconds = 15, .noProgressSeconds = 0.5});
  // The 12 s allowed are below the request's own 15 s timeout, so a missing no-progress limit
  // fails here instead of passing as a slower kind of timeout.
  ASSERT_TRUE(Finish(client, request, 12));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  EXPECT_EQ(request->IsConnectionError(), GetParam().connectionError) << request->Error();
  if (GetParam().connectionError) {
    EXPECT_NE(request->Error().find("nothing received for 0.5 s"), std::string::npos) << request->Error();
    EXPECT_LT(seconds, 3.0) << "the limit, not the whole-request timeout, ended it";
  } else {
    EXPECT_EQ(request->Bytes(), std::string(20, 'y'));
    // Confirms that the drip really outlasted the 0.5 s limit several times over; a server that
    // sent everything at once would prove nothing.
    EXPECT_GT(seconds, 2.0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, HttpNoProgress, testing::ValuesIn(StallCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace hotstart

namespace hotstart {
namespace {

// The minimum rate, averaged over windows of the no-progress length from the first byte on.
TEST(HttpClient, MinimumRateEndsATrickleButNotASlowStart) {
  // At 100 bytes/s a window of 0.5 s needs 50 bytes. The trickle brings about 5 and fails,
  // although the no-progress limit alone would let it pass; the steady row brings about 1000.
  const struct {
    const char* name;
    FaultRule rule;
    bool connectionError;
  } rows[] = {
      // 10 bytes a second, a byte every 0.1 s: never 0.5 s without one.
      {"trickle", Drip(std::string(40, 't'), 1, 100ms), true},
      // 2000 bytes a second for 1.5 s.
      {"steady", Drip(std::string(3000, 's'), 200, 100ms), false},
  };
  for (const auto& row : rows) {
    FaultServer server;
    server.SetRule("/x", row.rule);
    FaultRule late = Answer(200, std::string(1000, 'l'));
    late.delay = 400ms;  // the windows start with the first byte, not with the request
    server.SetRule("/late", late);
    HttpClient client;
    const HttpOptions options{.timeoutSeconds = 15, .noProgressSeconds = 0.5, .minBytesPerSecond = 100};
    auto request = client.Get(server.Url("/x"), options);
    ASSERT_TRUE(Finish(client, request, 12)) << row.name;
    // Runs on the same client after the first request, so in the trickle row it also shows that a
    // transfer ended by the limit leaves the client working.
    auto slowStart = client.Get(server.Url("/late"), options);
    ASSERT_TRUE(Finish(client, slowStart, 12)) << row.name;
    EXPECT_EQ(request->IsConnectionError(), row.connectionError) << row.name << ": " << request->Error();
    if (row.connectionError) {
      EXPECT_NE(request->Error().find("less than 100 bytes/s"), std::string::npos) << request->Error();
    }
    EXPECT_FALSE(slowStart->IsConnectionError()) << slowStart->Error();
  }
}

}  // namespace
}  // namespace hotstart
