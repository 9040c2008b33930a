#include <hotstart/launcher/LoadDll.h>

#include <algorithm>
#include <memory>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundle.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/TextAsset.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/launcher/CodeRelease.h>
#include <hotstart/launcher/HotFixStart.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/platform/HttpClient.h>
#include <hotstart/platform/PackedFileReader.h>

// Build settings of the game (src/CMakeLists.txt).
#ifndef HOTSTART_START_BUNDLE_NAME
#define HOTSTART_START_BUNDLE_NAME "startgame"
#endif
#ifndef HOTSTART_START_TEMPLATE_NAME
#define HOTSTART_START_TEMPLATE_NAME "SceneGame"
#endif

namespace hotstart {
namespace {

// The bundles opened by starts, kept for the life of the process.
std::vector<std::shared_ptr<AssetBundle>>& OpenedBundles() {
  static auto* bundles = new std::vector<std::shared_ptr<AssetBundle>>();
  return *bundles;
}

// The code and the images: read only from packed data, and with their signatures.
bool IsCode(const std::string& name) {
  const auto& images = LoadDll::AOTMetaAssemblyNames();
  return name == HotFixStart::CodeAssemblyName() || std::find(images.begin(), images.end(), name) != images.end();
}

std::string ErrorOf(const HttpRequest& request) {
  if (!request.Error().empty()) return request.Error();
  return "'" + request.Url() + "' answered with status " + std::to_string(request.ResponseCode());
}

}  // namespace

HOTSTART_REGISTER_COMPONENT(LoadDll);

std::map<std::string, Bytes> LoadDll::s_assetDatas;
std::map<std::string, Bytes> LoadDll::s_signatures;

const std::vector<std::string>& LoadDll::AOTMetaAssemblyNames() { return HotFixStart::AOTMetaAssemblyNames(); }

const std::string& LoadDll::StartBundleName() {
  static const std::string name = HOTSTART_START_BUNDLE_NAME;
  return name;
}

const std::string& LoadDll::StartTemplateName() {
  static const std::string name = HOTSTART_START_TEMPLATE_NAME;
  return name;
}

void LoadDll::BindFields(FieldVisitor& fields) { fields.Field("IsHot", IsHot); }

std::optional<Bytes> LoadDll::GetAssetData(const std::string& dllName) {
  auto found = s_assetDatas.find(dllName);
  if (found == s_assetDatas.end()) return std::nullopt;
  return found->second;
}

void LoadDll::ForgetAssetDataForTests() {
  s_assetDatas.clear();
  s_signatures.clear();
}

std::string LoadDll::GetWebRequestPath(const std::string& asset) {
  Engine* engine = Engine::Current();
  std::string path = (engine ? engine->App().streamingAssetsPath : std::string(".")) + "/" + asset;
  if (path.find("://") == std::string::npos) path = "file://" + path;
  if (path.ends_with(".dll")) path += ".bytes";
  return path;
}

void LoadDll::Start() {
  StartRoutine(DownLoadAssets([this] { StartGame(); }));
}

Routine LoadDll::DownLoadAssets(std::function<void()> onDownloadComplete) {
  std::vector<std::string> names{StartBundleName(), HotFixStart::CodeAssemblyName()};
  for (const auto& image : AOTMetaAssemblyNames()) names.push_back(image);
  HttpClient& http = GetEngine()->Http();
  for (const std::string& name : names) {
    const std::string address = GetWebRequestPath(name);
    Log::Info("start download asset:" + address);
    const bool code = IsCode(name);
    if (code && !PackedFileReader::IsFileAddress(address)) {
      Log::Error("LoadDll: '" + address + "' is no file or package-archive address; code is read from the " +
                 "application's packed data only");
      continue;
    }
    std::shared_ptr<HttpRequest> request = http.Get(address);
    co_await request;
    if (!request->Succeeded()) {
      Log::Info(ErrorOf(*request));
      continue;
    }
    const std::string& body = request->Bytes();
    Log::Info("dll:" + name + "  size:" + std::to_string(body.size()));
    s_assetDatas.insert_or_assign(name, Bytes(body.begin(), body.end()));
    s_signatures.erase(name);
    if (!code || !IsHot) continue;
    std::shared_ptr<HttpRequest> signature = http.Get(address + std::string(AssetSignature::kSuffix));
    co_await signature;
    if (signature->Succeeded()) {
      s_signatures.insert_or_assign(name, Bytes(signature->Bytes().begin(), signature->Bytes().end()));
    } else {
      Log::Info(ErrorOf(*signature));
    }
  }
  onDownloadComplete();
}

std::optional<std::uint64_t> LoadDll::CheckCode() {
  std::vector<std::string> names = AOTMetaAssemblyNames();
  names.push_back(HotFixStart::CodeAssemblyName());
  const auto& key = HotFixStart::TrustedKey();
  std::vector<CodeRelease::Signed> releases;
  for (const std::string& name : names) {
    auto bytes = s_assetDatas.find(name);
    if (bytes == s_assetDatas.end()) {
      Stop("'" + name + "' was not read; nothing is loaded");
      return std::nullopt;
    }
    std::unique_ptr<TextAsset> signature;
    if (auto found = s_signatures.find(name); found != s_signatures.end())
      signature = std::make_unique<TextAsset>(AssetSignature::NameFor(name), found->second);
    auto checked = AssetSignature::Check(key ? &*key : nullptr, name, bytes->second, signature.get());
    if (!checked) {
      Stop(checked.Error() + "; nothing is loaded");
      return std::nullopt;
    }
    releases.push_back({name, checked.Value()});
  }
  // The code read here is the packed code itself: only the releases already started bound it.
  auto release = CodeRelease::Admit(releases, CodeRelease::Started(GetEngine()->App().persistentDataPath), 0);
  if (!release) {
    Stop(release.Error());
    return std::nullopt;
  }
  return release.Value();
}

void LoadDll::StartGame() {
  if (IsHot) {
    const auto release = CheckCode();
    if (!release) return;
    LoadMetadataForAOTAssemblies();
    const std::string& code = HotFixStart::CodeAssemblyName();
    if (auto loaded = CodeRuntime::Instance().LoadAssembly(s_assetDatas[code], code); !loaded) {
      Stop(loaded.Error());
      return;
    }
    if (auto raised = CodeRelease::Raise(GetEngine()->App().persistentDataPath, *release); !raised)
      Log::Warning("the code release " + std::to_string(*release) + " could not be recorded: " + raised.Error());
  }
  Log::Info("load " + StartBundleName() + " 0000");
  std::shared_ptr<AssetBundle> bundle;
  if (auto bytes = s_assetDatas.find(StartBundleName()); bytes != s_assetDatas.end())
    bundle = AssetBundle::LoadFromMemory(bytes->second, StartBundleName());
  if (!bundle) {
    Log::Info("111111");
    return;
  }
  OpenedBundles().push_back(bundle);
  const Handle<SceneObject> original = bundle->LoadAsset<SceneObject>(StartTemplateName());
  if (!original) {
    Log::Error("LoadDll: the start bundle '" + StartBundleName() + "' has no template '" + StartTemplateName() + "'");
    return;
  }
  (void)GetEngine()->Instantiate(*original);
}

void LoadDll::LoadMetadataForAOTAssemblies() {
  CodeRuntime& runtime = CodeRuntime::Instance();
  for (const std::string& name : AOTMetaAssemblyNames()) {
    const MetadataMode mode = MetadataMode::SuperSet;
    const MetadataResult result = runtime.LoadMetadata(s_assetDatas[name], mode);
    Log::Info("LoadMetadata " + name + " mode:" + std::string(MetadataModeName(mode)) +
              " result:" + std::string(MetadataResultName(result)));
  }
}

void LoadDll::Stop(const std::string& reason) {
  stopReason_ = reason;
  Log::Error("the game cannot start: " + reason);
}

}  // namespace hotstart
