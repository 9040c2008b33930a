// Downloads of the listed patch files, one at a time, with MD5 verification and up to
// DOWNLOADCOUNT further rounds for the files that failed.
#include <algorithm>
#include <filesystem>
#include <system_error>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/Component.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/hotpatch/DownloadAssetBundle.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/ServerInfo.h>

namespace hotstart {

Routine HotPatchManager::StartDownLoadAB(Action callBack, std::optional<std::vector<PatchRef>> allPatch) {
  m_AlreadyDownList.clear();
  StartDownload = true;
  const std::vector<PatchRef> patches = allPatch ? std::move(*allPatch) : m_DownLoadList;
  std::error_code ec;
  std::filesystem::create_directories(m_DownLoadPath, ec);
  if (ec) Log::Error("HotPatchManager: cannot create the download folder " + m_DownLoadPath + ": " + ec.message());
  Log::Info("m_DownLoadPath=" + m_DownLoadPath);

  const std::string tempFolder = TempFolder();
  m_RoundSumSize = 0;
  std::vector<std::shared_ptr<DownloadAssetBundle>> items;
  for (const PatchRef& patch : patches) {
    if (!patch) continue;
    std::string prefix = HotUrl();
    std::optional<std::string> url = HotAddress::Join(prefix, patch->Url);
    if (!url)
      Log::Error("HotPatchManager: the address of patch file '" + HotAddress::ForLog(patch->Name) +
                 "' does not stay on the hot-resource server " + HotAddress::ForLog(prefix) + "; not fetched");
    items.push_back(std::make_shared<DownloadAssetBundle>(url.value_or(""), m_DownLoadPath, patch, tempFolder));
    m_RoundSumSize += patch->Size;
  }

  for (const auto& item : items) {
    m_CurDownload = item;
    if (Component* host = Host()) {
      co_await host->StartRoutine(item->Download());
    } else {
      Log::Error("HotPatchManager: no host component for the download of '" + item->GetPatch()->Name +
                 "'; call Init first");
    }
    m_AlreadyDownList.push_back(item->GetPatch());
    m_DownloadedBytes += item->GetCurrentLength();
    item->Destory();
  }
  SyncRound(items);
  VerifyMD5(items, std::move(callBack));
}

// One sync per round instead of one per file. A crash between a file's rename and this sync
// can at worst leave a file under its name whose data never reached the disk; the next
// version check hashes every listed file again (AddDownLoadList) and fetches such a file
// anew, so nothing wrong is ever used after a check.
void HotPatchManager::SyncRound(const std::vector<std::shared_ptr<DownloadAssetBundle>>& downLoadAssets) {
  const auto replaced = [](const auto& item) { return item->Verified(); };
  if (std::none_of(downLoadAssets.begin(), downLoadAssets.end(), replaced)) return;
  const auto synced = FileTool::SyncFileSystem(m_DownLoadPath);
  if (synced) return;
  Log::Error("HotPatchManager: " + synced.Error());
  for (const auto& item : downLoadAssets) item->Unverify();
}

void HotPatchManager::VerifyMD5(const std::vector<std::shared_ptr<DownloadAssetBundle>>& downLoadAssets,
                                Action callBack) {
  std::vector<PatchRef> failed;
  for (const auto& item : downLoadAssets) {
    if (item->Verified()) continue;
    Log::Info(text::Substitute("此文件{0}MD5校验失败，即将重新下载", item->GetPatch()->Name));
    failed.push_back(item->GetPatch());
  }
  if (failed.empty()) {
    m_DownLoadMD5Dic.clear();
    StartDownload = false;
    if (callBack) callBack();
    m_LoadOver.Raise();
    return;
  }
  Component* host = Host();
  if (m_TryDownCount >= DOWNLOADCOUNT || !host) {
    StartDownload = false;
    std::string names;
    for (const PatchRef& patch : failed) names += patch->Name + ";";
    Log::Error("资源重复下载4次MD5校验都失败，请检查资源" + names);
    m_ItemError.Raise(names);
    return;
  }
  ++m_TryDownCount;
  m_DownLoadMD5Dic.clear();
  for (const PatchRef& patch : failed) m_DownLoadMD5Dic[patch->Name] = patch->MD5;
  host->StartRoutine(StartDownLoadAB(std::move(callBack), std::move(failed)));
}

PatchRef HotPatchManager::FindPatchByGamePath(const std::string& name) const {
  auto it = m_DownLoadDic.find(name);
  return it == m_DownLoadDic.end() ? nullptr : it->second;
}

float HotPatchManager::GetLoadSize() const {
  float size = 0;
  for (const PatchRef& patch : m_AlreadyDownList) size += patch->Size;
  if (m_CurDownload) {
    const PatchRef& patch = m_CurDownload->GetPatch();
    if (patch && std::find(m_AlreadyDownList.begin(), m_AlreadyDownList.end(), patch) == m_AlreadyDownList.end())
      size += m_CurDownload->GetProcess() * patch->Size;
  }
  return size;
}

float HotPatchManager::GetProgress() const { return GetLoadSize() / m_LoadSumSize; }

}  // namespace hotstart
