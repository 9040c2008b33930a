/*
 * Checks that HttpClient serves local files and entries of zip packages through the same request
 * interface as network addresses. The fixture writes a small package and a loose file into a
 * temporary folder, and Jar builds the address of an entry. Requests are queued by Get and read
 * piece by piece in Poll, with the body kept in memory or streamed to a save file. The tests
 * compare bodies, errors, digests and limits, and count open descriptors to see how long a package
 * is held.
 */
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include <hotstart/platform/HttpClient.h>
#include "support/PatchDocument.h"
#include "support/TempDir.h"
#include "support/ZipArchive.h"

namespace hotstart {
namespace {

using test::TempDir;
using Clock = std::chrono::steady_clock;

// Gives false when the time runs out, in which case the request may still be running. A failed
// read is also done and gives true.
bool Finish(HttpClient& client, const std::shared_ptr<HttpRequest>& request, double seconds = 10) {
  const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
  while (!request->IsDone()) {
    if (Clock::now() >= deadline) return false;
    client.Poll();
    if (!request->IsDone()) client.Wait(0.02);
  }
  return true;
}

// A package with assets, beside a loose copy of one of them.
class HttpFileAddress : public testing::Test {
 protected:
  void SetUp() override {
    // The loose file's text differs from the 5000 bytes of its namesake in the package, so a body
    // shows which of the two was read.
    loose_ = dir_.Write("StreamingAssets/AssetBundle/start.ab", "start bundle bytes");
    apk_ = dir_.Path() / "base.apk";
    test::WriteZip(apk_, {{"assets/AssetBundle/start.ab", std::string(5000, 's')},
                          {"assets/HotFix.dll.bytes", "code"},
                          {"assets/empty.bytes", ""}});
  }
  [[nodiscard]] std::string Jar(std::string_view entry) const {
    return "jar:file://" + apk_.string() + "!/" + std::string(entry);
  }

  // Members are destroyed in reverse order, so the client, declared last, closes its files before
  // the folder that holds them is removed.
  TempDir dir_;
  std::filesystem::path loose_;
  std::filesystem::path apk_;
  HttpClient client_;
};

struct FileCase {
  const char* name;
  std::string address;  // "{loose}", "{dir}" and "{jar:entry}" are filled in
  bool connectionError;
  std::string body;
  std::string errorPart;
};

// A plain path, a file address and a jar address must behave alike, and a failed read is reported
// as a connection error whose text names the file, entry or archive.
TEST_F(HttpFileAddress, ReadsFilesAndArchiveEntriesLikeRequests) {
  const std::string loose = loose_.string();
  const std::vector<FileCase> cases = {
      {"file scheme", "file://" + loose, false, "start bundle bytes", ""},
      {"plain path", loose, false, "start bundle bytes", ""},
      {"archive entry", Jar("assets/AssetBundle/start.ab"), false, std::string(5000, 's'), ""},
      {"empty entry", Jar("assets/empty.bytes"), false, "", ""},
      {"missing file", "file://" + dir_.Str() + "/nothing.ab", true, "",
       "cannot read '" + dir_.Str() + "/nothing.ab': No such file or directory"},
      {"folder", dir_.Str(), true, "", "it is a folder"},
      {"missing entry", Jar("assets/nothing.ab"), true, "",
       "cannot read 'assets/nothing.ab' from archive '" + apk_.string() + "': no such entry"},
      {"missing archive", "jar:file://" + dir_.Str() + "/none.apk!/assets/x", true, "",
       "cannot open archive '" + dir_.Str() + "/none.apk'"},
      {"no entry named", "jar:file://" + apk_.string(), true, "", "names no entry"},
      {"not an archive", "jar:file://" + loose + "!/assets/x", true, "", "cannot open archive '" + loose + "'"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto request = client_.Get(c.address);
    EXPECT_FALSE(request->IsDone()) << "completes in a later Poll, never inside Get";
    EXPECT_TRUE(request->IsFileAddress());
    ASSERT_TRUE(Finish(client_, request));
    EXPECT_EQ(request->IsConnectionError(), c.connectionError) << request->Error();
    // The code is 0 on success as well, so success with files has to be judged by Succeeded and
    // not by a status of 200.
    EXPECT_EQ(request->ResponseCode(), 0) << "files have no HTTP status";
    EXPECT_EQ(request->Succeeded(), !c.connectionError);
    if (c.connectionError) {
      EXPECT_NE(request->Error().find(c.errorPart), std::string::npos) << request->Error();
    } else {
      EXPECT_TRUE(request->Bytes() == c.body);
      EXPECT_EQ(request->DownloadedBytes(), static_cast<std::int64_t>(c.body.size()));
      // Also holds for the empty entry, where there are no bytes from which to work out a
      // fraction.
      EXPECT_EQ(request->DownloadProgress(), 1.0f);
    }
  }
}

// Descriptors of this process open on `path`, or on a file that was there and is deleted.
int OpenDescriptors(const std::filesystem::path& path) {
  int count = 0;
  // Errors are collected rather than thrown. If the directory cannot be opened the loop does not
  // run and the count is 0.
  std::error_code ec;
  for (const auto& fd : std::filesystem::directory_iterator("/proc/self/fd", ec)) {
    // A descriptor can be gone by the time its link is read. The failed read then yields an empty
    // path, which matches nothing.
    std::error_code link;
    const std::string target = std::filesystem::read_symlink(fd.path(), link).string();
    // Linux adds " (deleted)" to the link of an open file whose name was removed or replaced.
    // Counting that form as well reveals an old package still held after an update.
    if (target == path.string() || target == path.string() + " (deleted)") ++count;
  }
  return count;
}

TEST_F(HttpFileAddress, ThePackageStaysOpenForItsEntriesAndIsReopenedWhenItChanges) {
  EXPECT_EQ(OpenDescriptors(apk_), 0);
  for (int round = 0; round < 3; ++round) {
    // The missing entry is part of the round to show that a failed lookup neither closes the
    // shared archive nor leaves a second one open.
    for (const char* entry : {"assets/AssetBundle/start.ab", "assets/HotFix.dll.bytes", "assets/missing"}) {
      auto request = client_.Get(Jar(entry));
      ASSERT_TRUE(Finish(client_, request));
    }
    EXPECT_EQ(OpenDescriptors(apk_), 1) << "one open archive serves every entry";
  }
  // Two entries read side by side share it.
  auto a = client_.Get(Jar("assets/AssetBundle/start.ab"));
  auto b = client_.Get(Jar("assets/HotFix.dll.bytes"));
  ASSERT_TRUE(Finish(client_, a) && Finish(client_, b));
  EXPECT_TRUE(a->Bytes() == std::string(5000, 's'));
  EXPECT_TRUE(b->Bytes() == "code");

  // A new package at the path (an update of the application) is read, not the one kept.
  const auto replacement = dir_.Path() / "new.apk";
  // Written under another name and then renamed, so the path changes from the complete old package
  // to the complete new one, as a different file rather than an edited one.
  test::WriteZip(replacement, {{"assets/HotFix.dll.bytes", "new code"}});
  std::filesystem::rename(replacement, apk_);
  auto fresh = client_.Get(Jar("assets/HotFix.dll.bytes"));
  ASSERT_TRUE(Finish(client_, fresh));
  EXPECT_TRUE(fresh->Bytes() == "new code") << fresh->Error();
  // A count of 2 would mean that the replaced package is still open beside the new one.
  EXPECT_EQ(OpenDescriptors(apk_), 1) << "the old package is closed once no reader needs it";
  {
    HttpClient other;
    auto request = other.Get(Jar("assets/HotFix.dll.bytes"));
    ASSERT_TRUE(Finish(other, request));
    // Open packages are kept per client, so a second client adds its own descriptor.
    EXPECT_EQ(OpenDescriptors(apk_), 2);
  }
  EXPECT_EQ(OpenDescriptors(apk_), 1) << "a client closes what it kept when it goes";
}

TEST_F(HttpFileAddress, StreamsAnEntryToAFile) {
  const auto target = dir_.Path() / "persistent" / "start.ab";
  // The folder is made here because the client does not create missing folders for a save file.
  std::filesystem::create_directories(target.parent_path());
  auto request = client_.Get(Jar("assets/AssetBundle/start.ab"), {.saveTo = target.string()});
  ASSERT_TRUE(Finish(client_, request));
  EXPECT_TRUE(request->Succeeded()) << request->Error();
  EXPECT_EQ(request->Bytes(), "");
  EXPECT_TRUE(test::ReadFile(target) == std::string(5000, 's'));

  const auto failed = dir_.Path() / "persistent" / "missing.ab";
  auto missing = client_.Get(Jar("assets/missing.ab"), {.saveTo = failed.string()});
  ASSERT_TRUE(Finish(client_, missing));
  EXPECT_TRUE(missing->IsConnectionError());
  EXPECT_FALSE(std::filesystem::exists(failed)) << "no file is left behind for a failed read";
}

TEST_F(HttpFileAddress, ABigFileIsReadOverSeveralPollsWithProgress) {
  // 9 MiB is more than one Poll may read, so the request can be observed partway through its body.
  const std::string content(9 * 1024 * 1024, 'B');
  const auto big = dir_.Write("big.ab", content);
  auto request = client_.Get("file://" + big.string());
  client_.Poll();
  ASSERT_FALSE(request->IsDone()) << "one Poll must not read a whole big file";
  // The first Poll must already have read something, and the file's size is known from the start,
  // so progress is measurable at once.
  EXPECT_GT(request->DownloadProgress(), 0.0f);
  EXPECT_LT(request->DownloadProgress(), 1.0f);
  EXPECT_TRUE(client_.Busy());
  ASSERT_TRUE(Finish(client_, request));
  EXPECT_EQ(request->Bytes().size(), content.size());
  EXPECT_FALSE(client_.Busy());
}

TEST_F(HttpFileAddress, HashesTheFileAsItIsRead) {
  const std::string content = test::FileContent(9 * 1024 * 1024, 5);
  const auto big = dir_.Write("big.ab", content);
  const auto saved = dir_.Path() / "saved.ab";
  auto loose = client_.Get("file://" + loose_.string(), {.md5 = true});
  // Hashing is combined with a save file here, while the requests around it keep the body in
  // memory or fail.
  auto entry = client_.Get(Jar("assets/AssetBundle/start.ab"), {.saveTo = saved.string(), .md5 = true});
  auto bigFile = client_.Get(big.string(), {.md5 = true});
  auto missing = client_.Get(Jar("assets/missing.ab"), {.md5 = true});
  for (const auto& request : {loose, entry, bigFile, missing}) ASSERT_TRUE(Finish(client_, request));
  EXPECT_EQ(loose->Md5Text(), test::Md5Text("start bundle bytes"));
  EXPECT_EQ(entry->Md5Text(), test::Md5Text(std::string(5000, 's')));
  EXPECT_EQ(bigFile->Md5Text(), test::Md5Text(content));
  EXPECT_TRUE(missing->IsConnectionError());
  EXPECT_EQ(missing->Md5Text(), "");
}

// Streamed to a save file: a plain file moves inside the kernel, an archive entry through
// the writer; either way the file holds the body exactly, limits hold, and a failure leaves
// no save file.
TEST_F(HttpFileAddress, SavesPlainFilesAndEntriesOfAnySize) {
  const std::string big = test::FileContent(9 * 1024 * 1024 + 3, 6);
  const auto bigFile = dir_.Write("big.ab", big);
  const auto bigApk = dir_.Path() / "big.apk";
  test::WriteZip(bigApk, {{"assets/big.ab", big}});
  const std::string bigEntry = "jar:file://" + bigApk.string() + "!/assets/big.ab";
  struct SaveCase {
    const char* name;
    std::string address;
    HttpOptions options;
    // Also decides which checks run below, so a case that succeeds with an empty body cannot be
    // listed in this table.
    std::string body;  // empty: the request fails
    std::string errorPart;
  };
  const auto limit = static_cast<std::int64_t>(big.size());
  // Named options rather than designated initialisers in the table: GCC 12 at -O3 warns
  // falsely that their strings may be used uninitialised.
  HttpOptions plain, writeBehind, atLimit, pastLimit, hashed;
  writeBehind.writeBehind = true;
  atLimit.maxBodyBytes = limit;
  // One byte less than the file's size. With the limit equal to the size the read must succeed, so
  // the two cases pin the boundary: a body may reach the limit but not pass it.
  pastLimit.maxBodyBytes = limit - 1;
  hashed.md5 = true;
  const std::vector<SaveCase> cases = {
      {"small plain file", loose_.string(), plain, "start bundle bytes", ""},
      {"big plain file", bigFile.string(), writeBehind, big, ""},
      {"big plain file at its limit", bigFile.string(), atLimit, big, ""},
      {"big plain file past its limit", bigFile.string(), pastLimit, "", "exceeds"},
      {"big plain file, hashed", bigFile.string(), hashed, big, ""},
      {"big archive entry", bigEntry, writeBehind, big, ""},
      {"big archive entry past its limit", bigEntry, pastLimit, "", "exceeds"},
  };
  int n = 0;
  for (const SaveCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own file name, so a file left by an earlier case cannot upset the check
    // that a failed request leaves none.
    const auto saved = dir_.Path() / ("saved" + std::to_string(n++) + ".ab");
    HttpOptions options = c.options;
    options.saveTo = saved.string();
    auto request = client_.Get(c.address, options);
    // Small files may finish in a single Poll. Cases expected to fail have an empty body and skip
    // this too, since they may end at once.
    if (c.body.size() > 4 * 1024 * 1024) {
      client_.Poll();
      EXPECT_FALSE(request->IsDone()) << "one Poll must not move a whole big file";
    }
    ASSERT_TRUE(Finish(client_, request, 30));
    // After a failure there is no body or digest to compare, so the case ends with its error text
    // and the absence of the save file.
    if (c.body.empty()) {
      EXPECT_TRUE(request->IsConnectionError());
      EXPECT_NE(request->Error().find(c.errorPart), std::string::npos) << request->Error();
      EXPECT_FALSE(std::filesystem::exists(saved));
      continue;
    }
    ASSERT_TRUE(request->Succeeded()) << request->Error();
    EXPECT_EQ(request->DownloadedBytes(), static_cast<std::int64_t>(c.body.size()));
    EXPECT_EQ(request->Bytes(), "");
    EXPECT_TRUE(test::ReadFile(saved) == c.body);
    if (options.md5) {
      EXPECT_EQ(request->Md5Text(), test::Md5Text(c.body));
    }
  }
}

TEST_F(HttpFileAddress, OversizedFileIsAConnectionError) {
  // The entry unpacks to 5000 bytes, five times the limit given here, and the error quotes the
  // limit rather than the size.
  auto request = client_.Get(Jar("assets/AssetBundle/start.ab"), {.maxBodyBytes = 1000});
  ASSERT_TRUE(Finish(client_, request));
  EXPECT_TRUE(request->IsConnectionError());
  EXPECT_NE(request->Error().find("exceeds 1000 bytes"), std::string::npos) << request->Error();
}

TEST_F(HttpFileAddress, DisposeBeforeTheReadStopsIt) {
  bool completed = false;
  auto request = client_.Get(loose_.string());
  request->OnComplete([&] { completed = true; });
  request->Dispose();
  // Get merely queued the read. This Poll would have carried it out and fired the callback had
  // Dispose not withdrawn it first.
  client_.Poll();
  EXPECT_FALSE(completed);
  EXPECT_FALSE(request->IsDone());
  EXPECT_FALSE(client_.Busy());
}

}  // namespace
}  // namespace hotstart
