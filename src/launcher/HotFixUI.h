#pragma once
// The hot-update window: the scene component that drives the start-up from the first scene to
// the game. It holds no hot-update logic of its own: it calls HotPatchManager's steps one
// after another, each with one of its handlers as the callback that goes on, shows the phase
// and the progress on a bar, a moving marker and two texts, opens the confirmation dialog
// when the player must decide, and at the end hands over to HotFixStart::GameStart. Every
// routine of HotPatchManager runs on it.
//
// The road: copy the packed bundles that are missing or changed; check that the network is
// reachable; choose the CDN host; with the network-resource switch on, check the version and
// download what is missing or changed; finish. Its notification handlers are removed from
// HotPatchManager by OnClose, and at the latest when the component is destroyed.
// Programs and tests that watch the road (hotstart-update, hotstart-player) follow it through
// Stepped. Main thread only.

#include <algorithm>
#include <functional>
#include <string>

#include <hotstart/core/Event.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Routine.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/engine/Vector3.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {

class HotPatchManager;

class HotFixUI : public Component {
 public:
  // The steps of the road that a watcher is told of, each when it happens.
  enum class Step {
    CopyStarted,       // the first-run copy begins
    CopyFinished,      // the copy's callback
    CdnChecked,        // the CDN check's callback
    VersionChecked,    // the first version check's callback; the flag: files must be downloaded
    DownloadStarted,   // a download round begins
    DownloadFinished,  // every file verified
    HandOver,          // the finish hands over to HotFixStart::GameStart; the flag: new files
  };

  // Status texts of the phases.
  static constexpr const char* kUnpackText = "解压中...";
  static constexpr const char* kCheckText = "加载中...";
  static constexpr const char* kDownloadText = "下载中...";
  // The dialog of an unreachable network.
  static constexpr const char* kNoNetworkTitle = "网络连接失败";
  static constexpr const char* kNoNetworkText = "网络连接失败,请检查网络是否正常.";
  // The dialog of files that keep failing; {0}: their names, each followed by ";".
  static constexpr const char* kItemErrorTitle = "资源下载失败";
  static constexpr const char* kItemErrorText = "{0}等资源下载失败，请重新尝试下载";

  // Set in the scene. Stored by these names.
  bool isNetworkRes = false;          // on: version check and download after the CDN check
  Handle<hotstart::Slider> Slider;    // the progress bar, 0 to 1
  Handle<Text> m_DownSpeedText;       // the amount line
  Handle<Text> m_DownTopText;         // the status line
  Handle<SceneObject> loadDataTrans;  // the marker that travels along the bar

  // Each step with its flag (false where it has none). HandOver is raised also when no
  // HotFixStart is registered.
  [[nodiscard]] EventSink<Step, bool> Stepped() { return m_Stepped.Sink(); }

  // The manager the window drives, HotPatchManager::Instance() unless set before the window's
  // creation step.
  void UseManager(HotPatchManager& manager) { manager_ = &manager; }
  [[nodiscard]] HotPatchManager& Manager() const;

  // Every frame: the progress display.
  void OnUpdate();
  // The end of the CDN check.
  void CdnCallBack();
  // Removes the window's two notification handlers from HotPatchManager.
  void OnClose();
  // A dialog from the built-in template "CommonConfirm" under UIManager's window root, in
  // front. Without the template: an error line, and the application quits.
  static void OpenCommonConfirm(const std::string& title, const std::string& des, std::function<void()> confirmAction,
                                std::function<void()> cancleAction);

  // The amount line of `done` and `total` kilobytes: "{0:F}M/{1:F}M" in megabytes.
  [[nodiscard]] static std::string AmountText(float done, float total);
  // The marker's first coordinate at bar value `bar`.
  [[nodiscard]] float MarkerPosition(float bar) const { return std::min(sliderEndPos, bar * sliderW - sliderEndPos); }

  void BindFields(FieldVisitor& fields) override;

 protected:
  void Awake() override;
  void Update() override { OnUpdate(); }
  void OnDestroy() override { OnClose(); }

 private:
  void HotFix();
  void CheckVersion();
  void StartDownload();
  void DownloadFinish();
  void ServerInfoError();
  void ItemError(const std::string& all);
  void ANewDownload();
  void StartOnFinish();
  [[nodiscard]] Routine OnFinish();
  void UpdateRole();
  // With the copy check's answer: copies when a bundle must be copied, else goes on.
  void UnPackCheck(bool copy);
  void UnPackFinish();
  void VersionCallBack(bool hot);
  void ANewVersionCallBack(bool hot);
  void OnClickStartDownload() { StartDownload(); }
  void OnClickCancelDownload();
  void SetBar(float value);
  [[nodiscard]] float Bar() const;
  void SetText(const Handle<Text>& widget, std::string text);
  static void Quit();

  HotPatchManager* manager_ = nullptr;
  bool IsHotDownload = false;
  float sliderW = 910;
  float sliderEndPos = 450;
  Vector3 loadDataPos{};
  bool isCheckCdn = false;
  float addCdnPer = 0.25f;
  ScopedConnection onServerInfoError_;
  ScopedConnection onItemError_;
  Event<Step, bool> m_Stepped;
};

}  // namespace hotstart
