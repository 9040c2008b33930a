#include <hotstart/platform/HttpClient.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <type_traits>

#include <curl/curl.h>

#include <hotstart/core/Log.h>
#include <hotstart/platform/BodyDigest.h>
#include <hotstart/platform/PackedFileReader.h>

namespace hotstart {
namespace {

// OnTransferInfo is declared without libcurl's header; its parameters must be curl_off_t.
static_assert(std::is_same_v<curl_off_t, std::int64_t>);

constexpr std::size_t kFileChunk = 64 * 1024;
// File bytes read per Poll, over all file requests, so that a big packed file does not hold
// up a frame; the rest follows in later polls.
constexpr std::size_t kFileBudgetPerPoll = 4 * 1024 * 1024;
constexpr long kMaxRedirects = 10;
constexpr long kSaveBufferBytes = 512 * 1024;

void InitCurlOnce() {
  static const bool initialised = [] { return curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; }();
  if (!initialised) Log::Error("libcurl could not be initialised");
}

std::string FormatSeconds(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", seconds);
  return text;
}

long Milliseconds(double seconds) { return seconds > 0 ? static_cast<long>(std::ceil(seconds * 1000)) : 0; }

std::string_view MethodName(HttpMethod method) { return method == HttpMethod::Head ? "HEAD" : "GET"; }

void Remove(std::vector<HttpRequest*>& list, const HttpRequest* request) { std::erase(list, request); }

std::shared_ptr<HttpRequest> SharedOf(HttpRequest& request) {
  return std::static_pointer_cast<HttpRequest>(request.shared_from_this());
}

}  // namespace

void detail::CurlEasyFree::operator()(void* easy) const { curl_easy_cleanup(easy); }
void detail::CurlMultiFree::operator()(void* multi) const { curl_multi_cleanup(multi); }

HttpClient::HttpClient() {
  InitCurlOnce();
  multi_.reset(curl_multi_init());
  // One connection per host, kept alive: sequential requests to a host reuse it, parallel
  // ones queue for it.
  curl_multi_setopt(multi_.get(), CURLMOPT_MAX_HOST_CONNECTIONS, 1L);
}

HttpClient::~HttpClient() {
  for (auto* list : {&network_, &files_, &failed_}) {
    for (HttpRequest* request : *list) {
      ReleaseTransfer(*request);
      request->client_ = nullptr;
      request->CloseSaveFile(false);
      request->digest_.reset();
    }
    list->clear();
  }
}

std::shared_ptr<HttpRequest> HttpClient::Get(std::string url, HttpOptions options) {
  return Start(HttpMethod::Get, std::move(url), std::move(options));
}

std::shared_ptr<HttpRequest> HttpClient::Head(std::string url, HttpOptions options) {
  return Start(HttpMethod::Head, std::move(url), std::move(options));
}

std::shared_ptr<HttpRequest> HttpClient::Start(HttpMethod method, std::string url, HttpOptions options) {
  auto request =
      std::make_shared<HttpRequest>(HttpRequest::Passkey{}, this, method, std::move(url), std::move(options));
  const bool started = PackedFileReader::IsFileAddress(request->url_) ? StartFile(*request) : StartNetwork(*request);
  if (!started) failed_.push_back(request.get());
  return request;
}

bool HttpClient::StartFile(HttpRequest& request) {
  request.isFile_ = true;
  request.reader_ = std::make_unique<PackedFileReader>(request.url_, &archives_);
  if (!request.options_.saveTo.empty() && !request.OpenSaveFile()) return false;
  files_.push_back(&request);
  return true;
}

bool HttpClient::StartNetwork(HttpRequest& request) {
  const std::string method(MethodName(request.method_));
  if (request.url_.find("://") == std::string::npos) {
    request.Fail("cannot " + method + " '" + request.safeUrl_ +
                 "': neither an address with a scheme nor an absolute path");
    return false;
  }
  request.easy_.reset(curl_easy_init());
  CURL* easy = request.easy_.get();
  if (!easy) {
    request.Fail("cannot " + method + " " + request.safeUrl_ + ": libcurl cannot make a transfer");
    return false;
  }
  const HttpOptions& options = request.options_;
  curl_easy_setopt(easy, CURLOPT_URL, request.url_.c_str());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &request);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request.curlError_);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  if (request.method_ == HttpMethod::Head) curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Milliseconds(options.timeoutSeconds));
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Milliseconds(options.connectTimeoutSeconds));
  if (options.noProgressSeconds > 0) {
    // libcurl calls this at least about once a second, also while nothing arrives.
    request.lastByteAt_ = std::chrono::steady_clock::now();
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnTransferInfo);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &request);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  }
  if (options.maxBodyBytes > 0)
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &HttpClient::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
  // A body streamed to a file arrives in larger pieces: a sixteenth of the calls, each of
  // them a poll, a receive, a write and a digest hand-over.
  if (!options.saveTo.empty()) curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kSaveBufferBytes);
  if (!options.saveTo.empty() && !request.OpenSaveFile()) {
    ReleaseTransfer(request);
    return false;
  }
  if (const CURLMcode added = curl_multi_add_handle(multi_.get(), easy); added != CURLM_OK) {
    request.Fail("cannot " + method + " " + request.safeUrl_ + ": " + curl_multi_strerror(added));
    ReleaseTransfer(request);
    return false;
  }
  network_.push_back(&request);
  return true;
}

std::size_t HttpClient::OnBody(char* data, std::size_t size, std::size_t count, void* user) {
  auto& request = *static_cast<HttpRequest*>(user);
  if (request.expected_ < 0) {
    curl_off_t length = -1;
    if (curl_easy_getinfo(request.easy_.get(), CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK)
      request.expected_ = length;
  }
  // Returning less than given makes libcurl end the transfer with a write error.
  return request.TakeBody(data, size * count) ? size * count : 0;
}

int HttpClient::OnTransferInfo(void* user, std::int64_t, std::int64_t received, std::int64_t, std::int64_t) {
  auto& request = *static_cast<HttpRequest*>(user);
  const auto now = std::chrono::steady_clock::now();
  const double window = request.options_.noProgressSeconds;
  const double minRate = request.options_.minBytesPerSecond;
  if (minRate > 0 && received > 0 && request.windowStartBytes_ < 0) {
    // The windows start with the first byte; until then the no-progress limit holds alone.
    request.windowStartAt_ = now;
    request.windowStartBytes_ = received;
  } else if (minRate > 0 && request.windowStartBytes_ >= 0) {
    const double span = std::chrono::duration<double>(now - request.windowStartAt_).count();
    if (span >= window) {
      const auto arrived = received - request.windowStartBytes_;
      if (static_cast<double>(arrived) < minRate * span) {
        char rate[64];
        std::snprintf(rate, sizeof rate, "%.0f bytes in %.1f s, less than %g bytes/s", static_cast<double>(arrived),
                      span, minRate);
        request.Fail("cannot " + std::string(MethodName(request.method_)) + " " + request.safeUrl_ + ": " + rate);
        return 1;
      }
      request.windowStartAt_ = now;
      request.windowStartBytes_ = received;
    }
  }
  if (received != request.lastReceived_) {
    request.lastReceived_ = received;
    request.lastByteAt_ = now;
    return 0;
  }
  const double idle = std::chrono::duration<double>(now - request.lastByteAt_).count();
  if (idle < window) return 0;
  request.Fail("cannot " + std::string(MethodName(request.method_)) + " " + request.safeUrl_ +
               ": nothing received for " + FormatSeconds(window));
  return 1;  // makes libcurl end the transfer
}

void HttpClient::Poll() {
  std::vector<std::shared_ptr<HttpRequest>> finished;
  for (HttpRequest* request : failed_) finished.push_back(SharedOf(*request));
  failed_.clear();
  if (!network_.empty()) {
    int running = 0;
    curl_multi_perform(multi_.get(), &running);
    CollectNetworkResults(finished);
  }
  CollectFileResults(finished);
  for (auto& request : finished) request->Finish();
  // Completion callbacks may start or stop requests; every list is settled by now.
  for (auto& request : finished) request->Complete();
}

void HttpClient::CollectNetworkResults(std::vector<std::shared_ptr<HttpRequest>>& finished) {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_.get(), &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    HttpRequest* request = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
    const CURLcode result = message->data.result;
    if (result == CURLE_OK) {
      curl_easy_getinfo(request->easy_.get(), CURLINFO_RESPONSE_CODE, &request->responseCode_);
    } else if (result == CURLE_FILESIZE_EXCEEDED) {
      // An announced length over the limit; a body growing past it failed in OnBody already.
      request->Fail("body of " + request->safeUrl_ + " exceeds " + std::to_string(request->options_.maxBodyBytes) +
                    " bytes");
    } else {
      const std::string detail = request->curlError_[0] ? request->curlError_ : curl_easy_strerror(result);
      request->Fail("cannot " + std::string(MethodName(request->method_)) + " " + request->safeUrl_ + ": " + detail);
    }
    ReleaseTransfer(*request);
    Remove(network_, request);
    finished.push_back(SharedOf(*request));
  }
}

void HttpClient::CollectFileResults(std::vector<std::shared_ptr<HttpRequest>>& finished) {
  std::size_t budget = kFileBudgetPerPoll;
  for (HttpRequest* request : std::vector(files_)) {
    if (budget == 0) break;
    if (!AdvanceFile(*request, budget)) continue;
    ReleaseTransfer(*request);
    Remove(files_, request);
    finished.push_back(SharedOf(*request));
  }
}

bool HttpClient::AdvanceFile(HttpRequest& request, std::size_t& budget) {
  PackedFileReader& reader = *request.reader_;
  if (!reader.Open()) {
    request.Fail(reader.Error());
    return true;
  }
  request.expected_ = reader.Size();
  // A plain file streamed to a save file moves from file to file inside the kernel.
  if (request.CopiesInKernel() && reader.PlainDescriptor() >= 0) {
    while (budget > 0) {
      const std::int64_t count = request.CopyBody(reader.PlainDescriptor(), budget);
      if (count == HttpRequest::kCopyByReading) break;
      if (count == HttpRequest::kCopyFailed || count == 0) return true;
      budget -= static_cast<std::size_t>(count);
    }
    if (budget == 0) return false;
  }
  if (!request.saveFile_ && request.expected_ > 0 && request.body_.empty() &&
      (request.options_.maxBodyBytes == 0 || request.expected_ <= request.options_.maxBodyBytes))
    request.body_.reserve(static_cast<std::size_t>(request.expected_));  // one allocation, no regrowth
  if (chunk_.size() < kFileChunk) chunk_.resize(kFileChunk);
  while (budget > 0) {
    const std::int64_t count = reader.Read(chunk_.data(), std::min(budget, chunk_.size()));
    if (count < 0) {
      request.Fail(reader.Error());
      return true;
    }
    if (count == 0) return true;
    if (!request.TakeBody(chunk_.data(), static_cast<std::size_t>(count))) return true;
    budget -= static_cast<std::size_t>(count);
  }
  return false;
}

bool HttpClient::Busy() const { return !network_.empty() || !files_.empty() || !failed_.empty(); }

void HttpClient::Wait(double seconds) {
  // File reads and early failures need no waiting: the next Poll handles them.
  if (network_.empty() || !files_.empty() || !failed_.empty()) return;
  const int timeout = static_cast<int>(std::clamp(seconds * 1000.0, 0.0, 3600.0 * 1000.0));
  curl_multi_poll(multi_.get(), nullptr, 0, timeout, nullptr);
}

void HttpClient::Forget(HttpRequest& request) {
  ReleaseTransfer(request);
  Remove(network_, &request);
  Remove(files_, &request);
  Remove(failed_, &request);
}

void HttpClient::ReleaseTransfer(HttpRequest& request) {
  if (request.easy_) {
    curl_multi_remove_handle(multi_.get(), request.easy_.get());
    request.easy_.reset();
  }
  request.reader_.reset();
}

}  // namespace hotstart
