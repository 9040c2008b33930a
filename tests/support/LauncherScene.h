#pragma once
// The first scene of the start-up for launcher tests, on the manual clock: the application's
// folders below a temporary folder, its built-in resources (version text, packed MD5 list,
// the dialog template), the packed bundles (the bundle configuration; "code" with a build of
// the test game code and the four metadata images, signed as the setup says; "game" with the
// template "SceneGame", which carries the game code's component), a loopback server with the
// CDN list, the server document and a patch of "code", and the scene itself: "VerInfo", the
// canvas with the hot-update window on the loading panel, "HotFixStart" and "HotScene".
//
// The start-up's singletons (hot-patch manager, bundle manager, code runtime) live for the
// process: Load makes the managers anew, and what the scene's start loaded into the code
// runtime is forgotten with the scene (ProcessState.h), so the tests of one program can run
// in one process.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <hotstart/core/Event.h>
#include <hotstart/engine/Clock.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/HeadlessView.h>
#include <hotstart/launcher/HotFixStart.h>
#include <hotstart/launcher/HotFixUI.h>
#include "support/FaultServer.h"
#include "support/ProcessState.h"

namespace hotstart::test {

struct LauncherSetup {
  enum class Signing { Trusted, Untrusted, None };

  bool networkRes = true;  // the hot-update window's switch
  bool isHot = true;       // HotFixStart::IsHot
  bool withPanel = true;   // "Canvas/WndRoot/PnlDownLoad"; without it the window sits on "Canvas/HotFix"
  int packedCode = 1;      // the build of the game code packed with the application
  // The build the patch carries; nullopt: the server document lists no file.
  std::optional<int> patchCode = 2;
  std::uint64_t packedRelease = 1;           // the release the packed code is signed for
  std::uint64_t patchRelease = 2;            // the release the patch's code is signed for
  Signing signing = Signing::Trusted;        // of every code and image asset
  std::optional<std::string> unsignedAsset;  // this one asset (e.g. "Tasks.dll") left unsigned
  // Forgeries in every code bundle: the asset of the first name carries the bytes and the
  // signature of the second (e.g. "Tasks.dll" carries the validly signed "CoreLib.dll").
  std::map<std::string, std::string> servedAs;
  // Assets signed for another release than their bundle's, in every code bundle.
  std::map<std::string, std::uint64_t> releaseOf;
  // The content of the persistent folder's code release record before the start; none without.
  std::optional<std::string> releaseRecord;
  bool trustKey = true;        // HotFixStart knows the trusted key
  bool dialogTemplate = true;  // "CommonConfirm" among the built-in resources
  bool reachable = true;       // the application's internet reachability
  bool serverDocument = true;  // a 404 without
  int screenWidth = 1080;
  int screenHeight = 1920;
};

class LauncherScene {
 public:
  static constexpr double kFrame = 1.0 / 60.0;

  // Writes the application and the server; the scene is loaded by Load.
  explicit LauncherScene(LauncherSetup setup = {});
  ~LauncherScene();
  LauncherScene(const LauncherScene&) = delete;
  LauncherScene& operator=(const LauncherScene&) = delete;

  [[nodiscard]] static std::filesystem::path Root();
  [[nodiscard]] static std::filesystem::path Persistent() { return Root() / "persistent"; }
  [[nodiscard]] Engine& GetEngine() { return *engine_; }
  [[nodiscard]] ManualClock& Clock() { return *clock_; }
  [[nodiscard]] FaultServer& Server() { return server_; }
  [[nodiscard]] const LauncherSetup& Setup() const { return setup_; }

  // Loads the scene: the hot-update window's creation starts the road.
  void Load();
  // The persistent folder as a finished first run leaves it: the copies, the patch and the
  // applied server document.
  void AsAfterFirstRun();

  // Frames of kFrame on the manual clock until `done` (checked after each), at most
  // `realSeconds` of real time; true when done.
  bool RunUntil(const std::function<bool()>& done, double realSeconds = 20);
  void RunFrames(int count);
  // Runs until the game's first object is made and the loading panel hidden, or the start
  // stopped, or the application quit.
  bool RunToEnd(double realSeconds = 20);

  [[nodiscard]] HotFixUI* Window() const;
  [[nodiscard]] static HotFixStart* Start() { return HotFixStart::Instance(); }
  [[nodiscard]] SceneObject* Panel() const;
  [[nodiscard]] ViewState View() const;
  // The front dialog's title, description and its button paths; empty title when none.
  struct Dialog {
    std::string title;
    std::string text;
    std::string confirm;
    std::string cancel;
  };
  [[nodiscard]] Dialog FrontDialog() const;
  [[nodiscard]] int DialogCount() const;

  // The status line's values in the order they were seen after a frame, repeats dropped.
  [[nodiscard]] const std::vector<std::string>& Statuses() const { return statuses_; }
  // The flags handed over to GameStart, in order.
  [[nodiscard]] const std::vector<bool>& HandOvers() const { return handOvers_; }
  [[nodiscard]] bool GameObjectMade() const { return engine_->Find("SceneGame") != nullptr; }

  // The bundle "code" for a build of the test game code, as the setup signs it for `release`.
  [[nodiscard]] std::string CodeBundle(int build, std::uint64_t release) const;
  // The server's body for the patch of "code" (replaceable, e.g. by wrong bytes).
  void ServePatch(const std::string& body);

 private:
  void WriteApplication();
  void ServeDocuments();
  [[nodiscard]] nlohmann::json SceneDescription() const;
  [[nodiscard]] nlohmann::json SettingsDescription() const;
  void Observe();

  FreshCode code_;  // first: what the start loaded is forgotten after everything else went
  LauncherSetup setup_;
  std::shared_ptr<ManualClock> clock_;
  std::unique_ptr<Engine> engine_;
  FaultServer server_;
  std::string patchBody_;
  std::vector<std::string> statuses_;
  std::vector<bool> handOvers_;
  ScopedConnection onHandOver_;
};

// The bytes of a build of the test game code ("1", "2" or "unresolved").
[[nodiscard]] std::string GameCodeBytes(int build);

}  // namespace hotstart::test
