#include "updater/UpdateRoad.h"

#include <algorithm>

#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/platform/Engine.h>
#include <hotstart/platform/Log.h>

namespace hotstart {
namespace {

constexpr const char* kUnpacking = "解压中...";
constexpr const char* kChecking = "加载中...";
constexpr const char* kDownloading = "下载中...";
constexpr float kCdnBarPerSecond = 0.25f;

const char* Flag(bool value) { return value ? "True" : "False"; }

}  // namespace

int ExitStatus(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::Finished: return 0;
    case UpdateOutcome::ServerInfoUnreadable: return 2;
    case UpdateOutcome::FilesFailed: return 3;
    case UpdateOutcome::Unreachable: return 4;
    case UpdateOutcome::Running: break;
  }
  return 1;
}

int ExitStatus(const UpdateRoad& road) {
  if (!road.Done()) return 1;
  const UpdateRoad::Counts& c = road.Count();
  if (!c.packedListError.empty() || !c.versionTextError.empty()) return 6;
  if (!c.copyFailed.empty()) return 5;
  return ExitStatus(road.Outcome());
}

void UpdateRoad::Begin(HotPatchManager& manager, bool networkRes) {
  manager_ = &manager;
  networkRes_ = networkRes;
  view_ = {};
  manager.Init(this);
  counts_.packedListError = manager.PackedListError();
  onServerInfoError_ = manager.ServerInfoError.Connect([this] { OnServerInfoError(); });
  onItemError_ = manager.ItemError.Connect([this](const std::string& all) { OnItemError(all); });
  if (!manager.ComputeUnPackFile()) {
    HotFix();
    return;
  }
  view_.amount = ProgressView::Amount(0, manager.UnPackSumSize());
  SetStatus(kUnpacking);
  manager.StartUnackFile([this] { UnPackFinish(); });
}

void UpdateRoad::UnPackFinish() {
  ++counts_.unpackFinished;
  counts_.copiedBytes = manager_->UnPackWrittenBytes();
  counts_.copyFailed = manager_->UnPackFailed();
  view_.amount = ProgressView::Amount(manager_->UnPackSumSize(), manager_->UnPackSumSize());
  view_.bar = 1;
  Notify();
  SetStatus(kChecking);
  HotFix();
}

void UpdateRoad::HotFix() {
  Engine* engine = GetEngine();
  if (engine && engine->App().reachability == NetworkReachability::NotReachable) {
    // The window's dialog would offer only to quit.
    Log::Error("网络连接失败: 网络连接失败,请检查网络是否正常.");
    End(UpdateOutcome::Unreachable);
    return;
  }
  CheckCdnStep();
}

void UpdateRoad::CheckCdnStep() {
  view_.bar = 0;
  view_.amount.clear();
  SetStatus(kChecking);
  isCheckCdn_ = true;
  manager_->CheckCdn([this] { CdnCallBack(); });
}

void UpdateRoad::CdnCallBack() {
  ++counts_.cdnFinished;
  isCheckCdn_ = false;
  view_.bar = 1;
  Log::Info(std::string("isNetworkRes=") + Flag(networkRes_));
  if (!networkRes_) {
    StartOnFinish();
    return;
  }
  manager_->CheckVersion([this](bool hot) { VersionCallBack(hot); });
}

void UpdateRoad::VersionCallBack(bool hot) {
  ++counts_.versionChecked;
  Log::Info(std::string("CheckVersion 是否要热更hot=") + Flag(hot));
  counts_.versionTextError = manager_->VersionTextError();
  counts_.gameVersion = manager_->CurVersion().value_or("");
  counts_.noPatchSet = !serverInfoError_ && !manager_->CurrentPatches();
  if (hot) {
    counts_.downloadFiles = manager_->LoadFileCount();
    counts_.downloadKilobytes = manager_->LoadSumSize();
    StartDownload();
  } else {
    StartOnFinish();
  }
}

void UpdateRoad::StartDownload() {
  view_.amount = ProgressView::Amount(0, manager_->LoadSumSize());
  view_.bar = 0;
  SetStatus(kDownloading);
  StartRoutine(manager_->StartDownLoadAB([this] { DownloadFinish(); }));
}

void UpdateRoad::DownloadFinish() {
  ++counts_.downloadFinished;
  Log::Info("download finish");
  view_.amount = ProgressView::Amount(manager_->LoadSumSize(), manager_->LoadSumSize());
  view_.bar = 1;
  Notify();
  StartOnFinish();
}

void UpdateRoad::OnServerInfoError() {
  ++counts_.serverInfoErrors;
  serverInfoError_ = true;
  // The version check's callback (false) follows and finishes the road.
}

void UpdateRoad::OnItemError(const std::string& all) {
  ++counts_.itemErrors;
  failedNames_ = all;
  // The window would ask whether to check and download again; a run without a person stops.
  Log::Error("资源下载失败: " + all + "等资源下载失败，请重新尝试下载");
  End(UpdateOutcome::FilesFailed);
}

void UpdateRoad::StartOnFinish() {
  if (finishing_ || Done()) return;
  if (!Owner() || !Owner()->ActiveInHierarchy()) return;
  finishing_ = true;
  StartRoutine(OnFinish());
}

Routine UpdateRoad::OnFinish() {
  co_await NextFrame{};
  End(serverInfoError_ ? UpdateOutcome::ServerInfoUnreadable : UpdateOutcome::Finished);
}

void UpdateRoad::End(UpdateOutcome outcome) {
  if (Done()) return;
  outcome_ = outcome;
}

void UpdateRoad::SetStatus(const char* status) {
  view_.status = status;
  Notify();
}

void UpdateRoad::Notify() {
  if (statusListener_) statusListener_(view_);
}

void UpdateRoad::Update() {
  if (!manager_) return;
  int phase = 0;
  if (manager_->StartUnPack) {
    view_.bar = manager_->AlreadyUnPackSize() / manager_->UnPackSumSize();
    view_.amount = ProgressView::Amount(manager_->AlreadyUnPackSize(), manager_->UnPackSumSize());
    phase = 1;
    ShowRate(phase, manager_->AlreadyUnPackSize(), manager_->UnPackSumSize());
  }
  if (manager_->StartDownload) {
    view_.bar = manager_->GetLoadSize() / manager_->LoadSumSize();
    view_.amount = ProgressView::Amount(manager_->GetLoadSize(), manager_->LoadSumSize());
    phase = 1 + manager_->DownloadRound();
    ShowRate(phase, manager_->GetLoadSize(), manager_->RoundSumSize());
    view_.round = manager_->DownloadRound();
    view_.rounds = 1 + HotPatchManager::DOWNLOADCOUNT;
  }
  if (phase == 0 && ratePhase_ != 0) {
    ratePhase_ = 0;
    view_.round = view_.rounds = 0;
    view_.kilobytesPerSecond = 0;
    view_.secondsLeft = -1;
  }
  if (isCheckCdn_) {
    const Engine* engine = GetEngine();
    const double delta = engine ? engine->Time().deltaTime : 0.0;
    view_.bar = std::min(1.0f, view_.bar + kCdnBarPerSecond * static_cast<float>(delta));
  }
}

void UpdateRoad::ShowRate(int phase, double done, double total) {
  const Engine* engine = GetEngine();
  if (!engine) return;
  if (phase != ratePhase_) {
    rate_.Reset();
    ratePhase_ = phase;
  }
  rate_.Add(engine->Time().unscaledTime, done);
  view_.kilobytesPerSecond = rate_.PerSecond();
  view_.secondsLeft = view_.kilobytesPerSecond > 0 ? std::max(0.0, total - done) / view_.kilobytesPerSecond : -1;
}

void UpdateRoad::OnDestroy() {
  onServerInfoError_.Disconnect();
  onItemError_.Disconnect();
}

}  // namespace hotstart
