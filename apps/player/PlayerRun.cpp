/*
 * Watches the engine after each frame and turns what it finds there into progress output, dialog
 * answers and one final outcome. AfterFrame drives it: progress first, then dialogs, then Decide,
 * which reads the engine's state and the answered_ flag that a dialog answer leaves behind. The
 * outcome stays fixed once it is no longer Running, and Summary and PlayerExitStatus put it into
 * words and a number. The engine, options and printer are held by reference and must outlive the
 * run.
 */
#include "player/PlayerRun.h"

#include <poll.h>
#include <unistd.h>

#include <hotstart/engine/Engine.h>
#include <hotstart/engine/HeadlessView.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/launcher/CommonConfirm.h>
#include <hotstart/launcher/HotFixStart.h>
#include <hotstart/launcher/HotFixUI.h>
#include <hotstart/launcher/HotScene.h>
#include <hotstart/launcher/LoadDll.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/resources/AssetBundleManager.h>
#include <hotstart/ui/UIManager.h>
#include <hotstart/ui/UIView.h>

namespace hotstart {
namespace {

// The value the view shows for `widget`, or "" when it shows none.
std::string ViewValue(const ViewState& state, const Component* widget) {
  if (!widget) return {};
  // Matches by widget identity, not by name or text; the root panel is searched first, then the
  // windows in order, and the first hit wins.
  auto find = [widget](const ViewPanel& panel) -> const ViewItem* {
    for (const auto& item : panel.items)
      if (item.widget.Get() == widget) return &item;
    return nullptr;
  };
  if (const ViewItem* item = find(state.root)) return item->value;
  for (const auto& window : state.windows)
    if (const ViewItem* item = find(window)) return item->value;
  return {};
}

// A line typed on `fd` when one is waiting: "y"/"yes"/"confirm" or "n"/"no"/"cancel".
std::optional<DialogAnswer> ReadAnswer(int fd) {
  pollfd ready{fd, POLLIN, 0};
  // The zero timeout makes poll return at once, so waiting for the keyboard never holds up the
  // frame loop.
  if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLIN)) return std::nullopt;
  char buffer[64];
  const ssize_t got = read(fd, buffer, sizeof buffer - 1);
  if (got <= 0) return DialogAnswer::Cancel;  // input closed: nobody can answer
  std::string line(buffer, static_cast<std::size_t>(got));
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r' || line.back() == ' ')) line.pop_back();
  if (line == "y" || line == "yes" || line == "confirm") return DialogAnswer::Confirm;
  if (line == "n" || line == "no" || line == "cancel") return DialogAnswer::Cancel;
  // Any other line is dropped and the dialog goes on waiting for a new one.
  return std::nullopt;
}

}  // namespace

int PlayerExitStatus(PlayerOutcome outcome) {
  switch (outcome) {
    case PlayerOutcome::GameRuns: return 0;
    case PlayerOutcome::QuitFromDialog: return 2;
    case PlayerOutcome::StartStopped: return 3;
    case PlayerOutcome::LimitPassed: return 4;
    case PlayerOutcome::FolderInUse: return UpdateOptions::kFolderInUseStatus;
    case PlayerOutcome::Running: break;
  }
  return 1;
}

PlayerRun::PlayerRun(Engine& engine, const PlayerOptions& options, ProgressPrinter& printer, int input)
    : engine_(engine), options_(options), printer_(printer), input_(input) {
  HotPatchManager& manager = HotPatchManager::Instance();
  // A failed read of the server document does not end the run; the reason is only kept, so that
  // Summary can say the game started without its update.
  onServerInfoError_ = manager.ServerInfoError().Connect([this, &manager] {
    const std::string& why = manager.ServerInfoReadError();
    updateError_ = "the server document " + HotPatchManager::hotUrl + "ServerInfo.xml could not be read" +
                   (why.empty() ? "" : ": " + why);
  });
}

// Does nothing once an outcome is set, so an extra call after the loop is harmless. Dialogs come
// before Decide so that an answer that quits the application is already recorded when the quit is
// judged.
void PlayerRun::AfterFrame() {
  if (Done()) return;
  ++frames_;
  ShowProgress();
  ShowDialogs();
  Decide();
}

void PlayerRun::ShowProgress() {
  const HotFixUI* window = engine_.FindObjectOfType<HotFixUI>();
  if (!window) return;
  const ViewState state = UIView(UIManager::Instance());
  ProgressView view;
  view.status = ViewValue(state, window->m_DownTopText.Get());
  view.amount = ViewValue(state, window->m_DownSpeedText.Get());
  if (const auto* bar = window->Slider.Get()) view.bar = bar->Value();
  printer_.Show(view);
}

void PlayerRun::ShowDialogs() {
  SceneObject* root = UIManager::Instance().m_WndRoot.Get();
  if (!root) return;
  for (int i = 0; i < root->ChildCount(); ++i) {
    SceneObject* child = root->Child(i);
    auto* dialog = child ? child->GetComponent<CommonConfirm>() : nullptr;
    // A hidden dialog is skipped before its id is recorded, so it is still announced when it
    // becomes active later.
    if (!dialog || child->IsDestroyPending() || !child->ActiveInHierarchy()) continue;
    const int id = dialog->InstanceId();
    // The insert succeeds only the first time an id is seen, so each dialog is printed once
    // however many frames it stays open.
    if (shownDialogs_.insert(id).second) {
      const std::string title = dialog->m_Title ? dialog->m_Title->text : "";
      const std::string text = dialog->m_Des ? dialog->m_Des->text : "";
      lastDialogTitle_ = title;
      printer_.PrintLine("dialog: " + title + ": " + text);
      if (input_ >= 0) {
        printer_.PrintLine("  confirm (y) or cancel (n)?");
        waitingDialog_ = id;
        continue;
      }
      const DialogAnswer answer = options_.answer.value_or(DialogAnswer::Cancel);
      printer_.PrintLine(std::string("  answered ") + (answer == DialogAnswer::Confirm ? "confirm" : "cancel") +
                         (options_.answer ? "" : " (no terminal and no --answer)"));
      Answer(*dialog, answer);
      return;  // one answer a frame: the answer may change the dialogs
    }
    if (id == waitingDialog_) {
      if (auto answer = ReadAnswer(input_)) {
        // Cleared before the click, so no further line is read for a dialog that has had its
        // answer.
        waitingDialog_ = 0;
        Answer(*dialog, *answer);
        return;
      }
    }
  }
}

void PlayerRun::Answer(CommonConfirm& dialog, DialogAnswer answer) {
  const Handle<Button> button = answer == DialogAnswer::Confirm ? dialog.m_ConfirmBtn : dialog.m_CancleBtn;
  // Without the button nothing is clicked and answered_ is left as it was, so a later quit is not
  // credited to this dialog.
  const SceneObject* owner = button ? button->Owner() : nullptr;
  if (!owner) {
    printer_.PrintLine("  the dialog has no such button");
    return;
  }
  answered_ = true;
  // The click goes through the headless view by the button's path, as a user's press would, rather
  // than calling the dialog's handler directly.
  if (auto clicked = HeadlessView::Click(engine_, HeadlessView::PathOf(*owner)); !clicked)
    printer_.PrintLine("  " + clicked.Error());
}

// The order of the checks sets which outcome wins when several hold in one frame: a busy folder
// first, then the packed loader, a reported stop, an answered quit, the running game, an end
// without a game, and the limits last. A game that comes up in the very frame that reaches a limit
// therefore still counts as running.
void PlayerRun::Decide() {
  // The hot-update window's manager could not take the persistent folder: the game must not
  // start on files another run is writing.
  if (engine_.FindObjectOfType<HotFixUI>()) {
    if (const std::string& error = HotPatchManager::Instance().FolderError(); !error.empty()) {
      stopReason_ = error;
      outcome_ = PlayerOutcome::FolderInUse;
      return;
    }
  }
  // A packed-only first scene starts through the stand-alone loader, whose start object keeps
  // the name the copy is given; the game runs once that object has had its first frame.
  if (const LoadDll* loader = engine_.FindObjectOfType<LoadDll>()) {
    if (!loader->StopReason().empty()) {
      stopReason_ = loader->StopReason();
      outcome_ = PlayerOutcome::StartStopped;
      return;
    }
    if (engine_.Find(std::string(kGameObject) + "(Clone)")) {
      // If the object is first seen in frame 40, startMadeAt_ becomes 40 and 40 > 40 is false;
      // frame 41 decides. 0 can mean "not seen" because frames_ is at least 1 here.
      if (startMadeAt_ == 0) startMadeAt_ = frames_;
      if (frames_ > startMadeAt_) {
        outcome_ = PlayerOutcome::GameRuns;
        return;
      }
    }
  }
  const HotFixStart* start = HotFixStart::Instance();
  if (start && !start->StopReason().empty()) {
    stopReason_ = start->StopReason();
    outcome_ = PlayerOutcome::StartStopped;
    return;
  }
  if (engine_.App().QuitRequested() && answered_) {
    outcome_ = PlayerOutcome::QuitFromDialog;
    return;
  }
  // A missing start or panel counts as a hidden panel, so the scene object alone is then enough.
  const SceneObject* panel = start ? start->PnlDownLoadObj.Get() : nullptr;
  if (engine_.Find(kGameObject) && (!panel || !panel->ActiveInHierarchy())) {
    outcome_ = PlayerOutcome::GameRuns;
    return;
  }
  if (std::string why = EndedWithoutGame(); !why.empty()) {
    stopReason_ = std::move(why);
    outcome_ = PlayerOutcome::StartStopped;
    return;
  }
  // With --max-frames 100 the run ends in frame 100 if nothing else has decided it by then.
  if (engine_.RealtimeSinceStartup() >= options_.maxSeconds ||
      (options_.maxFrames > 0 && frames_ >= options_.maxFrames))
    outcome_ = PlayerOutcome::LimitPassed;
}

std::string PlayerRun::EndedWithoutGame() const {
  // Decide has already taken the quits that followed an answer, so one that gets here was not
  // answered.
  if (engine_.App().QuitRequested()) {
    // The quit came without an answer: the dialog that would have asked was never shown.
    if (!engine_.Resources().LoadTemplate(CommonConfirm::kTemplateName))
      return std::string("the application quit without showing its dialog: the built-in dialog template \"") +
             CommonConfirm::kTemplateName + "\" is missing";
    return "the application quit without a dialog answered";
  }
  const HotFixStart* start = HotFixStart::Instance();
  // Empty while no scene start has ended, when the game object exists, or while a packed loader is
  // present, whose progress Decide judges separately.
  if (!start || start->SceneStartsEnded() == 0 || engine_.Find(kGameObject) || engine_.FindObjectOfType<LoadDll>())
    return {};
  std::string why = std::string("the start-up finished without the game's first scene object \"") + kGameObject + "\"";
  // The reasons are tried from the most basic to the most specific; the last one is reached by
  // elimination, with a starter present and no read error reported.
  if (!engine_.FindObjectOfType<HotScene>()) return why + ": the scene has no scene starter (HotScene)";
  if (const std::string& unread = AssetBundleManager::Instance().ReadError(); !unread.empty())
    return why + ": " + unread;
  return why + ": its template is in neither the bundles nor the built-in resources";
}

// Tests the latest stage first and works backwards, so the message names the furthest point the
// start came to.
std::string PlayerRun::Reached() const {
  const bool codeLoaded = !CodeRuntime::Instance().Modules().empty();
  if (engine_.Find(kGameObject)) return "the game's first scene object is made, but the loading panel is still shown";
  if (codeLoaded) return "the game's code is loaded, but its first scene object is not made yet";
  const HotFixStart* start = HotFixStart::Instance();
  if (start && start->SceneStartsEnded() > 0) return "the scene start ended, but no game object came";
  if (const HotFixUI* window = engine_.FindObjectOfType<HotFixUI>()) {
    const Text* status = window->m_DownTopText.Get();
    return "the update was still running" + (status && !status->text.empty() ? " (" + status->text + ")" : "");
  }
  return "no game object was made";
}

std::string PlayerRun::Summary() const {
  switch (outcome_) {
    case PlayerOutcome::GameRuns:
      if (startMadeAt_) return "the game runs: the packed loader made its start object";
      if (!updateError_.empty())
        return "the game runs on its packed content, not updated: the update failed: " + updateError_;
      return "the game runs: its first scene object is made and the loading panel hidden";
    case PlayerOutcome::QuitFromDialog: return "quit from the dialog \"" + lastDialogTitle_ + "\"";
    case PlayerOutcome::StartStopped: return "error: the start stopped: " + stopReason_;
    case PlayerOutcome::FolderInUse: return "error: " + stopReason_ + "; the game was not started";
    case PlayerOutcome::LimitPassed:
      // The seconds are cut to a whole number, so 600.9 is shown as 600.
      return "error: the limit was reached after " + std::to_string(frames_) + " frames (" +
             std::to_string(static_cast<int>(engine_.RealtimeSinceStartup())) + " s): " + Reached();
    case PlayerOutcome::Running: break;
  }
  return "error: the run ended before an outcome";
}

}  // namespace hotstart
