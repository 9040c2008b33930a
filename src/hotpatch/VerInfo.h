#pragma once
// Build settings of the running application, carried by the first scene on the scene object
// "VerInfo". The hot patch reads the hot-resource address and folder (and overwrites the
// address with the chosen CDN host); the scene starter reads `isHot`, the loading panel
// `mVersion`; the rest is for the game code.

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include <hotstart/engine/Component.h>

namespace hotstart {

class FieldVisitor;

// Distribution channel.
enum class EChannelType : int { QMV = 0, Google = 1, IOS = 2, TapTap = 3, Test = 4 };

// Language of the build; no member is 0.
enum class ELanguageType : int { CN = 1, EN = 2, TC = 3 };

// One further server entry of `VerInfo::verUrls`.
struct VerUrl {
  std::string url;
  std::string channel;
  int httpPort = 0;
  std::string hotResURL;
};

void to_json(nlohmann::json& json, const VerUrl& value);
void from_json(const nlohmann::json& json, VerUrl& value);

class VerInfo : public Component {
 public:
  // The name of the scene object that carries the settings.
  static constexpr const char* kObjectName = "VerInfo";

  EChannelType mChannelType = EChannelType::QMV;
  ELanguageType mLanguageType = ELanguageType::CN;
  bool mPaySdk = false;
  bool mFaceBookSdk = false;
  bool mAdSdk = false;
  bool mTASdk = false;
  // 版本号
  std::string mVersion = "0.1.0";
  // 是否Https
  bool isHttps = false;
  // 是否外网版本
  bool isOnline = false;
  // 是否联网版本
  bool isNetWork = false;
  std::string baseURL = "http://192.168.1.10";
  std::string baseChannel = "test";
  int baseHttpPort = 3989;
  std::string onlineUrl = "https://game.example.com";
  std::string onlineChannel = "google";
  int onlineHttpPort = 0;
  std::vector<VerUrl> verUrls;
  // 热更资源地址: scheme, host and optional port, no trailing "/".
  std::string hotResURL = "http://192.168.1.10:8080";
  // Folder below the address, beginning and ending with "/" when set.
  std::string hotResDir;
  bool isHot = false;
  bool isDirectlogin = true;

  void BindFields(FieldVisitor& fields) override;

  // The settings component of the active scene object named "VerInfo", at any depth, or nullptr.
  [[nodiscard]] static VerInfo* Find();
};

}  // namespace hotstart
