/*
 * Prepares on disk and on a loopback server what the start-up reads, then drives it frame by frame
 * and records what it shows. The constructor turns one LauncherSetup into folders, bundles and
 * server rules; AsAfterFirstRun may add the persistent state of an earlier run; Load then builds
 * the scene from JSON. After that the run methods advance frames and sample the status line after
 * each, and the query methods read the outcome from the live objects. The root folder and the
 * signing keys are shared by the process, and a new scene clears the folders, so only one scene
 * may live at a time.
 */
#include "support/LauncherScene.h"

#include <stdexcept>

#include <hotstart/engine/AssetBundleWriter.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/HotPatchManager.h>
#include <hotstart/launcher/CodeRelease.h>
#include <hotstart/launcher/CommonConfirm.h>
#include <hotstart/platform/MetadataImage.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include <hotstart/ui/UIManager.h>
#include <hotstart/ui/UIView.h>
#include "support/BundleScene.h"
#include "support/PatchDocument.h"
#include "support/ProcessState.h"
#include "support/TempDir.h"

namespace hotstart::test {
namespace {

namespace fs = std::filesystem;

// The first call generates both keys and they stay the same for the process, so what CodeBundle
// signs with the trusted key matches the public key the constructor hands to HotFixStart. The
// other key gives well-formed signatures from a signer HotFixStart was not told about.
const Ed25519PrivateKey& Key(bool trusted) {
  static const Ed25519PrivateKey trustedKey = Ed25519PrivateKey::Generate().Value();
  static const Ed25519PrivateKey otherKey = Ed25519PrivateKey::Generate().Value();
  return trusted ? trustedKey : otherKey;
}

// Finish runs on a copy, which leaves the caller's const writer as it was.
std::string BundleBytes(const AssetBundleWriter& writer) {
  Bytes plain = AssetBundleWriter(writer).Finish();
  return std::string(plain.begin(), plain.end());
}

// `plain` as the "AESEncrypt" container the bundle manager reads.
std::string Encrypted(const std::string& plain) {
  // WriteEncrypted only writes to a file, so the container makes a round trip through a folder of
  // its own; the bytes are read back before `dir` goes out of scope.
  TempDir dir;
  BundleScene::WriteEncrypted(dir.Path() / "bundle", ToBytes(plain));
  return ReadFile(dir.Path() / "bundle");
}

// Maps each asset to the bundle that holds it. The names must equal those CodeBundle and
// GameBundle write, ".bytes" included; the signature assets get no entry here.
std::string ConfigurationBundle() {
  AssetBundleConfig config;
  for (const auto& name : HotFixStart::AOTMetaAssemblyNames()) BundleScene::AddEntry(config, name + ".bytes", "code");
  BundleScene::AddEntry(config, HotFixStart::CodeAssemblyName() + ".bytes", "code");
  BundleScene::AddEntry(config, "SceneGame.prefab", "game");
  const Bytes bundle = BundleScene::ConfigBundle(config);
  return Encrypted(std::string(bundle.begin(), bundle.end()));
}

std::string GameBundle() {
  AssetBundleWriter writer;
  // GameObjectMade searches for an object of this name, so a rename here has to be made there too,
  // or RunToEnd no longer notices that the game has started.
  if (!writer.AddTemplate("SceneGame.prefab", {{"name", "SceneGame"}, {"components", {{{"type", "GameCodeProbe"}}}}}))
    throw std::runtime_error("cannot add the game template");
  return Encrypted(BundleBytes(writer));
}

}  // namespace

// Any number other than 1 and 2 selects the unresolved build, for example patchCode = 3.
std::string GameCodeBytes(int build) {
  switch (build) {
    case 1: return ReadFile(HOTSTART_TEST_GAME_CODE_1);
    case 2: return ReadFile(HOTSTART_TEST_GAME_CODE_2);
    default: return ReadFile(HOTSTART_TEST_GAME_CODE_UNRESOLVED);
  }
}

fs::path LauncherScene::Root() {
  // Created on the first call and kept until the process ends, so each scene gets the same path.
  static const TempDir dir;
  return dir.Path();
}

LauncherScene::LauncherScene(LauncherSetup setup)
    : setup_(std::move(setup)), clock_(std::make_shared<ManualClock>()), engine_(std::make_unique<Engine>(clock_)) {
  // The root outlives a scene, so downloads and records of the previous one are removed before the
  // empty folders are made again.
  for (const char* folder : {"persistent", "StreamingAssets", "Resources"}) fs::remove_all(Root() / folder);
  for (const char* folder : {"persistent", "StreamingAssets/AssetBundle", "Resources"})
    fs::create_directories(Root() / folder);
  Application& app = engine_->App();
  app.persistentDataPath = Persistent().string();
  app.streamingAssetsPath = (Root() / "StreamingAssets").string();
  app.dataPath = (Root() / "package").string();
  app.platform = RuntimePlatform::WindowsPlayer;
  app.reachability = setup_.reachable ? NetworkReachability::ViaLocalArea : NetworkReachability::NotReachable;
  app.screenWidth = setup_.screenWidth;
  app.screenHeight = setup_.screenHeight;
  engine_->Resources().SetFolder(Root() / "Resources");
  // This configuration is static and outlives the scene, while each scene has a server of its own,
  // so the host is set anew every time.
  HotPatchManager::Config().cdnHost = server_.HostPort();
  // Without trustKey an explicit nullopt is passed, which replaces the key an earlier scene may
  // have set.
  HotFixStart::SetTrustedKey(setup_.trustKey ? std::optional(Key(true).PublicKey()) : std::nullopt);
  WriteApplication();
  ServeDocuments();
  if (setup_.releaseRecord) WriteFile(Persistent() / CodeRelease::kFileName, *setup_.releaseRecord);
}

// The callback captures `this`, so it is disconnected before the window goes. The engine is then
// destroyed by hand: the server and the recorded lists are declared after it and would otherwise
// be gone first.
LauncherScene::~LauncherScene() {
  onHandOver_.Disconnect();
  engine_.reset();
}

// Works in two passes: all assets are made and signed first and written afterwards, so a servedAs
// entry can refer to any asset, whatever its place in the map.
std::string LauncherScene::CodeBundle(int build, std::uint64_t release) const {
  struct Asset {
    std::string bytes;
    std::string signature;  // empty: unsigned
  };
  std::map<std::string, Asset> assets;
  auto make = [&](const std::string& name, const std::string& bytes) {
    Asset asset{bytes, {}};
    // An empty optional compares unequal to every name, so with no unsignedAsset set nothing is
    // left out.
    if (setup_.signing != LauncherSetup::Signing::None && setup_.unsignedAsset != name) {
      const auto own = setup_.releaseOf.find(name);
      // The signature covers the name without ".bytes", the release and the bytes. With releaseOf
      // {"Tasks.dll", 1} in a bundle for release 2, only the signature of "Tasks.dll" is made for
      // release 1.
      asset.signature = AssetSignature::Sign(Key(setup_.signing == LauncherSetup::Signing::Trusted), name,
                                             own == setup_.releaseOf.end() ? release : own->second, ToBytes(bytes));
    }
    assets[name] = asset;
  };
  for (const auto& name : HotFixStart::AOTMetaAssemblyNames()) {
    // The payload contains the assembly's name, so no two images are alike and a swapped one can
    // be told apart.
    const Bytes image = MetadataImage{name, ToBytes("metadata of " + name)}.Write();
    make(name, std::string(image.begin(), image.end()));
  }
  make(HotFixStart::CodeAssemblyName(), GameCodeBytes(build));

  AssetBundleWriter writer;
  for (const auto& [name, own] : assets) {
    const auto forged = setup_.servedAs.find(name);
    // The entry keeps its own name but takes bytes and signature from the other asset. With
    // servedAs {"Tasks.dll", "CoreLib.dll"}, "Tasks.dll.bytes" holds the image of CoreLib.dll and
    // a signature made for the name "CoreLib.dll". A source name that is not in the bundle makes
    // `at` throw.
    const Asset& asset = forged == setup_.servedAs.end() ? own : assets.at(forged->second);
    const std::string assetName = name + ".bytes";
    if (!writer.AddText(assetName, std::string_view(asset.bytes))) throw std::runtime_error("cannot add " + assetName);
    // An unsigned asset gets no signature entry at all, not an empty one.
    if (!asset.signature.empty() &&
        !writer.AddText(AssetSignature::NameFor(assetName), std::string_view(asset.signature)))
      throw std::runtime_error("cannot sign " + assetName);
  }
  return Encrypted(BundleBytes(writer));
}

// Each bundle is built once, and the same string goes to the file and into the MD5 list, so the
// list describes exactly the packed bytes.
void LauncherScene::WriteApplication() {
  const fs::path packed = Root() / "StreamingAssets/AssetBundle";
  const std::vector<std::pair<std::string, std::string>> bundles = {
      {"assetbundleconfig", ConfigurationBundle()},
      {"code", CodeBundle(setup_.packedCode, setup_.packedRelease)},
      {"game", GameBundle()}};
  ABMD5 list;
  for (const auto& [name, content] : bundles) {
    WriteFile(packed / name, content);
    // The size is in units of 1024 bytes with its fraction kept: 1536 bytes are listed as 1.5.
    list.ABMD5List.push_back({name, Md5Text(content), static_cast<float>(static_cast<double>(content.size()) / 1024)});
  }
  const Result<Bytes> md5list = WriteABMD5(list);
  WriteFile(Root() / "Resources/ABMD5.bytes", std::string(md5list->begin(), md5list->end()));
  // The version "1.0.0" also stands in the server document, in LocalInfo.xml and in the VerInfo
  // settings; change them together.
  WriteFile(Root() / "Resources/Version.txt", "Version|1.0.0;PackageName|launcher.test\n");
  // copy_file without options fails on an existing target, which cannot happen here because the
  // constructor has just emptied Resources.
  if (setup_.dialogTemplate)
    fs::copy_file(HOTSTART_SOURCE_DIR "/src/launcher/Resources/CommonConfirm.json",
                  Root() / "Resources/CommonConfirm.json");
}

void LauncherScene::ServeDocuments() {
  FaultRule cdn;
  cdn.body = nlohmann::json{{"web", {server_.HostPort()}}}.dump();
  server_.SetRule("/cdn.json", cdn);
  server_.SetRule("/", FaultRule{});
  // Built before the document, whose entry is derived from these bytes, and kept for
  // AsAfterFirstRun. Without patchCode it stays empty and the document lists no file.
  if (setup_.patchCode) patchBody_ = CodeBundle(*setup_.patchCode, setup_.patchRelease);
  if (setup_.serverDocument) {
    std::vector<Patch> files;
    if (setup_.patchCode) files.push_back(PatchOf("code", patchBody_, "1/code"));
    FaultRule document;
    document.body = ServerInfoXml("1.0.0", 1, files);
    server_.SetRule("/HotFix/ServerInfo.xml", document);
  }
  ServePatch(patchBody_);
}

// Replaces only the served body. The server document and patchBody_ still describe the bytes built
// from the setup, so a test can serve content that differs from what the document announces.
void LauncherScene::ServePatch(const std::string& body) {
  FaultRule patch;
  patch.body = body;
  // The path is hotResDir from SettingsDescription, "/HotFix/", followed by the "1/code" given to
  // PatchOf; the three have to agree.
  server_.SetRule("/HotFix/1/code", patch);
}

// Call it between the constructor and Load. It uses patchBody_, not what ServePatch may have put
// on the server since, and it writes no code release record; that comes from the setup alone.
void LauncherScene::AsAfterFirstRun() {
  fs::create_directories(Persistent() / "Origin");
  for (const auto& entry : fs::directory_iterator(Root() / "StreamingAssets/AssetBundle"))
    fs::copy_file(entry.path(), Persistent() / "Origin" / entry.path().filename(),
                  fs::copy_options::overwrite_existing);
  if (setup_.patchCode) {
    fs::create_directories(Persistent() / "DownLoad");
    WriteFile(Persistent() / "DownLoad/code", patchBody_);
  }
  std::vector<Patch> files;
  if (setup_.patchCode) files.push_back(PatchOf("code", patchBody_, "1/code"));
  // Made with the same arguments as the server document, so the two agree on version, patch number
  // and files.
  WriteFile(Persistent() / "LocalInfo.xml", ServerInfoXml("1.0.0", 1, files));
}

nlohmann::json LauncherScene::SceneDescription() const {
  using nlohmann::json;
  // Object numbers count depth first from the canvas (0): the window is object 2, either as
  // the panel "Canvas/WndRoot/PnlDownLoad" or as "Canvas/HotFix" before "Canvas/WndRoot".
  auto ref = [](unsigned object) { return json{{"object", object}, {"component", 0u}}; };
  // Counted with the panel: Canvas 0, WndRoot 1, window 2, Slider 3, DownTopText 4, DownSpeedText
  // 5, Marker 6. Without it "Bar" takes number 1 and the rest stay. A new object ahead of any of
  // these shifts the references in "fields"; the camera and the event system come after them and
  // do not.
  json window = {{"name", setup_.withPanel ? "PnlDownLoad" : "HotFix"},
                 {"components",
                  {{{"type", "HotFixUI"},
                    {"fields",
                     {{"isNetworkRes", setup_.networkRes},
                      {"Slider", ref(3)},  // numbers are unsigned, as parsed JSON gives them
                      {"m_DownTopText", ref(4)},
                      {"m_DownSpeedText", ref(5)},
                      {"loadDataTrans", {{"object", 6u}}}}}}}},
                 {"children",
                  {{{"name", "Slider"}, {"components", {{{"type", "Slider"}}}}},
                   {{"name", "DownTopText"}, {"components", {{{"type", "Text"}}}}},
                   {{"name", "DownSpeedText"}, {"components", {{{"type", "Text"}}}}},
                   {{"name", "Marker"}, {"position", {-450, -300, 7}}}}}};
  json wndRoot = {{"name", "WndRoot"}};
  json children = json::array();
  if (setup_.withPanel) {
    wndRoot["children"] = json::array({window});
    children.push_back(wndRoot);
  } else {
    children.push_back({{"name", "Bar"}});  // keeps the window at object 2
    children.push_back(window);
    children.push_back(wndRoot);
  }
  children.push_back({{"name", "UICamera"}, {"components", {{{"type", "Camera"}}}}});
  children.push_back({{"name", "EventSystem"}, {"components", {{{"type", "EventSystem"}}}}});
  json canvas = {
      {"name", "Canvas"}, {"components", {{{"type", "Canvas"}}, {{"type", "CanvasScaler"}}}}, {"children", children}};
  json start = {{"name", "HotFixStart"},
                {"components", {{{"type", "HotFixStart"}, {"fields", {{"IsHot", setup_.isHot}}}}}}};
  json scene = {{"name", "HotScene"}, {"components", {{{"type", "HotScene"}, {"fields", {{"hotSceneType", 0}}}}}}};
  return json::array({SettingsDescription(), start, scene, canvas});
}

// Load uses this twice: alone, so that the managers can be made from the settings, and again as
// the first object of the full scene. Its "isHot" is always true; the setup's switch goes to
// HotFixStart instead.
nlohmann::json LauncherScene::SettingsDescription() const {
  return {{"name", "VerInfo"},
          {"components",
           {{{"type", "VerInfo"},
             {"fields",
              {{"mVersion", "1.0.0"},
               {"hotResURL", "http://" + server_.HostPort()},
               {"hotResDir", "/HotFix/"},
               {"isHot", true}}}}}}};
}

void LauncherScene::Load() {
  // The managers are made anew as a new process makes them, from the engine and the settings,
  // before the window's creation starts the road with them.
  if (!engine_->LoadScene(SettingsDescription())) throw std::runtime_error("the test settings do not load");
  RenewStartManagers();
  if (!engine_->LoadScene(SceneDescription())) throw std::runtime_error("the test scene does not load");
  // The window can be found only once LoadScene has returned, so handOvers_ holds the hand-overs
  // signalled from then on.
  if (HotFixUI* ui = Window())
    onHandOver_ = ui->Stepped().Connect([this](HotFixUI::Step step, bool isNew) {
      if (step == HotFixUI::Step::HandOver) handOvers_.push_back(isNew);
    });
  // Records the status already set while loading, before the first frame.
  Observe();
}

// Drops only consecutive repeats: A, A, B, A is kept as A, B, A. A text that comes and goes
// between two samples is not seen.
void LauncherScene::Observe() {
  const HotFixUI* ui = Window();
  if (!ui || !ui->m_DownTopText) return;
  const std::string& status = ui->m_DownTopText->text;
  if (statuses_.empty() || statuses_.back() != status) statuses_.push_back(status);
}

bool LauncherScene::RunUntil(const std::function<bool()>& done, double realSeconds) {
  return engine_->RunUntil(
      [&] {
        // Sampled before the condition is tested, so the status of the last frame is recorded too.
        Observe();
        return done();
      },
      realSeconds, kFrame);
}

void LauncherScene::RunFrames(int count) {
  for (int i = 0; i < count; ++i) {
    // Time moves before the frame runs, so the frame sees the new time; 60 frames make one second
    // on the manual clock.
    clock_->Advance(kFrame);
    engine_->RunFrame();
    Observe();
  }
}

// True means that the start came to one of its ends, not that it succeeded; a test has to check
// which one. False means that the real time ran out.
bool LauncherScene::RunToEnd(double realSeconds) {
  return RunUntil(
      [this] {
        const HotFixStart* start = Start();
        const SceneObject* panel = Panel();
        return engine_->App().QuitRequested() || (start && !start->StopReason().empty()) ||
               (GameObjectMade() && (!panel || !panel->ActiveInHierarchy()));
      },
      realSeconds);
}

HotFixUI* LauncherScene::Window() const { return engine_->FindObjectOfType<HotFixUI>(true); }

// Null without a HotFixStart as well as with an empty panel reference; RunToEnd takes both as a
// hidden panel.
SceneObject* LauncherScene::Panel() const {
  const HotFixStart* start = Start();
  return start ? start->PnlDownLoadObj.Get() : nullptr;
}

ViewState LauncherScene::View() const { return UIView(UIManager::Instance()); }

int LauncherScene::DialogCount() const {
  int count = 0;
  if (SceneObject* root = UIManager::Instance().m_WndRoot.Get())
    for (int i = 0; i < root->ChildCount(); ++i)
      if (root->Child(i)->GetComponent<CommonConfirm>() && !root->Child(i)->IsDestroyPending()) ++count;
  return count;
}

LauncherScene::Dialog LauncherScene::FrontDialog() const {
  Dialog dialog;
  SceneObject* root = UIManager::Instance().m_WndRoot.Get();
  if (!root) return dialog;
  // Goes backwards because the last sibling is in front. With children A, B and C, where C is
  // pending destruction, B is reported.
  for (int i = root->ChildCount() - 1; i >= 0; --i) {
    SceneObject* child = root->Child(i);
    auto* confirm = child->GetComponent<CommonConfirm>();
    if (!confirm || child->IsDestroyPending()) continue;
    dialog.title = confirm->m_Title ? confirm->m_Title->text : "";
    dialog.text = confirm->m_Des ? confirm->m_Des->text : "";
    if (confirm->m_ConfirmBtn) dialog.confirm = HeadlessView::PathOf(*confirm->m_ConfirmBtn->Owner());
    if (confirm->m_CancleBtn) dialog.cancel = HeadlessView::PathOf(*confirm->m_CancleBtn->Owner());
    break;
  }
  return dialog;
}

}  // namespace hotstart::test
