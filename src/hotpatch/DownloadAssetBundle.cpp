#include <hotstart/hotpatch/DownloadAssetBundle.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <hotstart/foundation/PathRules.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include <hotstart/platform/Engine.h>
#include <hotstart/platform/HttpClient.h>
#include <hotstart/platform/Log.h>

namespace hotstart {

DownloadAssetBundle::DownloadAssetBundle(std::string url, std::string path, PatchRef patch)
    : DownloadItem(std::move(url), std::move(path)), m_Patch(std::move(patch)) {
  const std::string& name = m_Patch->Name;
  // A plain segment (no separator, not "." or "..") and ".<it>.part" name entries directly
  // inside the save folder, so neither path can leave it.
  if (IsPlainSegment(name)) {
    m_SaveFilePath = m_SavePath + "/" + name;
    m_TempFilePath = m_SavePath + "/." + name + ".part";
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
  options.connectTimeoutSeconds = HotPatchManager::patchConnectSeconds;
  options.noProgressSeconds = HotPatchManager::patchNoProgressSeconds;
  options.saveTo = m_TempFilePath;
  options.md5 = true;
  options.writeBehind = true;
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
  if (request.Md5Text() != m_Patch->MD5) {
    RemoveTemp();
    return false;
  }
  if (::rename(m_TempFilePath.c_str(), m_SaveFilePath.c_str()) != 0) {
    Log::Error("HotPatchManager: cannot replace " + m_SaveFilePath + ": " + std::strerror(errno));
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

std::int64_t DownloadAssetBundle::GetCurrentLength() const {
  return m_WebRequest ? m_WebRequest->DownloadedBytes() : 0;
}

void DownloadAssetBundle::Destory() {
  if (m_WebRequest) {
    m_WebRequest->Dispose();
    m_WebRequest.reset();
  }
}

}  // namespace hotstart
