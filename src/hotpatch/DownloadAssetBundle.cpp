#include "hotpatch/DownloadAssetBundle.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "foundation/MD5Manager.h"
#include "foundation/PathRules.h"
#include "hotpatch/HotAddress.h"
#include "hotpatch/ServerInfo.h"
#include "platform/Engine.h"
#include "platform/HttpClient.h"
#include "platform/Log.h"

namespace hotstart {
namespace {

// The body must be on disk before it takes the target's name.
bool SyncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fsync(fd) == 0;
  return (::close(fd) == 0) && ok;
}

}  // namespace

DownloadAssetBundle::DownloadAssetBundle(std::string url, std::string path, PatchRef patch)
    : DownloadItem(std::move(url), std::move(path)), m_Patch(std::move(patch)) {
  const std::string& name = m_Patch->Name;
  if (IsPlainSegment(name)) {
    m_SaveFilePath = m_SavePath + "/" + name;
    m_TempFilePath = m_SavePath + "/." + name + ".part";
    if (!IsInsideFolder(m_SavePath, m_SaveFilePath) || !IsInsideFolder(m_SavePath, m_TempFilePath)) {
      m_SaveFilePath.clear();
      m_TempFilePath.clear();
    }
  } else {
    m_SaveFilePath.clear();
  }
}

DownloadAssetBundle::~DownloadAssetBundle() { Destory(); }

Routine DownloadAssetBundle::Download(std::function<void()> callback) {
  m_Verified = false;
  if (m_TempFilePath.empty() || m_Url.empty()) {
    Log::Error("Download Error" + std::string("patch file '") + HotAddress::ForLog(m_Patch->Name) +
               "' has no usable name or address");
    co_return;
  }
  HttpOptions options;
  options.connectTimeoutSeconds = HotPatchManager::kPatchConnectSeconds;
  options.noProgressSeconds = HotPatchManager::kPatchNoProgressSeconds;
  options.saveTo = m_TempFilePath;
  std::shared_ptr<HttpRequest> request = Engine::Current()->Http().Get(m_Url, options);
  m_WebRequest = request;
  m_StartDownload = true;
  co_await request;
  m_StartDownload = false;
  if (request->IsConnectionError()) {
    Log::Error("Download Error" + request->Error());
    RemoveTemp();
    co_return;
  }
  if (!Accept(*request)) co_return;
  if (callback) callback();
}

bool DownloadAssetBundle::Accept(const HttpRequest& request) {
  // An error page or a body with another digest never takes the file's name.
  if (!request.Succeeded()) {
    RemoveTemp();
    return false;
  }
  std::optional<std::string> md5 = MD5Manager::Instance().BuildFileMd5(m_TempFilePath);
  if (!md5 || *md5 != m_Patch->MD5 || !SyncFile(m_TempFilePath)) {
    RemoveTemp();
    return false;
  }
  std::error_code ec;
  std::filesystem::rename(m_TempFilePath, m_SaveFilePath, ec);
  if (ec) {
    Log::Error("HotPatchManager: cannot replace " + m_SaveFilePath + ": " + ec.message());
    RemoveTemp();
    return false;
  }
  m_Verified = true;
  return true;
}

void DownloadAssetBundle::RemoveTemp() const {
  if (m_TempFilePath.empty()) return;
  std::error_code ec;
  std::filesystem::remove(m_TempFilePath, ec);
}

float DownloadAssetBundle::GetProcess() const { return m_WebRequest ? m_WebRequest->DownloadProgress() : 0.0f; }

std::int64_t DownloadAssetBundle::GetCurrentLength() const { return m_WebRequest ? m_WebRequest->DownloadedBytes() : 0; }

void DownloadAssetBundle::Destory() {
  if (m_WebRequest) {
    m_WebRequest->Dispose();
    m_WebRequest.reset();
  }
}

}  // namespace hotstart
