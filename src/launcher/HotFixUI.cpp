/*
 * Drives the start-up as a chain of callbacks: handlers set the bar and texts, raise a step for
 * watchers and ask the manager for the next phase. Awake begins the chain with the copy check, and
 * the routes that go on to the game meet in StartOnFinish, whose routine calls GameStart one frame
 * later. OnUpdate runs beside the chain and only polls the manager's flags and sizes for display.
 * IsHotDownload carries the latest version answer from the callbacks to that final call.
 */
#include <hotstart/launcher/HotFixUI.h>

#include <cstdio>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Camera.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/EventSystem.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/launcher/CommonConfirm.h>
#include <hotstart/launcher/HotFixStart.h>
#include <hotstart/ui/UIManager.h>

namespace hotstart {
namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

// done / total, and 0 for a total of 0 (nothing to do shows an empty bar, not 0/0).
float Fraction(float done, float total) { return total > 0 ? done / total : 0.0f; }

// Gives nullptr both when nothing is found at the path and when the object there lacks the
// component.
template <class T>
T* ComponentAt(Engine& engine, const char* path) {
  SceneObject* object = engine.Find(path);
  return object ? object->GetComponent<T>() : nullptr;
}

}  // namespace

HOTSTART_REGISTER_COMPONENT(HotFixUI);

void HotFixUI::BindFields(FieldVisitor& fields) {
  fields.Field("isNetworkRes", isNetworkRes);
  fields.Ref("Slider", Slider);
  fields.Ref("m_DownSpeedText", m_DownSpeedText);
  fields.Ref("m_DownTopText", m_DownTopText);
  fields.Ref("loadDataTrans", loadDataTrans);
}

// Divides kilobytes by 1024: 1536 of 2048 reads "1.50M/2.00M". Even the largest float has 36
// digits before the point after the division, so two amounts fit in the 96 bytes.
std::string HotFixUI::AmountText(float done, float total) {
  char text[96];
  std::snprintf(text, sizeof text, "%.2fM/%.2fM", static_cast<double>(done / 1024.0f),
                static_cast<double>(total / 1024.0f));
  return text;
}

void HotFixUI::Awake() {
  // Keeps the marker's position from the scene; UpdateRole later changes only x, so y and z stay
  // as placed.
  if (SceneObject* marker = loadDataTrans.Get()) loadDataPos = marker->localPosition;
  SetBar(0);
  SetText(m_DownSpeedText, "");

  Engine& engine = *GetEngine();
  // Must come before any dialog can open, because OpenCommonConfirm places its copy under the
  // window root held by UIManager.
  UIManager::Instance().Init(engine.Find("Canvas"), engine.Find("Canvas/WndRoot"),
                             ComponentAt<Camera>(engine, "Canvas/UICamera"),
                             ComponentAt<EventSystem>(engine, "Canvas/EventSystem"));
  HotPatchManager& manager = Manager();
  manager.Init(this);
  // Both handlers are connected before the first routine starts, so an error raised early in the
  // chain already has a receiver.
  onServerInfoError_ = manager.ServerInfoError().Connect([this] { ServerInfoError(); });
  onItemError_ = manager.ItemError().Connect([this](const std::string& all) { ItemError(all); });

  // The copies are hashed while the frames go on; the window decides when the answer comes.
  StartRoutine(manager.ComputeUnPackFile([this](bool copy) { UnPackCheck(copy); }));
}

void HotFixUI::UnPackCheck(bool copy) {
  if (!copy) {
    HotFix();
    return;
  }
  SetText(m_DownTopText, kUnpackText);
  // Raised before the copy is started, so watchers hear CopyStarted ahead of CopyFinished even if
  // the callback comes at once.
  m_Stepped.Raise(Step::CopyStarted, false);
  Manager().StartUnackFile([this] { UnPackFinish(); });
}

HotPatchManager& HotFixUI::Manager() const { return manager_ ? *manager_ : HotPatchManager::Instance(); }

void HotFixUI::UnPackFinish() {
  const HotPatchManager& manager = Manager();
  // Failed copies are logged by name and the road goes on to the network check.
  if (const auto& failed = manager.UnPackFailed(); !failed.empty()) {
    std::string names;
    for (const auto& name : failed) names += (names.empty() ? "" : ", ") + text::Printable(name);
    Log::Error("the first-run copy failed for " + std::to_string(failed.size()) + " packed bundles: " + names);
  }
  const float total = manager.UnPackSumSize();
  // Shows the full amount explicitly, since the last poll in OnUpdate may have come before the
  // copy ended.
  SetText(m_DownSpeedText, AmountText(total, total));
  SetBar(1);
  SetText(m_DownTopText, kCheckText);
  m_Stepped.Raise(Step::CopyFinished, false);
  HotFix();
}

void HotFixUI::HotFix() {
  if (GetEngine()->App().reachability != NetworkReachability::NotReachable) {
    CheckVersion();
    return;
  }
  // Both buttons quit, so no route leads on from here without a network.
  OpenCommonConfirm(kNoNetworkTitle, kNoNetworkText, &HotFixUI::Quit, &HotFixUI::Quit);
}

void HotFixUI::CheckVersion() {
  SetBar(0);
  SetText(m_DownTopText, kCheckText);
  SetText(m_DownSpeedText, "");
  // Set before CheckCdn is called: a callback that ran at once would clear the flag, and setting
  // it afterwards would leave the bar creeping.
  isCheckCdn = true;
  Manager().CheckCdn([this] { CdnCallBack(); });
}

void HotFixUI::CdnCallBack() {
  isCheckCdn = false;
  SetBar(1);
  Log::Info(std::string("isNetworkRes=") + TrueFalse(isNetworkRes));
  m_Stepped.Raise(Step::CdnChecked, false);
  // With the switch off no version answer ever arrives, so IsHotDownload stays false and GameStart
  // is told there are no new files.
  if (!isNetworkRes) {
    StartOnFinish();
    return;
  }
  Manager().CheckVersion([this](bool hot) { VersionCallBack(hot); });
}

void HotFixUI::VersionCallBack(bool hot) {
  Log::Info(std::string("CheckVersion 是否要热更hot=") + TrueFalse(hot));
  IsHotDownload = hot;
  m_Stepped.Raise(Step::VersionChecked, hot);
  if (hot)
    StartDownload();
  else
    StartOnFinish();
}

void HotFixUI::StartDownload() {
  SetText(m_DownTopText, kDownloadText);
  m_Stepped.Raise(Step::DownloadStarted, false);
  StartRoutine(Manager().StartDownLoadAB([this] { DownloadFinish(); }));
}

void HotFixUI::DownloadFinish() {
  Log::Info("download finish");
  const float total = Manager().LoadSumSize();
  SetText(m_DownSpeedText, AmountText(total, total));
  SetBar(1);
  m_Stepped.Raise(Step::DownloadFinished, false);
  StartOnFinish();
}

// Goes on to the game without server information. IsHotDownload keeps the last version answer, or
// false when none has come.
void HotFixUI::ServerInfoError() { StartOnFinish(); }

void HotFixUI::ItemError(const std::string& all) {
  // Confirm checks the version again and cancel quits. The handle replaces a plain `this` because
  // the dialog is a separate object that can outlive the window; a click after that finds nothing
  // and does nothing.
  OpenCommonConfirm(
      kItemErrorTitle, text::Substitute(kItemErrorText, all),
      [self = Handle<HotFixUI>(this)] {
        if (HotFixUI* window = self.Get()) window->ANewDownload();
      },
      &HotFixUI::Quit);
}

void HotFixUI::ANewDownload() {
  Manager().CheckVersion([this](bool hot) { ANewVersionCallBack(hot); });
}

// Acts like VersionCallBack but raises no VersionChecked step, so watchers are not told of a
// repeated check.
void HotFixUI::ANewVersionCallBack(bool hot) {
  IsHotDownload = hot;
  if (hot)
    StartDownload();
  else
    StartOnFinish();
}

void HotFixUI::StartOnFinish() {
  // A manager callback can arrive while the window is being destroyed or is inactive; the
  // hand-over is then dropped.
  if (IsDestroyPending() || !Owner() || !Owner()->ActiveInHierarchy()) return;
  StartRoutine(OnFinish());
}

Routine HotFixUI::OnFinish() {
  co_await NextFrame{};
  const bool isNew = IsHotDownload;
  // Raised ahead of GameStart, so watchers learn of the hand-over before any of its effects.
  m_Stepped.Raise(Step::HandOver, isNew);
  if (HotFixStart* start = HotFixStart::Instance()) start->GameStart(isNew);
}

void HotFixUI::OnUpdate() {
  const HotPatchManager& manager = Manager();
  if (manager.StartUnPack) {
    SetBar(Fraction(manager.AlreadyUnPackSize(), manager.UnPackSumSize()));
    SetText(m_DownSpeedText, AmountText(manager.AlreadyUnPackSize(), manager.UnPackSumSize()));
  }
  if (manager.StartDownload) {
    SetBar(Fraction(manager.GetLoadSize(), manager.LoadSumSize()));
    SetText(m_DownSpeedText, AmountText(manager.GetLoadSize(), manager.LoadSumSize()));
  }
  // The CDN check reports no progress, so the bar moves by time alone: 0.25 per second, or 0.005
  // for a frame of 0.02 s. CdnCallBack sets it to 1 whenever the answer comes.
  if (isCheckCdn) SetBar(Bar() + addCdnPer * static_cast<float>(GetEngine()->Time().deltaTime));
  // Last, so the marker follows the bar value set in this same frame.
  UpdateRole();
}

void HotFixUI::UpdateRole() {
  // Bar 0 puts the marker at -450 and 0.5 at 5; 1 would give 460 and is capped at 450. Without a
  // slider Bar() is 0, so the marker rests at the left end.
  loadDataPos.x = MarkerPosition(Bar());
  if (SceneObject* marker = loadDataTrans.Get()) marker->localPosition = loadDataPos;
}

void HotFixUI::OnClose() {
  // The handlers capture `this`, so they must be disconnected before the window is gone.
  onServerInfoError_.Disconnect();
  onItemError_.Disconnect();
}

// Static, so HotFixStart::Stop can open a dialog without a window at hand. With no current engine
// it returns without calling either action.
void HotFixUI::OpenCommonConfirm(const std::string& title, const std::string& des, std::function<void()> confirmAction,
                                 std::function<void()> cancleAction) {
  Engine* engine = Engine::Current();
  if (!engine) return;
  SceneObject* prefab = engine->Resources().LoadTemplate(CommonConfirm::kTemplateName);
  if (!prefab) {
    Log::Error(std::string("the built-in dialog template \"") + CommonConfirm::kTemplateName +
               "\" is missing; the dialog \"" + title + "\" cannot be shown and the application quits");
    engine->App().Quit();
    return;
  }
  SceneObject* copy = engine->Instantiate(*prefab, UIManager::Instance().m_WndRoot.Get(), false);
  auto* dialog = copy ? copy->GetComponent<CommonConfirm>() : nullptr;
  if (!dialog) {
    Log::Error(std::string("the built-in dialog template \"") + CommonConfirm::kTemplateName +
               "\" makes no dialog; the dialog \"" + title + "\" cannot be shown and the application quits");
    // A copy without the dialog component is removed.
    if (copy) engine->Destroy(copy);
    engine->App().Quit();
    return;
  }
  dialog->Show(title, des, std::move(confirmAction), std::move(cancleAction));
}

void HotFixUI::OnClickCancelDownload() { Quit(); }

void HotFixUI::Quit() {
  if (Engine* engine = Engine::Current()) engine->App().Quit();
}

void HotFixUI::SetBar(float value) {
  // The type is qualified because the member named Slider hides it inside the class. An unset or
  // dead widget is skipped.
  if (hotstart::Slider* bar = Slider.Get()) bar->SetValue(value);
}

float HotFixUI::Bar() const {
  const hotstart::Slider* bar = Slider.Get();
  return bar ? bar->Value() : 0.0f;
}

void HotFixUI::SetText(const Handle<Text>& widget, std::string text) {
  if (Text* line = widget.Get()) line->text = std::move(text);
}

}  // namespace hotstart
