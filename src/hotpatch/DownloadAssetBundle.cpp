#include <hotstart/hotpatch/DownloadAssetBundle.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/PathRules.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include <hotstart/platform/HttpClient.h>

namespace hotstart {

DownloadAssetBundle::DownloadAssetBundle(std::string url, std::string path, PatchRef patch,
                                         const std::string& tempFolder)
    : DownloadItem(std::move(url), std::move(path)), m_Patch(std::move(patch)) {
  const std::string& name = m_Patch->Name;
  // A plain segment (no separator, not "." or "..") names an entry directly inside its folder,
  // so neither path can leave it; names are unique within a patch set, and so are the
  // temporary names of one round.
  if (IsPlainSegment(name)) {
    m_SaveFilePath = m_SavePath + "/" + name;
    if (!tempFolder.empty()) m_TempFilePath = tempFolder + "/" + name + ".part";
  } else {
    m_SaveFilePath.clear();
  }
}

DownloadAssetBundle::~DownloadAssetBundle() { Destory(); }

Routine DownloadAssetBundle::Download(std::function<void()> callback) {
  m_Verified = false;
  if (m_SaveFilePath.empty() || m_Url.empty()) {
    Log::Error("Download Error" + std::string("patch file '") + HotAddress::ForLog(m_Patch->Name) +
               "' has no usable name or address");
    co_return;
  }
  if (m_TempFilePath.empty()) {
    Log::Error("Download Error" + std::string("patch file '") + m_Patch->Name + "': no temporary folder to fetch into");
    co_return;
  }
  HttpOptions options;
  options.connectTimeoutSeconds = HotPatchManager::Config().patchConnectSeconds;
  options.noProgressSeconds = HotPatchManager::Config().patchNoProgressSeconds;
  options.minBytesPerSecond = HotPatchManager::Config().patchMinBytesPerSecond;
  options.maxBodyBytes = HotPatchManager::PatchBodyLimit(m_Patch->Size);
  options.saveTo = m_TempFilePath;
  options.md5 = true;
  options.writeBehind = true;
  options.keepFree = {.bytes = HotPatchManager::Config().diskReserveBytes,
                      .fraction = HotPatchManager::Config().diskReserveFraction};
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
  // An error page or a body with another digest never takes the file's name. What arrived is
  // told, so that the verification line that follows has a cause.
  if (!request.Succeeded()) {
    Log::Warning("HotPatchManager: " + m_Patch->Name + " was answered with HTTP status " +
                 std::to_string(request.ResponseCode()) + " from " + HotAddress::ForLog(request.Url()));
    RemoveTemp();
    return false;
  }
  if (!text::EqualsIgnoringAsciiCase(request.Md5Text(), m_Patch->MD5)) {
    Log::Warning("HotPatchManager: " + m_Patch->Name + " arrived with the MD5 " + request.Md5Text() + " (" +
                 std::to_string(request.DownloadedBytes()) + " bytes), the document lists " + m_Patch->MD5);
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
