#pragma once
// GET and HEAD over libcurl's multi interface, plus reads of packed files through file
// addresses ("file://" + path, an absolute path, "jar:file://" + archive + "!/" + entry).
// Driven by the frame loop as an IoSource; Poll never blocks on the network. Main thread only.
//
// Network requests: http and https only (also for redirects, at most 10 followed), peer and
// host verification always on, one kept-alive connection per host reused by later requests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <hotstart/core/IoSource.h>
#include <hotstart/platform/HttpRequest.h>
#include <hotstart/platform/PackedFileReader.h>

namespace hotstart {

class HttpClient final : public IoSource {
 public:
  HttpClient();
  // Requests still in flight are stopped and never complete.
  ~HttpClient() override;
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Starts the request; it completes in a later Poll, also when it fails at once (bad
  // address, missing file). The caller holds the only strong reference: dropping it stops it.
  [[nodiscard]] std::shared_ptr<HttpRequest> Get(std::string url, HttpOptions options = {});
  [[nodiscard]] std::shared_ptr<HttpRequest> Head(std::string url, HttpOptions options = {});

  void Poll() override;
  [[nodiscard]] bool Busy() const override;
  void Wait(double seconds) override;

 private:
  friend class HttpRequest;
  [[nodiscard]] std::shared_ptr<HttpRequest> Start(HttpMethod method, std::string url, HttpOptions options);
  [[nodiscard]] bool StartNetwork(HttpRequest& request);
  [[nodiscard]] bool StartFile(HttpRequest& request);
  // Reads the next piece of a file request; true when it has ended (read whole or failed).
  [[nodiscard]] bool AdvanceFile(HttpRequest& request, std::size_t& budget);
  void CollectNetworkResults(std::vector<std::shared_ptr<HttpRequest>>& finished);
  void CollectFileResults(std::vector<std::shared_ptr<HttpRequest>>& finished);
  // Called by a request that stops or dies before it completed.
  void Forget(HttpRequest& request);
  // Frees the libcurl handle or the file reader of a request.
  void ReleaseTransfer(HttpRequest& request);
  // libcurl's body callback; `request` is the HttpRequest.
  static std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* request);
  // libcurl's progress callback, for the no-progress limit; non-zero stops the transfer.
  static int OnTransferInfo(void* request, std::int64_t, std::int64_t received, std::int64_t, std::int64_t);

  detail::CurlMulti multi_;
  std::vector<HttpRequest*> network_;  // in flight on the multi handle
  std::vector<HttpRequest*> files_;    // file reads in flight
  std::vector<HttpRequest*> failed_;   // failed at start; completed by the next Poll
  std::vector<char> chunk_;            // file read buffer
  PackedArchives archives_;            // package archives kept open for their entries
};

}  // namespace hotstart
