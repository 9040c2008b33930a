/*
 * Connects the build settings with the engine: the fields are offered to a visitor by name, server
 * entries convert to and from JSON, and Find locates the one component through its object's name.
 * No pointer is cached, so each Find searches again.
 */
#include <hotstart/hotpatch/VerInfo.h>

#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/SceneObject.h>

namespace hotstart {

HOTSTART_REGISTER_COMPONENT(VerInfo);

void to_json(nlohmann::json& json, const VerUrl& value) {
  // Each inner pair starts with a string, so the list becomes a JSON object, not an array. The
  // keys must match those read in from_json.
  json = {{"url", value.url}, {"channel", value.channel}, {"httpPort", value.httpPort}, {"hotResURL", value.hotResURL}};
}

void from_json(const nlohmann::json& json, VerUrl& value) {
  // A missing key gives the default passed here, overwriting what `value` held before. A key with
  // a value of the wrong type, null included, still throws, as does a `json` that is no object.
  value.url = json.value("url", std::string());
  value.channel = json.value("channel", std::string());
  value.httpPort = json.value("httpPort", 0);
  value.hotResURL = json.value("hotResURL", std::string());
}

// The visitor receives the quoted name, not the member's identifier, so the two can be changed
// independently.
void VerInfo::BindFields(FieldVisitor& f) {
  f.Field("mChannelType", mChannelType);
  f.Field("mLanguageType", mLanguageType);
  f.Field("mPaySdk", mPaySdk);
  f.Field("mFaceBookSdk", mFaceBookSdk);
  f.Field("mAdSdk", mAdSdk);
  f.Field("mTASdk", mTASdk);
  f.Field("mVersion", mVersion);
  f.Field("isHttps", isHttps);
  f.Field("isOnline", isOnline);
  f.Field("isNetWork", isNetWork);
  f.Field("baseURL", baseURL);
  f.Field("baseChannel", baseChannel);
  f.Field("baseHttpPort", baseHttpPort);
  f.Field("onlineUrl", onlineUrl);
  f.Field("onlineChannel", onlineChannel);
  f.Field("onlineHttpPort", onlineHttpPort);
  f.Field("verUrls", verUrls);
  f.Field("hotResURL", hotResURL);
  f.Field("hotResDir", hotResDir);
  f.Field("isHot", isHot);
  f.Field("isDirectlogin", isDirectlogin);
}

// Callers must expect nullptr, for example before an engine is current.
VerInfo* VerInfo::Find() {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  SceneObject* object = engine->FindByName(kObjectName);
  return object ? object->GetComponent<VerInfo>() : nullptr;
}

}  // namespace hotstart
