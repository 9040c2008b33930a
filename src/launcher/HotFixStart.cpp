/*
 * Runs the last stretch of the start-up, from finished bundles to the first scene. GameStart reads
 * the bundle configuration and calls StartOnFinish, which starts the ShowScene routine once
 * LoadCode has succeeded or when IsHot is off. LoadCode works in fixed phases: read every asset,
 * check every signature, admit the release, load, record the release. A missing asset, a refused
 * signature or release, or a refused library ends in Stop, and the reason it stores makes later
 * GameStart and LoadGame calls do nothing.
 */
#include <hotstart/launcher/HotFixStart.h>

#include <hotstart/core/Log.h>
#include <hotstart/engine/Canvas.h>
#include <hotstart/engine/ComponentRegistry.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/engine/FieldVisitor.h>
#include <hotstart/engine/TextAsset.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/NrbfWriter.h>
#include <hotstart/foundation/SingletonStorage.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/launcher/CodeRelease.h>
#include <hotstart/launcher/HotFixUI.h>
#include <hotstart/launcher/HotScene.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/resources/AssetBundleManager.h>

// The build settings of the game (src/CMakeLists.txt): the asset names of the four metadata
// images (separated by ",", in load order) and of the code library.
#ifndef HOTSTART_META_IMAGE_NAMES
#define HOTSTART_META_IMAGE_NAMES "CoreLib.dll,System.dll,System.Core.dll,Tasks.dll"
#endif
#ifndef HOTSTART_CODE_ASSEMBLY_NAME
#define HOTSTART_CODE_ASSEMBLY_NAME "GameCode.dll"
#endif

namespace hotstart {

// The definition behind the header's extern template declaration; without it, code that uses the
// singleton through the header would not link.
template class MonoSingleton<HotFixStart>;

namespace {

// Cuts at commas and keeps empty pieces between them, but a trailing comma adds no name: "A,,B"
// gives "A", "" and "B", while "A," gives only "A". An empty list gives no names.
std::vector<std::string> SplitNames(std::string_view list) {
  std::vector<std::string> names;
  while (!list.empty()) {
    // When no comma is left, find returns npos and the clamp turns it into the end of the list.
    // The clamp on the removal below is needed too, since removing more than the view holds is
    // undefined.
    const std::size_t end = std::min(list.find(','), list.size());
    names.emplace_back(list.substr(0, end));
    list.remove_prefix(std::min(end + 1, list.size()));
  }
  return names;
}

// The release of the code packed with the application: the release that the code asset's
// signature in the packed bundle carries when it verifies under `key`; 0 when there is no
// such packed code.
std::uint64_t PackedCodeRelease(const Ed25519PublicKey* key) {
  const std::string& name = HotFixStart::CodeAssemblyName();
  auto item = AssetBundleManager::Instance().FindResourceItme(name);
  if (!item) return 0;
  auto plain =
      AES::AESFileByteDecrypt(HotPatchManager::PackedBundlePath(item->m_ABName), CryptoSettings::BundlePassPhrase());
  if (!plain) return 0;
  auto bundle = AssetBundle::LoadFromMemory(std::move(*plain), item->m_ABName + " (packed)");
  if (!bundle) return 0;
  std::uint64_t release = 0;
  if (auto text = bundle->LoadAsset<TextAsset>(item->m_AssetName)) {
    auto signature = bundle->LoadAsset<TextAsset>(AssetSignature::NameFor(item->m_AssetName));
    // A failed check leaves `release` at 0, so an unverified packed copy counts the same as none.
    if (auto checked = AssetSignature::Check(key, name, text->GetBytes(), signature.Get())) release = checked.Value();
  }
  bundle->Unload(true);
  return release;
}

}  // namespace

HOTSTART_REGISTER_COMPONENT(HotFixStart);

std::optional<Ed25519PublicKey> HotFixStart::trustedKey_;

const std::vector<std::string>& HotFixStart::AOTMetaAssemblyNames() {
  // Split on the first call and kept, so the returned reference stays valid for the rest of the
  // run.
  static const std::vector<std::string> names = SplitNames(HOTSTART_META_IMAGE_NAMES);
  return names;
}

const std::string& HotFixStart::CodeAssemblyName() {
  static const std::string name = HOTSTART_CODE_ASSEMBLY_NAME;
  return name;
}

void HotFixStart::BindFields(FieldVisitor& fields) {
  fields.Ref("PnlDownLoadObj", PnlDownLoadObj);
  fields.Field("IsHot", IsHot);
}

void HotFixStart::Awake() {
  MonoSingleton<HotFixStart>::Awake();
  Owner()->KeepAcrossSceneLoads();
}

void HotFixStart::Start() {
  const Application& app = GetEngine()->App();
  // Height over width, relative to the reference aspect. A 1920 x 1080 screen gives 0.5625 /
  // 1.7777778, about 0.32, and takes the 100 branch below; 1080 x 2400 gives 1.25 and takes 0. The
  // casts come first because integer division would drop the fraction.
  const float quotient = static_cast<float>(app.screenHeight) / static_cast<float>(app.screenWidth) / kReferenceAspect;
  if (SceneObject* canvas = GetEngine()->Find("Canvas")) {
    if (auto* scaler = canvas->GetComponent<CanvasScaler>()) {
      scaler->uiScaleMode = CanvasScaler::ScaleMode::ScaleWithScreenSize;
      scaler->SetMatchWidthOrHeight(quotient >= 1 ? 0.0f : 100.0f);
    }
  }
  if (SceneObject* panel = DownLoadObj()) panel->SetActive(true);
}

SceneObject* HotFixStart::DownLoadObj() {
  if (SceneObject* panel = PnlDownLoadObj.Get()) return panel;
  SceneObject* found = GetEngine() ? GetEngine()->Find(kPanelPath) : nullptr;
  // A failed search stores an empty handle, so the next call searches again.
  PnlDownLoadObj = Handle<SceneObject>(found);
  return found;
}

void HotFixStart::GameStart(bool isNew) {
  if (!stopReason_.empty()) return;  // stopped: its dialog quits, nothing more starts
  // The configuration and code are already in place, so a repeated call without new files must not
  // load them a second time.
  if (Isload && !isNew) {
    StartRoutine(ShowScene());
    return;
  }
  // Marks the attempt, not its success: it is set before anything loads. A load that fails is
  // caught by the stopReason_ test above instead.
  Isload = true;
  (void)AssetBundleManager::Instance().LoadAssetBundleConfig(isNew);
  StartOnFinish();
}

void HotFixStart::LoadGame() {
  if (stopReason_.empty()) StartRoutine(ShowScene());
}

void HotFixStart::StartOnFinish() {
  if (IsHot && !LoadCode()) return;
  StartRoutine(ShowScene());
}

std::optional<HotFixStart::SignedAsset> HotFixStart::LoadSignedAsset(const std::string& name) {
  AssetBundleManager& bundles = AssetBundleManager::Instance();
  auto item = bundles.LoadResouceAssetBundle(name);
  if (!item) {
    if (!bundles.FindResourceItme(name)) Log::Info("error: dllName=" + name);
    return std::nullopt;
  }
  AssetBundle* bundle = item->m_AssetBundle.Get();
  if (!bundle) return std::nullopt;
  auto text = bundle->LoadAsset<TextAsset>(item->m_AssetName);
  if (!text) return std::nullopt;
  // The signature handle is not tested here and may be empty; LoadCode hands it to
  // AssetSignature::Check, which gives the verdict.
  return SignedAsset{text->GetBytes(), bundle->LoadAsset<TextAsset>(AssetSignature::NameFor(item->m_AssetName))};
}

std::optional<Bytes> HotFixStart::GetAssetData2(const std::string& dllName) {
  auto asset = LoadSignedAsset(dllName);
  if (!asset) return std::nullopt;
  return std::move(asset->bytes);
}

Result<Bytes> HotFixStart::Object2Bytes(const NrbfGraph& graph) { return NrbfWriter::Write(graph); }

bool HotFixStart::LoadCode() {
  // Every asset is read and its signature checked before anything is loaded.
  std::vector<std::string> names = AOTMetaAssemblyNames();
  // The library must stay last. `assets` and `releases` share the indices of `names`, the metadata
  // loop stops one short of the end, and assets.back() is taken as the library. With four images,
  // indices 0 to 3 are metadata and 4 is the code.
  names.push_back(CodeAssemblyName());
  std::vector<SignedAsset> assets;
  for (const auto& name : names) {
    auto asset = LoadSignedAsset(name);
    if (!asset) {
      // A bundle that could not be read is the cause, not a missing asset.
      const std::string& unread = AssetBundleManager::Instance().ReadError();
      Stop(unread.empty() ? "'" + name + "' is missing from the bundles" : "'" + name + "' cannot be read: " + unread);
      return false;
    }
    assets.push_back(std::move(*asset));
  }
  const Ed25519PublicKey* key = trustedKey_ ? &*trustedKey_ : nullptr;
  std::vector<CodeRelease::Signed> releases;
  for (std::size_t i = 0; i < names.size(); ++i) {
    // Checking against names[i] ties a signature to its asset, so a validly signed image cannot
    // take the place of the code library.
    auto checked = AssetSignature::Check(key, names[i], assets[i].bytes, assets[i].signature.Get());
    if (!checked) {
      Stop(checked.Error() + "; nothing is loaded");
      return false;
    }
    releases.push_back({names[i], checked.Value()});
  }
  const std::string persistent = GetEngine() ? GetEngine()->App().persistentDataPath : std::string();
  // Both the highest started release and the packed one act as a floor. If release 7 has been
  // started and 5 is packed, a set signed for release 6 is refused.
  auto release = CodeRelease::Admit(releases, CodeRelease::Started(persistent), PackedCodeRelease(key));
  if (!release) {
    Stop(release.Error());
    return false;
  }

  CodeRuntime& runtime = CodeRuntime::Instance();
  // Metadata goes in before the library. A result is only logged and does not end the start; the
  // library load below can.
  for (std::size_t i = 0; i + 1 < names.size(); ++i) {
    const MetadataMode mode = MetadataMode::SuperSet;
    const MetadataResult result = runtime.LoadMetadata(assets[i].bytes, mode);
    Log::Info("LoadMetadata " + names[i] + " mode:" + std::string(MetadataModeName(mode)) +
              " result:" + std::string(MetadataResultName(result)));
  }
  const std::string& code = CodeAssemblyName();
  Log::Info("load " + code + " start");
  if (auto loaded = runtime.LoadAssembly(assets.back().bytes, code); !loaded) {
    Stop(loaded.Error());
    return false;
  }
  Log::Info("load " + code + " success");
  // Recorded only after the library has loaded, so a release that the runtime refuses does not
  // raise the floor for later starts. A failed write is just a warning because the code is already
  // running in the runtime.
  if (auto raised = CodeRelease::Raise(persistent, release.Value()); !raised)
    Log::Warning("the code release " + std::to_string(release.Value()) + " could not be recorded: " + raised.Error());
  return true;
}

Routine HotFixStart::ShowScene() {
  co_await NextFrame{};
  if (auto* scene = GetEngine()->FindObjectOfType<HotScene>()) (void)scene->LoadGame();
  // The loading panel is still active during this second and is hidden only after it.
  co_await WaitSeconds{1};
  if (SceneObject* wndRoot = GetEngine()->Find("Canvas/WndRoot")) wndRoot->SetAsLastSibling();
  if (SceneObject* panel = DownLoadObj()) panel->SetActive(false);
  // Counted last, so a caller that sees the number grow knows the steps above have run, even if no
  // HotScene was found.
  ++sceneStartsEnded_;
}

void HotFixStart::Stop(const std::string& reason) {
  // Set before the dialog opens, so GameStart and LoadGame are blocked from here on. The reason
  // must not be empty, since an empty string means the start has not stopped.
  stopReason_ = reason;
  Log::Error("the game cannot start: " + reason);
  Engine* engine = GetEngine();
  // Captures the engine and not this component, so the buttons do not depend on the component
  // still being alive.
  auto quit = [engine] {
    if (engine) engine->App().Quit();
  };
  HotFixUI::OpenCommonConfirm(kStopTitle, kStopText, quit, quit);
}

}  // namespace hotstart
