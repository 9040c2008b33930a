// The version check: fetch and read the server document, match the local game version,
// index the current patch set, replace the local copy and list what must be downloaded.
#include <exception>
#include <filesystem>
#include <set>
#include <span>
#include <system_error>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/foundation/PathRules.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include <hotstart/platform/HttpClient.h>
#include <hotstart/platform/WorkerPool.h>

namespace hotstart {
namespace {

// Why the current patch set of `version` cannot be used; "" when every entry is sound.
std::string CheckCurrentPatchSet(const VersionInfo& version) {
  if (version.Patches.empty()) return {};
  std::set<std::string> names;
  const std::vector<Patch>& files = version.Patches.back().Files;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const Patch& file = files[i];
    std::string where =
        "file " + std::to_string(i + 1) + " of game version '" + HotAddress::ForLog(version.Version) + "'";
    if (IsPlainSegment(file.Name)) where += " ('" + file.Name + "')";
    if (std::string fault = PatchFault(file); !fault.empty()) return where + " " + fault;
    if (!names.insert(file.Name).second) return where + " repeats its Name";
  }
  return {};
}

}  // namespace

void HotPatchManager::CheckVersion(HotCallBack hotCallBack) {
  Component* host = Host();
  if (!host) {
    if (hotCallBack) hotCallBack(false);
    return;
  }
  m_TryDownCount = 0;
  m_DownloadedBytes = 0;
  m_HotFixDic.clear();
  ReadVersion();
  host->StartRoutine(ReadXml([this, hotCallBack = std::move(hotCallBack)] {
    // Runs within ReadXml, so on the live host; it goes on at once up to the hashing.
    if (Component* now = Host()) now->StartRoutine(CompleteCheck(hotCallBack));
  }));
}

Routine HotPatchManager::ReadXml(Action callBack) {
  std::string xmlUrl = HotUrl() + "ServerInfo.xml";
  Log::Info("xmlUrl=" + HotAddress::ForLog(xmlUrl));
  HttpOptions options;
  options.timeoutSeconds = Config().documentTimeoutSeconds;
  options.maxBodyBytes = kMaxServerInfoBytes;
  options.keepFree = {.bytes = Config().diskReserveBytes, .fraction = Config().diskReserveFraction};
  // The body streams into a temporary file that becomes ServerInfo.xml whole once answered,
  // so the document is never held in memory besides its reading.
  if (const std::string temp = TempFolder(); !temp.empty()) options.saveTo = temp + "/ServerInfo.xml.part";
  m_ServerInfoReadError.clear();
  std::shared_ptr<HttpRequest> request = Engine::Current()->Http().Get(xmlUrl, options);
  co_await request;
  if (request->IsConnectionError()) {
    Log::Info("Download Error" + request->Error());
    m_ServerInfoReadError = "the fetch failed: " + request->Error();
  } else {
    ReadServerBody(*request, options.saveTo);
  }
  request->Dispose();
  if (callBack) callBack();
}

void HotPatchManager::ReadServerBody(const HttpRequest& request, const std::string& savedTo) {
  try {
    const std::string& body = request.Bytes();
    const auto saved = savedTo.empty() ? FileTool::ReplaceFile(
                                             m_ServerXmlPath,
                                             std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()))
                                       : FileTool::CommitFile(savedTo, m_ServerXmlPath);
    std::error_code ec;
    if (!saved || !std::filesystem::exists(m_ServerXmlPath, ec)) {
      if (!saved) Log::Error("HotPatchManager: " + saved.Error());
      Log::Error("热更配置读取错误！");
      m_ServerInfoReadError =
          "it could not be saved: " + (saved ? "no " + m_ServerXmlPath + " afterwards" : saved.Error());
      return;
    }
    // Every outcome below replaces m_ServerInfo: its memory may go before the new one is read.
    m_ServerInfo.reset();
    BinarySerializeOpt::XmlBudget budget{.maxFactor = kMaxServerInfoMemoryFactor};
    Result<ServerInfo> info = BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(m_ServerXmlPath, budget);
    if (!info) {
      if (budget.overBudget) Log::Error("HotPatchManager: the server document " + info.Error());
      const long status = request.ResponseCode();
      m_ServerInfoReadError = budget.overBudget ? "it is too costly to read: " + info.Error()
                              : status != 0 && (status < 200 || status > 299)
                                  ? "the server answered HTTP " + std::to_string(status)
                                  : "it is no server document: " + info.Error();
      return;
    }
    m_ServerInfo = std::make_shared<const ServerInfo>(std::move(info).Value());
    m_ServerInfoBytes = budget.recordBytes;
    Log::Info("Download ServerInfo.xml success");
  } catch (const std::exception& e) {
    m_ServerInfo.reset();
    Log::Error("热更配置读取错误 00！");
    m_ServerInfoReadError = "reading it failed: " + std::string(e.what());
    Log::Debug("HotPatchManager: reading the server document failed: " + std::string(e.what()));
  }
}

Routine HotPatchManager::CompleteCheck(HotCallBack hotCallBack) {
  if (m_ServerInfo) {
    for (std::size_t i = 0; i < m_ServerInfo->GameVersion.size(); ++i) {
      const VersionInfo& version = m_ServerInfo->GameVersion[i];
      if (!m_CurVersion || version.Version != *m_CurVersion) continue;
      if (std::string fault = CheckCurrentPatchSet(version); !fault.empty()) {
        Log::Error("HotPatchManager: the server document cannot be used: " + fault);
        m_ServerInfoReadError = "the game cannot use it: " + fault;
        m_ServerInfo.reset();
      } else {
        m_GameVersion = VersionInfoRef(m_ServerInfo, &version);
      }
      break;
    }
  }
  if (!m_ServerInfo) {
    m_ServerInfoError.Raise();
    if (hotCallBack) hotCallBack(false);
    co_return;
  }
  Log::Info("m_GameVersion=" + (m_GameVersion ? m_GameVersion->Version : std::string("0")));
  GetHotAB();
  bool replace = CheckLocalAndServerPatch();
  co_await Host()->StartRoutine(ComputeDownload());  // the host runs this routine, so it is alive
  std::error_code ec;
  if (replace && std::filesystem::exists(m_ServerXmlPath, ec)) ReplaceLocalInfo();
  m_LoadFileCount = static_cast<int>(m_DownLoadList.size());
  m_LoadSumSize = 0;
  for (const PatchRef& patch : m_DownLoadList) m_LoadSumSize += patch->Size;
  if (hotCallBack) hotCallBack(!m_DownLoadList.empty());
}

void HotPatchManager::ReplaceLocalInfo() {
  // One rename replaces the local copy whole: a reader sees the old or the new document.
  std::error_code ec;
  std::filesystem::rename(m_ServerXmlPath, m_LocalXmlPath, ec);
  if (ec)
    Log::Error("HotPatchManager: cannot make " + m_ServerXmlPath + " the local copy " + m_LocalXmlPath + ": " +
               ec.message());
}

void HotPatchManager::GetHotAB() {
  if (!m_GameVersion || m_GameVersion->Patches.empty()) return;
  const Patches& current = m_GameVersion->Patches.back();
  for (const Patch& file : current.Files) m_HotFixDic.emplace(file.Name, PatchRef(m_GameVersion, &file));
}

bool HotPatchManager::CheckLocalAndServerPatch() {
  std::error_code ec;
  if (!std::filesystem::exists(m_LocalXmlPath, ec)) return true;
  // The server document is held while its local copy is read: it counts against the copy's budget.
  m_LocalInfo.reset();
  BinarySerializeOpt::XmlBudget budget{.maxFactor = kMaxServerInfoMemoryFactor,
                                       .heldBytes = m_ServerInfo ? m_ServerInfoBytes : 0};
  Result<ServerInfo> local = BinarySerializeOpt::XmlDeserializeWithin<ServerInfo>(m_LocalXmlPath, budget);
  if (!local) {
    if (budget.overBudget) Log::Error("HotPatchManager: the local copy " + local.Error());
    Log::Info("Download m_LocalInfo.xml error");
    return true;
  }
  m_LocalInfo = std::make_shared<const ServerInfo>(std::move(local).Value());
  Log::Info("Download m_LocalInfo.xml success");
  for (const VersionInfo& version : m_LocalInfo->GameVersion) {
    if (!m_CurVersion || version.Version != *m_CurVersion) continue;
    Log::Info("localGameVesion=" + version.Version);
    if (version.Patches.empty()) return true;
    if (!m_GameVersion || m_GameVersion->Patches.empty()) return false;
    return version.Patches.back().Version != m_GameVersion->Patches.back().Version;
  }
  Log::Info("localGameVesion=0");
  return true;
}

Routine HotPatchManager::ComputeDownload() {
  m_DownLoadList.clear();
  m_DownLoadDic.clear();
  m_DownLoadMD5Dic.clear();
  std::vector<PatchRef> listed;
  if (m_GameVersion && !m_GameVersion->Patches.empty()) {
    m_CurrentPatches = PatchesRef(m_GameVersion, &m_GameVersion->Patches.back());
    Engine* engine = Engine::Current();
    RuntimePlatform platform = engine ? engine->App().platform : RuntimePlatform::Other;
    for (const Patch& file : m_CurrentPatches->Files)
      if (ListedOn(platform, file.Platform)) listed.emplace_back(m_CurrentPatches, &file);
  }
  // The downloaded copies are hashed on the workers while the frames go on; the list and
  // the log lines follow the document's order.
  std::vector<std::string> copies;
  copies.reserve(listed.size());
  for (const PatchRef& patch : listed) copies.push_back(m_DownLoadPath + "/" + patch->Name);
  auto digests = MD5Manager::Instance().BuildFileMd5s(std::move(copies));
  co_await digests->Work();
  const std::vector<std::optional<std::string>> md5s = digests->Take();
  for (std::size_t i = 0; i < listed.size(); ++i) AddDownLoadList(listed[i], md5s[i]);
  Log::Info("m_DownLoadList count=" + std::to_string(m_DownLoadList.size()));
}

void HotPatchManager::AddDownLoadList(const PatchRef& patch, const std::optional<std::string>& md5) {
  // The document's digest may be written in either letter case.
  if (md5 && text::EqualsIgnoringAsciiCase(*md5, patch->MD5)) return;
  m_DownLoadList.push_back(patch);
  m_DownLoadDic[patch->Name] = patch;
  m_DownLoadMD5Dic[patch->Name] = patch->MD5;
}

}  // namespace hotstart
