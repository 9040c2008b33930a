#pragma once
// One run of hotstart-player after its scene is loaded, watched frame by frame: it shows the
// hot-update window's status line, amount line and bar and every dialog, as the headless UI
// view sees them; answers dialogs (from the keyboard on a terminal, else as --answer says);
// and decides how the run ended.

#include <cstdint>
#include <set>
#include <string>

#include <hotstart/core/Event.h>
#include "player/PlayerOptions.h"
#include "updater/ProgressPrinter.h"

namespace hotstart {

class Engine;
class CommonConfirm;

enum class PlayerOutcome {
  Running,
  GameRuns,        // the game's first scene object runs and the loading panel is hidden (or, for a
                   // packed-only scene, the stand-alone loader made the start object)
  QuitFromDialog,  // an answer to a shown dialog quit the application
  StartStopped,    // the start ended without a game: an orderly stop, a start-up that finished
                   // without the first scene object, or a quit without the dialog shown
  LimitPassed,     // the frame or time limit passed first
  FolderInUse,     // another run holds the persistent folder
};

// 0, 2, 3, 4, 7 for the outcomes above; 1 while running.
[[nodiscard]] int PlayerExitStatus(PlayerOutcome outcome);

class PlayerRun {
 public:
  // The name of the game's first scene object.
  static constexpr const char* kGameObject = "SceneGame";

  // `input`: the descriptor dialogs are answered from (a terminal), or -1 to answer them as
  // `options.answer` says.
  PlayerRun(Engine& engine, const PlayerOptions& options, ProgressPrinter& printer, int input);

  // After every frame: shows what changed, answers dialogs and decides the outcome.
  void AfterFrame();
  [[nodiscard]] bool Done() const { return outcome_ != PlayerOutcome::Running; }
  [[nodiscard]] PlayerOutcome Outcome() const { return outcome_; }
  // One line saying how the run ended and, for a game that runs after a failed update, that
  // the update failed, why, and which content started.
  [[nodiscard]] std::string Summary() const;

 private:
  void ShowProgress();
  void ShowDialogs();
  void Answer(CommonConfirm& dialog, DialogAnswer answer);
  void Decide();
  // Why the run ended without a game although nothing reported a stop; "" while it may go on.
  [[nodiscard]] std::string EndedWithoutGame() const;
  // How far the start had come, for a limit passed.
  [[nodiscard]] std::string Reached() const;

  Engine& engine_;
  const PlayerOptions& options_;
  ProgressPrinter& printer_;
  int input_;
  std::int64_t frames_ = 0;
  std::set<int> shownDialogs_;
  int waitingDialog_ = 0;  // instance id of the dialog waiting for the keyboard, 0 for none
  std::string lastDialogTitle_;
  std::string stopReason_;
  std::int64_t startMadeAt_ = 0;  // the frame in which the packed loader's start object was seen
  bool answered_ = false;         // a shown dialog was answered
  std::string updateError_;       // why the update failed, "" when it did not
  ScopedConnection onServerInfoError_;
  PlayerOutcome outcome_ = PlayerOutcome::Running;
};

}  // namespace hotstart
