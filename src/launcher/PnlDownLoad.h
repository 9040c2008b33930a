#pragma once
// The loading panel ("Canvas/WndRoot/PnlDownLoad"): on its first frame it shows "V" and the
// build's version and empties its bar. The rest is for the game code: once `isLoadStart` is
// set (and not before one second of game time after the first frame) the bar fills at 0.625
// per second of unscaled time with its marker travelling along, and the callback runs with
// true exactly once: when the bar is full and `isLoadSuccess` is set, whichever comes last.
// Main thread only.

#include <functional>

#include <hotstart/engine/Component.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/engine/Vector3.h>
#include <hotstart/engine/Widgets.h>

namespace hotstart {

class PnlDownLoad : public Component {
 public:
  using LoadCallBack = std::function<void(bool)>;

  // Stored: "VersionText", "Slider", "TipText", "loadDataTrans", "isLoadStart", "isLoadSuccess".
  Handle<Text> VersionText;
  Handle<hotstart::Slider> Slider;
  // A tip line; the panel never writes it.
  Handle<Text> TipText;
  // The marker that travels along the bar.
  Handle<SceneObject> loadDataTrans;
  // Set by the game code: the bar may start filling.
  bool isLoadStart = false;
  // Set by the game code: loading has succeeded.
  bool isLoadSuccess = false;
  LoadCallBack callback;

  // One step of the simulated progress.
  void UpdateLoad();
  // True when the bar is full or 30 s of game time have passed since the first frame.
  [[nodiscard]] bool IsTimeFinish() const;
  [[nodiscard]] bool IsAnimFinish() const { return bAnimFinish; }
  // The bar's value; 0 without a bar.
  [[nodiscard]] float SliderValue() const;
  void SetLoadCallBack(LoadCallBack loadCallBack) { callback = std::move(loadCallBack); }
  // Hides the scene object "Canvas/LoadBg" when there is one.
  void Init();
  // Cancels pending calls of ShowRandomTip on this component; `isDes` has no effect.
  void Close(bool isDes);
  void SetOpenParmsUI() {}
  void InitLanguageText() {}
  void ShowRandomTip() {}

  void BindFields(FieldVisitor& fields) override;

 protected:
  void Start() override;
  void Update() override;

 private:
  static constexpr int LoadingStep = 8;
  static constexpr float MAX_TIME = 30.0f;
  // Sets the bar to exactly 1 and calls the callback, once, when the bar is full and loading
  // has succeeded.
  void FinishWhenDone();

  bool bAnimFinish = false;
  float fBeginTime = 0;
  float ProgressRunSpeed = 5;
  Vector3 loadDataPos{};
  float sliderW = 910;
  float sliderEndPos = 450;
  bool finished_ = false;
};

}  // namespace hotstart
