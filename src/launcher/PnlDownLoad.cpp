#include <hotstart/launcher/PnlDownLoad.h>

#include <algorithm>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/hotpatch/VerInfo.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(PnlDownLoad);

void PnlDownLoad::BindFields(FieldVisitor& fields) {
  fields.Ref("VersionText", VersionText);
  fields.Ref("Slider", Slider);
  fields.Ref("TipText", TipText);
  fields.Ref("loadDataTrans", loadDataTrans);
  fields.Field("isLoadStart", isLoadStart);
  fields.Field("isLoadSuccess", isLoadSuccess);
}

void PnlDownLoad::Start() {
  bAnimFinish = true;
  if (Slider) Slider->SetValue(0);
  fBeginTime = static_cast<float>(GetEngine()->Time().time);
  if (loadDataTrans) loadDataPos = loadDataTrans->localPosition;
  if (const VerInfo* settings = VerInfo::Find(); settings && VersionText) VersionText->text = "V" + settings->mVersion;
}

void PnlDownLoad::Update() {
  if (static_cast<float>(GetEngine()->Time().time) - fBeginTime > 1.0f) UpdateLoad();
}

void PnlDownLoad::UpdateLoad() {
  if (!Slider) return;
  if (Slider->Value() >= 1) {
    FinishWhenDone();  // success may come after the bar filled
    return;
  }
  if (!isLoadStart) return;
  const auto delta = static_cast<float>(GetEngine()->Time().unscaledDeltaTime);
  Slider->SetValue(Slider->Value() + delta * ProgressRunSpeed / static_cast<float>(LoadingStep));
  loadDataPos.x = std::min(sliderEndPos, Slider->Value() * sliderW - sliderEndPos);
  if (loadDataTrans) loadDataTrans->localPosition = loadDataPos;
  if (Slider->Value() >= 1) FinishWhenDone();
}

void PnlDownLoad::FinishWhenDone() {
  if (finished_ || !isLoadSuccess) return;
  finished_ = true;
  Slider->SetValue(1);
  if (callback) callback(true);
}

bool PnlDownLoad::IsTimeFinish() const {
  if (SliderValue() >= 1) return true;
  const Engine* engine = GetEngine();
  return engine && static_cast<float>(engine->Time().time) - fBeginTime >= MAX_TIME;
}

float PnlDownLoad::SliderValue() const { return Slider ? Slider->Value() : 0.0f; }

void PnlDownLoad::Init() {
  if (Engine* engine = GetEngine())
    if (SceneObject* background = engine->Find("Canvas/LoadBg")) background->SetActive(false);
}

void PnlDownLoad::Close(bool /*isDes*/) { CancelInvoke("ShowRandomTip"); }

}  // namespace hotstart
