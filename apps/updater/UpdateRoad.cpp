/*
 * Follows an update run from its start to a single outcome and maps that to an exit status. Begin
 * connects the listeners and activates the window. From then on steps and errors arrive as
 * callbacks that fill counts_, while Update looks for dialogs, copies the window's texts and works
 * out the transfer rate. Every ending goes through End, which keeps the first outcome. Callbacks
 * and Update share view_, which Notify hands to the status listener.
 */
#include "updater/UpdateRoad.h"

#include <algorithm>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include <hotstart/launcher/CommonConfirm.h>
#include <hotstart/ui/UIManager.h>
#include "updater/UpdateOptions.h"

namespace hotstart {

int ExitStatus(UpdateOutcome outcome) {
  switch (outcome) {
    case UpdateOutcome::Finished: return 0;
    case UpdateOutcome::ServerInfoUnreadable: return 2;
    case UpdateOutcome::FilesFailed: return 3;
    case UpdateOutcome::Unreachable: return 4;
    case UpdateOutcome::FolderInUse: return UpdateOptions::kFolderInUseStatus;
    case UpdateOutcome::Running: break;
  }
  return 1;
}

// Local faults outrank the outcome: a run with a failed copy that also ended in FilesFailed gives
// 5, not 3, and one with an unreadable packed list gives 6 even when Finished.
int ExitStatus(const UpdateRoad& road) {
  if (!road.Done()) return 1;
  if (road.Outcome() == UpdateOutcome::FolderInUse) return ExitStatus(road.Outcome());  // nothing else was tried
  const UpdateRoad::Counts& c = road.Count();
  if (!c.packedListError.empty() || !c.versionTextError.empty()) return 6;
  if (!c.copyFailed.empty()) return 5;
  return ExitStatus(road.Outcome());
}

void UpdateRoad::Begin(HotPatchManager& manager, bool networkRes) {
  HotFixUI* window = window_.Get();
  // Without a window manager_ stays null, which also keeps Update idle; a second call changes
  // nothing.
  if (!window || manager_) return;
  manager_ = &manager;
  networkRes_ = networkRes;
  view_ = {};
  // Connected before the window becomes active, because activation starts the road and may raise
  // steps at once.
  onStep_ = window->Stepped().Connect([this](HotFixUI::Step step, bool flag) { OnStep(step, flag); });
  onServerInfoError_ = manager.ServerInfoError().Connect([this] {
    ++counts_.serverInfoErrors;
    counts_.serverInfoError = manager_->ServerInfoReadError();
    serverInfoError_ = true;  // the version check's callback (false) follows and finishes the road
  });
  onItemError_ = manager.ItemError().Connect([this](const std::string& all) { OnItemError(all); });
  window->UseManager(manager);
  window->isNetworkRes = networkRes;
  // The window's creation step starts its road, with the packed MD5 list read first.
  window->Owner()->SetActive(true);
  counts_.packedListError = manager.PackedListError();
  if (!manager.FolderError().empty()) {
    folderError_ = manager.FolderError();
    End(UpdateOutcome::FolderInUse);
  }
  ReadView();
  Notify();
}

void UpdateRoad::OnStep(HotFixUI::Step step, bool flag) {
  switch (step) {
    case HotFixUI::Step::CopyStarted: break;
    case HotFixUI::Step::CopyFinished:
      ++counts_.unpackFinished;
      counts_.copiedBytes = manager_->UnPackWrittenBytes();
      counts_.copyFailed = manager_->UnPackFailed();
      break;
    case HotFixUI::Step::CdnChecked: ++counts_.cdnFinished; break;
    case HotFixUI::Step::VersionChecked:
      ++counts_.versionChecked;
      counts_.versionTextError = manager_->VersionTextError();
      counts_.gameVersion = manager_->CurVersion().value_or("");
      // Set only when the server document was readable; otherwise missing patches say nothing
      // about the server's list.
      counts_.noPatchSet = !serverInfoError_ && !manager_->CurrentPatches();
      counts_.patchSetFiles = counts_.platformFiles = 0;
      if (const PatchesRef patches = manager_->CurrentPatches(); patches && !serverInfoError_ && GetEngine()) {
        const RuntimePlatform platform = GetEngine()->App().platform;
        counts_.platform = PlatformName(platform);
        for (const Patch& file : patches->Files) {
          ++counts_.patchSetFiles;
          if (ListedOn(platform, file.Platform)) ++counts_.platformFiles;
        }
      }
      if (flag) counts_.downloadFiles = manager_->LoadFileCount();
      break;
    case HotFixUI::Step::DownloadStarted: break;
    case HotFixUI::Step::DownloadFinished:
      ++counts_.downloadFinished;
      counts_.downloadedBytes = manager_->DownloadedBytes();
      break;
    // The road still hands over after an unreadable server document, so the flag picks the
    // outcome.
    case HotFixUI::Step::HandOver:
      // Here the game would start; the first hand-over ends the run.
      End(serverInfoError_ ? UpdateOutcome::ServerInfoUnreadable : UpdateOutcome::Finished);
      break;
  }
  // A phase shorter than a frame is seen too.
  ReadView();
  Notify();
}

void UpdateRoad::OnItemError(const std::string& all) {
  ++counts_.itemErrors;
  failedNames_ = all;
}

void UpdateRoad::WatchDialogs() {
  SceneObject* root = UIManager::Instance().m_WndRoot.Get();
  if (!root || Done()) return;
  for (int i = 0; i < root->ChildCount(); ++i) {
    SceneObject* child = root->Child(i);
    const auto* dialog = child ? child->GetComponent<CommonConfirm>() : nullptr;
    // Skips a dialog that is already on its way out, which would otherwise end the run.
    if (!dialog || child->IsDestroyPending()) continue;
    const std::string title = dialog->m_Title ? dialog->m_Title->text : "";
    const std::string text = dialog->m_Des ? dialog->m_Des->text : "";
    Log::Error(title + ": " + text);
    // Told apart by title alone: any title other than the no-network one counts as failed files.
    End(title == HotFixUI::kNoNetworkTitle ? UpdateOutcome::Unreachable : UpdateOutcome::FilesFailed);
    return;
  }
}

void UpdateRoad::ReadView() {
  const HotFixUI* window = window_.Get();
  if (!window) return;
  // A missing widget leaves its field in view_ at the last value read.
  if (const Text* status = window->m_DownTopText.Get()) view_.status = status->text;
  if (const Text* amount = window->m_DownSpeedText.Get()) view_.amount = amount->text;
  if (const Slider* bar = window->Slider.Get()) view_.bar = bar->Value();
}

void UpdateRoad::End(UpdateOutcome outcome) {
  // The first outcome stands, so a later hand-over or dialog cannot replace it.
  if (Done()) return;
  outcome_ = outcome;
}

void UpdateRoad::Notify() {
  if (statusListener_) statusListener_(view_);
}

void UpdateRoad::Update() {
  if (!manager_) return;
  WatchDialogs();
  const std::string status = view_.status;
  ReadView();
  if (view_.status != status) Notify();
  int phase = 0;
  if (manager_->StartUnPack) {
    phase = 1;
    ShowRate(phase, manager_->AlreadyUnPackSize(), manager_->UnPackSumSize());
  }
  if (manager_->StartDownload) {
    // Each round gets its own phase, so round 1 is phase 2 and round 2 is phase 3; ShowRate then
    // starts a fresh measurement per round.
    phase = 1 + manager_->DownloadRound();
    ShowRate(phase, manager_->GetLoadSize(), manager_->RoundSumSize());
    view_.round = manager_->DownloadRound();
    view_.rounds = 1 + HotPatchManager::DOWNLOADCOUNT;
  }
  // Runs once when movement stops, putting the fields back to their idle or unknown values.
  if (phase == 0 && ratePhase_ != 0) {
    ratePhase_ = 0;
    view_.round = view_.rounds = 0;
    view_.kilobytesPerSecond = 0;
    view_.secondsLeft = -1;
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
  // With 1024 of 3072 done at 512 per second this gives 4 seconds. The max covers a done amount
  // beyond the total, and a rate of 0 gives -1, unknown.
  view_.secondsLeft = view_.kilobytesPerSecond > 0 ? std::max(0.0, total - done) / view_.kilobytesPerSecond : -1;
}

void UpdateRoad::OnDestroy() {
  // The handlers capture this, so they must not fire once the road is destroyed.
  onStep_.Disconnect();
  onServerInfoError_.Disconnect();
  onItemError_.Disconnect();
}

}  // namespace hotstart
