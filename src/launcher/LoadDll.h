#pragma once
// The stand-alone packed loader: a second, simpler start without version check, download,
// bundle configuration or window. On its first frame it reads, one after another through
// file addresses, the start bundle, the game's code library and the four metadata images
// from the packed-asset folder and keeps their bytes; then, with `IsHot`, it loads the images
// and the code into the code runtime, and it creates the start object from the start
// template in the start bundle.
//
// Code runs only from the application's own packed data and only when signed: the code and
// the images are read only through file and package-archive addresses, and with `IsHot`
// each is read with its signature file beside it ("<file>.sig", the Base64 text that
// AssetSignature writes) and loads only when all five verify under the start-up's trusted
// key (HotFixStart::TrustedKey), for one release not older than one already started
// (CodeRelease.h). Otherwise nothing is loaded, nothing is created, and an
// error line says why. Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <hotstart/core/Bytes.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Routine.h>

namespace hotstart {

class LoadDll : public Component {
 public:
  // Whether StartGame loads the metadata images and the code into the code runtime before
  // it creates the start object. Stored: "IsHot".
  bool IsHot = false;

  // The four metadata image names, as HotFixStart::AOTMetaAssemblyNames gives them.
  [[nodiscard]] static const std::vector<std::string>& AOTMetaAssemblyNames();
  // Build settings: the start bundle's file name, the start template's asset name in it.
  [[nodiscard]] static const std::string& StartBundleName();
  [[nodiscard]] static const std::string& StartTemplateName();

  // The bytes the reading routine stored under `dllName`; nothing when none were.
  [[nodiscard]] static std::optional<Bytes> GetAssetData(const std::string& dllName);
  // For tests that share one process: drops every stored file, as a new process starts.
  static void ForgetAssetDataForTests();
  // The file address of the packed asset `asset`: the packed-asset path, "/" and the name,
  // "file://" in front unless the path has a scheme, ".bytes" after a name ending in ".dll".
  [[nodiscard]] static std::string GetWebRequestPath(const std::string& asset);

  // Why the start stopped; empty while it has not.
  [[nodiscard]] const std::string& StopReason() const { return stopReason_; }

  void BindFields(FieldVisitor& fields) override;

 protected:
  void Start() override;

 private:
  [[nodiscard]] Routine DownLoadAssets(std::function<void()> onDownloadComplete);
  void StartGame();
  // Every image and the code read, signed for one release that may start (CodeRelease.h):
  // that release; nothing (stopped) otherwise.
  std::optional<std::uint64_t> CheckCode();
  static void LoadMetadataForAOTAssemblies();
  void Stop(const std::string& reason);

  std::string stopReason_;
  static std::map<std::string, Bytes> s_assetDatas;
  static std::map<std::string, Bytes> s_signatures;
};

}  // namespace hotstart
