// The packed MD5 list and the first-run copy of the packed bundles to the copy folder.
#include <exception>
#include <filesystem>
#include <set>
#include <span>
#include <system_error>

#include <hotstart/core/Log.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/foundation/PathRules.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/platform/HttpClient.h>
#include <hotstart/platform/WorkerPool.h>

namespace hotstart {
namespace {

std::span<const std::uint8_t> AsBytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

}  // namespace

void HotPatchManager::Init(Component* mono) {
  if (!HoldFolder()) {
    m_Mono = Handle<Component>();  // another run's folder: nothing may be written in it
    return;
  }
  m_Mono = mono;
  RemoveLeftovers();
  ReadMD5();
}

void HotPatchManager::ReadMD5() {
  m_PackedMd5.clear();
  m_PackedOrder.clear();
  m_PackedListError.clear();
  Engine* engine = Engine::Current();
  std::optional<std::string> bytes = engine ? engine->Resources().LoadBytes("ABMD5") : std::nullopt;
  if (!bytes) {
    m_PackedListError = "there is no packed MD5 list \"ABMD5\"";
    Log::Error("未读取到本地MD5");
    return;
  }
  Result<ABMD5> list = ReadABMD5(AsBytes(*bytes));
  if (!list) {
    m_PackedListError = "the packed MD5 list \"ABMD5\" cannot be read: " + list.Error();
    Log::Error("HotPatchManager: " + m_PackedListError);
    return;
  }
  for (ABMD5Base& record : list->ABMD5List) {
    if (!IsPlainSegment(record.Name)) {
      Log::Error("HotPatchManager: packed MD5 list entry '" + HotAddress::ForLog(record.Name) +
                 "' is no plain file name; skipped");
      continue;
    }
    if (m_PackedMd5.contains(record.Name)) {
      Log::Info("Error:ReadMD5 in ABMD5List has same key=" + record.Name);
      continue;
    }
    auto kept = std::make_shared<const ABMD5Base>(std::move(record));
    m_PackedMd5.emplace(kept->Name, kept);
    m_PackedOrder.push_back(kept);
  }
}

bool HotPatchManager::ComputeUnPackFile() {
  if (!m_FolderError.empty()) return false;  // another run's folder: not even a folder is made
  const auto records = m_PackedOrder;
  auto digests = StartCopyDigests();
  digests->Work()->WaitAll();
  return ListCopies(records, *digests);
}

Routine HotPatchManager::ComputeUnPackFile(HotCallBack callBack) {
  if (!m_FolderError.empty()) {  // another run's folder: not even a folder is made
    if (callBack) callBack(false);
    co_return;
  }
  const auto records = m_PackedOrder;
  auto digests = StartCopyDigests();
  co_await digests->Work();
  const bool any = ListCopies(records, *digests);
  if (callBack) callBack(any);
}

std::shared_ptr<MD5Manager::Batch> HotPatchManager::StartCopyDigests() {
  std::error_code ec;
  std::filesystem::create_directories(m_UnPackPath, ec);
  if (ec) Log::Error("HotPatchManager: cannot create the copy folder " + m_UnPackPath + ": " + ec.message());
  m_UnPackedList.clear();
  std::vector<std::string> copies;
  copies.reserve(m_PackedOrder.size());
  for (const auto& record : m_PackedOrder) copies.push_back(m_UnPackPath + "/" + record->Name);
  return MD5Manager::Instance().BuildFileMd5s(std::move(copies));
}

bool HotPatchManager::ListCopies(const std::vector<std::shared_ptr<const ABMD5Base>>& records,
                                 MD5Manager::Batch& digests) {
  // The list and the log lines follow the packed order, whichever copy was hashed first.
  const std::vector<std::optional<std::string>> md5s = digests.Take();
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (md5s[i] && *md5s[i] == records[i]->MD5) continue;
    m_UnPackedList.push_back(records[i]->Name);
    m_UnPackSumSize += records[i]->Size;
  }
  return !m_UnPackedList.empty();
}

void HotPatchManager::StartUnackFile(Action callBack) {
  StartUnPack = true;
  Component* host = Host();
  if (!host) {
    // Without a host the copy cannot run; end it as the routine would, with nothing copied.
    Log::Error("HotPatchManager.StartUnackFile: no host component; call Init first. Nothing copied");
    if (callBack) callBack();
    StartUnPack = false;
    return;
  }
  host->StartRoutine(UnPackToPersistentDataPath(std::move(callBack)));
}

float HotPatchManager::GetUnpackProgress() const { return m_AlreadyUnPackSize / m_UnPackSumSize; }

Routine HotPatchManager::UnPackToPersistentDataPath(Action callBack) {
  const std::vector<std::string> names = m_UnPackedList;
  m_UnPackWrittenBytes = 0;
  m_UnPackFailed.clear();
  // Each file streams into a temporary file of its own (a plain packed file is copied by the
  // kernel, no byte through memory); they take their names in batches, after one flush of
  // the batch, so that the disk writes one file while the next is read.
  std::vector<PendingCopy> pending;
  std::int64_t pendingBytes = 0;
  std::set<std::string> failed;
  for (const std::string& name : names) {
    std::shared_ptr<HttpRequest> request;
    std::string temp;
    try {
      std::string source = ABStreamPath() + (name.find(".scene") != std::string::npos ? "AbScene/" : "") + name;
      auto made = FileTool::CreateTempFile(m_UnPackPath + "/" + name, TempFolder());
      if (made) {
        temp = std::move(made).Value();
        HttpOptions options;
        options.timeoutSeconds = Config().copyTimeoutSeconds;
        options.saveTo = temp;
        options.writeBehind = true;
        request = Engine::Current()->Http().Get(source, options);
      } else {
        Log::Error("UnPack Error" + made.Error());
      }
    } catch (const std::exception& e) {
      Log::Error("UnPack Error" + std::string(e.what()) + " fileName=" + name);
    }
    if (request) co_await request;
    bool copied = false;
    if (request && request->IsDone()) {
      try {
        copied = SaveCopy(name, *request);
      } catch (const std::exception& e) {
        Log::Error("UnPack Error" + std::string(e.what()) + " fileName=" + name);
      }
    }
    if (copied) {
      pending.push_back({name, request->DownloadedBytes(), {temp, m_UnPackPath + "/" + name}});
      pendingBytes += request->DownloadedBytes();
    } else {
      failed.insert(name);
      if (!temp.empty()) {
        std::error_code ec;
        std::filesystem::remove(temp, ec);
      }
    }
    if (auto it = m_PackedMd5.find(name); it != m_PackedMd5.end()) m_AlreadyUnPackSize += it->second->Size;
    if (request) request->Dispose();
    if (pendingBytes >= Config().copyBatchBytes) {
      CommitCopies(pending, failed);
      pendingBytes = 0;
    }
  }
  CommitCopies(pending, failed);
  for (const std::string& name : names)
    if (failed.contains(name)) m_UnPackFailed.push_back(name);
  if (callBack) callBack();
  StartUnPack = false;
}

bool HotPatchManager::SaveCopy(const std::string& name, const HttpRequest& request) {
  if (request.IsConnectionError()) {
    Log::Info("UnPack Error" + request.Error());
    return false;
  }
  if (!request.Succeeded()) {
    Log::Info("UnPack Error" + std::string(" status ") + std::to_string(request.ResponseCode()) + " for " +
              HotAddress::ForLog(request.Url()) + "; the earlier copy stays");
    return false;
  }
  if (request.DownloadedBytes() == 0) {
    Log::Info("UnPack Error is null fileName=" + name);
    return false;
  }
  return true;
}

void HotPatchManager::CommitCopies(std::vector<PendingCopy>& pending, std::set<std::string>& failed) {
  if (pending.empty()) return;
  std::vector<FileTool::PendingFile> files;
  files.reserve(pending.size());
  for (const PendingCopy& copy : pending) files.push_back(copy.file);
  const auto committed = FileTool::CommitFiles(files);
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (committed[i]) {
      m_UnPackWrittenBytes += pending[i].bytes;
    } else {
      Log::Error("UnPack Error" + committed[i].Error());
      failed.insert(pending[i].name);
    }
  }
  pending.clear();
}

}  // namespace hotstart
