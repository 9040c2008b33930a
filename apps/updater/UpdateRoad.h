#pragma once
// hotstart-update's watch over the start-up's own road: the scene's hot-update window
// (HotFixUI) copies, checks the network and the CDN and, with the network-resource switch on,
// checks the version and downloads with re-download rounds, as it does in the game. The road
// watches it through the window's steps, the manager's notifications and what the UI shows,
// keeps the progress that a printer shows and the counts that the summary tells, and ends at
// the hand-over to the game (there is no game to start) or at a dialog: a run without a person
// cannot retry or confirm.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <hotstart/core/Event.h>
#include <hotstart/engine/Component.h>
#include <hotstart/launcher/HotFixUI.h>
#include "updater/ProgressView.h"
#include "updater/TransferRate.h"

namespace hotstart {

class HotPatchManager;

enum class UpdateOutcome {
  Running,
  Finished,              // every listed file verified, or nothing to download
  ServerInfoUnreadable,  // the server document could not be read
  FilesFailed,           // files still failed after the last round
  Unreachable,           // the network is unreachable
  FolderInUse,           // another run holds the persistent folder
};

// 0, 2, 3, 4, 7 for the outcomes above; 1 while running.
[[nodiscard]] int ExitStatus(UpdateOutcome outcome);

class UpdateRoad;
// The status of a whole run: 6 when a built-in resource it needs ("ABMD5", "Version") is
// missing or unreadable, else 5 when a packed bundle could not be copied, else that of the
// outcome. The road goes on after such faults, so the outcome alone does not tell them.
[[nodiscard]] int ExitStatus(const UpdateRoad& road);

class UpdateRoad : public Component {
 public:
  // The window whose road is watched; it waits, inactive, for Begin.
  void SetWindow(HotFixUI* window) { window_ = Handle<HotFixUI>(window); }
  [[nodiscard]] HotFixUI* Window() const { return window_.Get(); }

  // Starts the window's road on `manager` (every routine then runs on the window) with the
  // network-resource switch. Call once, after the scene holds "VerInfo".
  void Begin(HotPatchManager& manager, bool networkRes);

  [[nodiscard]] bool Done() const { return outcome_ != UpdateOutcome::Running; }
  [[nodiscard]] UpdateOutcome Outcome() const { return outcome_; }
  // Why the persistent folder could not be taken, after FolderInUse.
  [[nodiscard]] const std::string& FolderError() const { return folderError_; }
  // The failed names, each followed by ";", after FilesFailed.
  [[nodiscard]] const std::string& FailedNames() const { return failedNames_; }
  [[nodiscard]] const ProgressView& View() const { return view_; }
  // Called whenever the status line changes and at the end of a copy or download, so that
  // a phase shorter than a frame is seen.
  void OnStatusChange(std::function<void(const ProgressView&)> listener) { statusListener_ = std::move(listener); }

  // What the road did, for the summary and for tests that count callbacks.
  struct Counts {
    int unpackFinished = 0;    // the copy's callback
    int cdnFinished = 0;       // the CDN check's callback
    int versionChecked = 0;    // the version check's callback
    int downloadFinished = 0;  // the download's callback
    int serverInfoErrors = 0;
    int itemErrors = 0;
    std::int64_t copiedBytes = 0;         // what the copy wrote
    std::vector<std::string> copyFailed;  // packed bundles it could not copy
    int downloadFiles = 0;
    std::int64_t downloadedBytes = 0;  // what arrived, not what the document listed
    std::string packedListError;       // why "ABMD5" could not be read; "" when it was
    std::string versionTextError;      // why "Version" could not be read; "" when it was
    std::string gameVersion;           // the local game version the check looked up
    std::string serverInfoError;       // why the server document could not be read
    bool noPatchSet = false;           // the server lists no patch set for that game version
    int patchSetFiles = 0;             // the files of its current patch set, for every platform
    int platformFiles = 0;             // those this platform downloads
    std::string platform;              // the running platform's name
  };
  [[nodiscard]] const Counts& Count() const { return counts_; }
  // The network-resource switch given to Begin.
  [[nodiscard]] bool NetworkRes() const { return networkRes_; }

 protected:
  void Update() override;
  void OnDestroy() override;

 private:
  void OnStep(HotFixUI::Step step, bool flag);
  void OnItemError(const std::string& all);
  // A dialog the window opened: the run ends with it.
  void WatchDialogs();
  // The window's status line, amount line and bar.
  void ReadView();
  void End(UpdateOutcome outcome);
  void Notify();
  // The round, rate and time left of the moving amount, for the live line.
  void ShowRate(int phase, double done, double total);

  Handle<HotFixUI> window_;
  HotPatchManager* manager_ = nullptr;
  bool networkRes_ = true;
  bool serverInfoError_ = false;
  ScopedConnection onStep_;
  ScopedConnection onServerInfoError_;
  ScopedConnection onItemError_;
  UpdateOutcome outcome_ = UpdateOutcome::Running;
  std::string failedNames_;
  std::string folderError_;
  ProgressView view_;
  std::function<void(const ProgressView&)> statusListener_;
  Counts counts_;
  TransferRate rate_;
  int ratePhase_ = 0;  // 0 nothing moves, 1 the copy, 1 + n the download's round n
};

}  // namespace hotstart
