#pragma once
// The start-up component of the first scene and the one place that hands over to the game's
// code. On its first frame it scales the canvas to the screen's shape and shows the loading
// panel. When the hot-update window has finished, GameStart loads the bundle configuration,
// the four supplementary metadata images and the game's code library out of their bundles
// into the code runtime, lets the scene starter make the game's first scene object, and one
// frame plus one second later brings the window root to the front and hides the panel.
//
// Code from the network runs only when it is signed: the code library and the four images
// load only when each carries a valid signature (AssetSignature.h) under the trusted public
// key for its own name, all for one release that is not older than one already started nor
// than the packed code's (CodeRelease.h); otherwise, or without a key, nothing is loaded. A
// start that cannot go on (an asset missing, a signature or release refused, code the
// runtime refuses) stops in order: an error line says why and a dialog, whose buttons quit,
// tells the player.
//
// The first component made registers as the instance (MonoSingleton); its object is kept
// across scene loads. Main thread only.

#include <optional>
#include <string>
#include <vector>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>
#include <hotstart/engine/Object.h>
#include <hotstart/engine/Routine.h>
#include <hotstart/engine/SceneObject.h>
#include <hotstart/foundation/MonoSingleton.h>
#include <hotstart/foundation/NrbfGraph.h>
#include <hotstart/foundation/SerializeMapping.h>
#include <hotstart/platform/Ed25519.h>

namespace hotstart {

class TextAsset;

class HotFixStart : public MonoSingleton<HotFixStart> {
 public:
  // The scene path of the loading panel, found when PnlDownLoadObj is not set.
  static constexpr const char* kPanelPath = "Canvas/WndRoot/PnlDownLoad";
  // 16:9 as the single-precision constant the scaling compares against.
  static constexpr float kReferenceAspect = 1.7777778f;
  // The texts of the dialog of a stopped start.
  static constexpr const char* kStopTitle = "启动失败";
  static constexpr const char* kStopText = "游戏代码加载失败,请检查网络后重新启动游戏.";

  // The loading panel; found by kPanelPath when not set or no longer alive. Stored: "PnlDownLoadObj".
  Handle<SceneObject> PnlDownLoadObj;
  // Whether GameStart loads the metadata images and the code library. Stored: "IsHot".
  bool IsHot = true;

  // The asset names of the four metadata images, in load order (a build setting).
  [[nodiscard]] static const std::vector<std::string>& AOTMetaAssemblyNames();
  // The asset name of the game's code library (a build setting).
  [[nodiscard]] static const std::string& CodeAssemblyName();

  // The public key that code and metadata images must be signed with; none refuses all.
  static void SetTrustedKey(std::optional<Ed25519PublicKey> key) { trustedKey_ = std::move(key); }
  [[nodiscard]] static const std::optional<Ed25519PublicKey>& TrustedKey() { return trustedKey_; }

  // The bytes of the text asset `dllName` from its bundle (loaded again on every call; its
  // bundle use is kept). Nothing when the configuration has no such asset (logged as
  // "error: dllName=<name>"), or its bundle or text asset is missing (not logged).
  [[nodiscard]] static std::optional<Bytes> GetAssetData2(const std::string& dllName);
  // `obj` as an [MS-NRBF] graph: exactly the bytes written; the serialiser's error otherwise.
  template <class T>
  [[nodiscard]] static Result<Bytes> Object2Bytes(const T& obj) {
    return NrbfMapping<T>::Write(obj);
  }
  [[nodiscard]] static Result<Bytes> Object2Bytes(const NrbfGraph& graph);

  // The loading panel, or nullptr (see PnlDownLoadObj).
  [[nodiscard]] SceneObject* DownLoadObj();
  // Loads the configuration (read again with `isNew`) and the code, then starts the scene.
  // Once loaded, a call without new files only starts the scene again. After a stop (see
  // StopReason) nothing more starts.
  void GameStart(bool isNew);
  // Starts the scene-start routine and nothing else; nothing after a stop.
  void LoadGame();

  // Why the start stopped; empty while it has not.
  [[nodiscard]] const std::string& StopReason() const { return stopReason_; }
  // How many scene starts (the routine that GameStart and LoadGame start) have run to their
  // end: the scene starter has been asked for the first scene object and the panel hidden.
  [[nodiscard]] int SceneStartsEnded() const { return sceneStartsEnded_; }

  void BindFields(FieldVisitor& fields) override;

 protected:
  // The registration step: registers the instance, then keeps the object across scene loads.
  void Awake() override;
  // The first frame: canvas scaling and the loading panel.
  void Start() override;

 private:
  struct SignedAsset {
    Bytes bytes;
    Handle<TextAsset> signature;
  };
  // The asset and the signature beside it in its bundle; nothing as GetAssetData2 says.
  [[nodiscard]] static std::optional<SignedAsset> LoadSignedAsset(const std::string& name);
  // Loads the signed images and code; false when the start stopped.
  bool LoadCode();
  void StartOnFinish();
  [[nodiscard]] Routine ShowScene();
  // The orderly stop: the error line, then the dialog whose buttons quit.
  void Stop(const std::string& reason);

  bool Isload = false;
  std::string stopReason_;
  int sceneStartsEnded_ = 0;
  static std::optional<Ed25519PublicKey> trustedKey_;
};

// The one instance lives in the library (SingletonStorage.h).
extern template class MonoSingleton<HotFixStart>;

}  // namespace hotstart
