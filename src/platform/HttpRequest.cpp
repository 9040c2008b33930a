#include <hotstart/platform/HttpRequest.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <hotstart/platform/BodyDigest.h>
#include <hotstart/platform/BodyWriter.h>
#include <hotstart/platform/HttpClient.h>
#include <hotstart/platform/PackedFileReader.h>

namespace hotstart {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// End of the authority part that starts at `from`: the first "/", "?", "#", blank or quote.
std::size_t AuthorityEnd(std::string_view text, std::size_t from) {
  const auto end = text.find_first_of("/?#\"' \t\r\n", from);
  return end == std::string_view::npos ? text.size() : end;
}

}  // namespace

std::string WithoutUserInfo(std::string_view url) {
  std::string out;
  std::size_t copied = 0;
  for (auto scheme = url.find("://"); scheme != std::string_view::npos; scheme = url.find("://", scheme + 3)) {
    const std::size_t start = scheme + 3;
    const std::size_t end = AuthorityEnd(url, start);
    const auto at = url.substr(start, end - start).rfind('@');
    if (at == std::string_view::npos) continue;
    out.append(url.substr(copied, start - copied));
    copied = start + at + 1;
  }
  out.append(url.substr(copied));
  return out;
}

HttpRequest::HttpRequest(Passkey, HttpClient* client, HttpMethod method, std::string url, HttpOptions options)
    : client_(client),
      method_(method),
      url_(std::move(url)),
      safeUrl_(WithoutUserInfo(url_)),
      options_(std::move(options)) {
  if (options_.md5) digest_ = std::make_unique<BodyDigest>();
}

HttpRequest::~HttpRequest() { Detach(); }

bool HttpRequest::Succeeded() const { return IsDone() && AnsweredWell(); }

bool HttpRequest::AnsweredWell() const {
  return !connectionError_ && (isFile_ || (responseCode_ >= 200 && responseCode_ < 300));
}

std::string_view HttpRequest::Text() const {
  std::string_view text = body_;
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  return text;
}

float HttpRequest::DownloadProgress() const {
  if (IsDone() && !connectionError_) return 1.0f;
  if (expected_ <= 0) return 0.0f;
  return std::min(1.0f, static_cast<float>(static_cast<double>(received_) / static_cast<double>(expected_)));
}

void HttpRequest::Dispose() {
  Abort();
  std::string().swap(body_);
}

void HttpRequest::OnAbort() { Detach(); }

bool HttpRequest::OpenSaveFile() {
  saveFile_.Reset(::open(options_.saveTo.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
  if (!saveFile_) Fail("cannot write '" + options_.saveTo + "' for " + safeUrl_ + ": " + std::strerror(errno));
  return saveFile_.Valid();
}

bool HttpRequest::TakeBody(const char* data, std::size_t size) {
  const auto count = static_cast<std::int64_t>(size);
  if (options_.maxBodyBytes > 0 && received_ + count > options_.maxBodyBytes) {
    Fail("body of " + safeUrl_ + " exceeds " + std::to_string(options_.maxBodyBytes) + " bytes");
    return false;
  }
  if (saveFile_) {
    if (!writer_)
      writer_ = std::make_unique<BodyWriter>(saveFile_.Get(), options_.writeBehind, received_, options_.keepFree);
    if (!writer_->Add(data, size)) {
      Fail("cannot write '" + options_.saveTo + "' for " + safeUrl_ + ": " + writer_->ErrorText());
      return false;
    }
  } else {
    body_.append(data, size);
  }
  received_ += count;
  if (digest_) digest_->Add(data, size);
  return true;
}

std::int64_t HttpRequest::CopyBody(int source, std::size_t size) {
  if (options_.maxBodyBytes > 0)  // one byte past the limit tells a body that is too long
    size = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size), options_.maxBodyBytes - received_ + 1));
  std::int64_t allowance = 0;
  if (std::string fault = ReserveFault(saveFile_.Get(), size, options_.keepFree, allowance); !fault.empty()) {
    Fail("cannot copy " + safeUrl_ + " to '" + options_.saveTo + "': " + fault);
    return kCopyFailed;
  }
  ssize_t copied = 0;
  do {
    copied = ::copy_file_range(source, nullptr, saveFile_.Get(), nullptr, size, 0);
  } while (copied < 0 && errno == EINTR);
  if (copied < 0) {
    if (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
      kernelCopy_ = false;
      return kCopyByReading;
    }
    Fail("cannot copy " + safeUrl_ + " to '" + options_.saveTo + "': " + std::strerror(errno));
    return kCopyFailed;
  }
  const auto count = static_cast<std::int64_t>(copied);
  if (options_.maxBodyBytes > 0 && received_ + count > options_.maxBodyBytes) {
    Fail("body of " + safeUrl_ + " exceeds " + std::to_string(options_.maxBodyBytes) + " bytes");
    return kCopyFailed;
  }
  received_ += count;
  if (options_.writeBehind && received_ - writtenBack_ >= BodyWriter::kWriteBehindBytes) StartWriteBack();
  return count;
}

void HttpRequest::StartWriteBack() {
  // A hint only: whatever fails here fails again in the later sync, which reports it.
  (void)::sync_file_range(saveFile_.Get(), writtenBack_, received_ - writtenBack_, SYNC_FILE_RANGE_WRITE);
  writtenBack_ = received_;
}

void HttpRequest::Fail(const std::string& error) {
  if (connectionError_) return;  // the first cause is the one worth telling
  connectionError_ = true;
  responseCode_ = 0;
  error_ = WithoutUserInfo(error);
  std::string().swap(body_);
  digest_.reset();
}

void HttpRequest::Finish() {
  client_ = nullptr;
  CloseSaveFile(!connectionError_);
  if (digest_ && AnsweredWell()) md5Text_ = digest_->Finish();
  digest_.reset();
}

void HttpRequest::Detach() {
  if (client_) {
    client_->Forget(*this);
    client_ = nullptr;
  }
  CloseSaveFile(false);
  digest_.reset();
}

void HttpRequest::CloseSaveFile(bool keep) {
  if (!saveFile_) return;
  if (writer_) {
    // Kept: every byte must be written first. Dropped: what is not written yet goes.
    if (keep && !writer_->Finish()) {
      Fail("cannot write '" + options_.saveTo + "' for " + safeUrl_ + ": " + writer_->ErrorText());
      keep = false;
    }
    writer_.reset();
  }
  const bool flushed = saveFile_.Close();
  if (keep && !flushed) {
    Fail("cannot write '" + options_.saveTo + "' for " + safeUrl_ + ": " + std::strerror(errno));
    keep = false;
  }
  if (!keep) std::remove(options_.saveTo.c_str());
}

}  // namespace hotstart
