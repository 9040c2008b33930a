#pragma once
// One GET or HEAD made by HttpClient: a network request or the read of a packed file through
// a file address. It completes on the main thread inside HttpClient::Poll, never inside the
// call that made it; Dispose, or dropping the last reference, stops it and it never completes.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <hotstart/core/AsyncOperation.h>
#include <hotstart/core/UniqueFd.h>
#include <hotstart/platform/BodyWriter.h>

namespace hotstart {

namespace detail {
// Owners of libcurl handles (CURL* and CURLM* are void in libcurl's headers).
struct CurlEasyFree {
  void operator()(void* easy) const;
};
struct CurlMultiFree {
  void operator()(void* multi) const;
};
using CurlEasy = std::unique_ptr<void, CurlEasyFree>;
using CurlMulti = std::unique_ptr<void, CurlMultiFree>;
}  // namespace detail

class BodyDigest;
class HttpClient;
class PackedFileReader;

// The time limits apply to network requests only; file reads have none.
struct HttpOptions {
  double timeoutSeconds = 0;         // the whole request; 0: no limit
  double connectTimeoutSeconds = 0;  // 0: libcurl's default
  double noProgressSeconds = 0;      // error after this long without a received byte; 0: off
  // With noProgressSeconds: also an error when a whole window of that length, counted from
  // the first body byte on, brings fewer bytes than this rate times its length (a server that
  // drips a byte now and then). 0: off.
  double minBytesPerSecond = 0;
  std::int64_t maxBodyBytes = 0;  // a longer body is a connection error; 0: no limit
  // Streams the body into this file instead of memory (created or truncated). Kept when the
  // request is answered (whatever the status); removed after a connection error or Dispose.
  std::string saveTo;
  // Hashes the body as it arrives, for Md5Text(); past 256 KiB on a worker thread of the
  // request, which has finished when the request completes.
  bool md5 = false;
  // Hands every few MiB of the save file to the disk while it arrives (without waiting), so
  // that a later sync of it has little left to wait for.
  bool writeBehind = false;
  // With saveTo: the free space kept on the save file's file system. A body that would take
  // it below that is cut there: a connection error that names the space.
  SpaceReserve keepFree;
};

enum class HttpMethod { Get, Head };

class HttpRequest final : public AsyncOperation {
  struct Passkey {};

 public:
  // Made by HttpClient only.
  HttpRequest(Passkey, HttpClient* client, HttpMethod method, std::string url, HttpOptions options);
  ~HttpRequest() override;

  [[nodiscard]] HttpMethod Method() const { return method_; }
  // The address as given, with any "user:password@" removed.
  [[nodiscard]] const std::string& Url() const { return safeUrl_; }
  [[nodiscard]] bool IsFileAddress() const { return isFile_; }

  // After completion: true when no answer came (cannot connect, time-out, reset, body cut
  // short or too long, bad or unsupported address, file or archive entry missing, save file
  // not writable). Any HTTP status, 404 and 500 included, is an answer.
  [[nodiscard]] bool IsConnectionError() const { return connectionError_; }
  // The HTTP status of an answer; 0 for a file address and for a connection error.
  [[nodiscard]] long ResponseCode() const { return responseCode_; }
  // Completed, answered, and either a file that was read or a 2xx status.
  [[nodiscard]] bool Succeeded() const;
  // Why the request failed, naming the address (never with its user info); "" otherwise.
  [[nodiscard]] const std::string& Error() const { return error_; }

  // The body received (empty when streamed to a file).
  [[nodiscard]] const std::string& Bytes() const { return body_; }
  // The body as UTF-8 text with a leading byte-order mark removed; a view into Bytes().
  [[nodiscard]] std::string_view Text() const;
  // 0..1 from the announced length (0 while unknown); 1 once answered.
  [[nodiscard]] float DownloadProgress() const;
  [[nodiscard]] float Progress() const override { return DownloadProgress(); }
  // Body bytes received so far (into memory or the save file).
  [[nodiscard]] std::int64_t DownloadedBytes() const { return received_; }
  // With HttpOptions::md5, once Succeeded(): the MD5 text (32 lower-case hexadecimal digits)
  // of exactly the body kept in Bytes() or the save file. "" otherwise.
  [[nodiscard]] const std::string& Md5Text() const { return md5Text_; }

  // Stops a request in flight (it never completes; a partial save file is removed) and frees
  // the body. A second call does nothing.
  void Dispose();

 protected:
  void OnAbort() override;

 private:
  friend class HttpClient;

  // --- used by HttpClient
  [[nodiscard]] bool OpenSaveFile();
  // Appends received body bytes; false (with the error set) when they cannot be taken.
  [[nodiscard]] bool TakeBody(const char* data, std::size_t size);
  // Moves up to `size` body bytes from the file `source` (from its position on) into the
  // save file inside the kernel, no bytes passing through here. The count, 0 at the end of
  // `source`, kCopyFailed after an error (the request has failed), kCopyByReading when the
  // kernel cannot copy between these files (nothing moved; read and TakeBody instead).
  static constexpr std::int64_t kCopyFailed = -1;
  static constexpr std::int64_t kCopyByReading = -2;
  [[nodiscard]] std::int64_t CopyBody(int source, std::size_t size);
  // True while the body may arrive through CopyBody: streamed to a save file, not hashed,
  // nothing written through TakeBody yet.
  [[nodiscard]] bool CopiesInKernel() const { return saveFile_.Valid() && !digest_ && !writer_ && kernelCopy_; }
  // With writeBehind: starts the disk write of what CopyBody moved since the last start.
  void StartWriteBack();
  void Fail(const std::string& error);
  // An answer that counts as success: a file that was read or a 2xx status.
  [[nodiscard]] bool AnsweredWell() const;
  // Ends the transfer: closes the save file, keeping it only when the request was answered,
  // and settles the digest.
  void Finish();
  // Stops any transfer and drops a partial save file; for a request that will never complete.
  void Detach();
  void CloseSaveFile(bool keep);

  HttpClient* client_;
  HttpMethod method_;
  std::string url_;
  std::string safeUrl_;
  HttpOptions options_;

  detail::CurlEasy easy_;  // the libcurl handle while a network transfer runs
  std::unique_ptr<PackedFileReader> reader_;
  bool isFile_ = false;
  UniqueFd saveFile_;                   // the save file while it is written
  std::unique_ptr<BodyWriter> writer_;  // writes what TakeBody takes into the save file
  std::int64_t writtenBack_ = 0;        // bytes CopyBody moved and handed to the disk so far
  bool kernelCopy_ = true;              // false once the kernel refused to copy into the save file
  std::unique_ptr<BodyDigest> digest_;
  std::string md5Text_;
  char curlError_[256] = {};

  std::string body_;
  std::int64_t received_ = 0;
  std::int64_t expected_ = -1;  // announced body length, -1 while unknown
  std::int64_t lastReceived_ = 0;
  std::chrono::steady_clock::time_point lastByteAt_;
  std::int64_t windowStartBytes_ = -1;  // the minimum-rate window: bytes and time at its start
  std::chrono::steady_clock::time_point windowStartAt_;
  long responseCode_ = 0;
  bool connectionError_ = false;
  bool oversized_ = false;
  std::string error_;
};

// `url` with the user info of every address inside it ("scheme://user:pass@host") removed.
[[nodiscard]] std::string WithoutUserInfo(std::string_view url);

}  // namespace hotstart
