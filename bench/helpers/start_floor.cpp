// The floor of a second start: the same work done directly, without the road or a scene: the
// MD5 of every packed bundle and of its copy, the bundle configuration read, and the code
// library read from its downloaded bundle and loaded. Arguments: the packed bundle folder,
// the persistent folder.
#include <cstdio>
#include <filesystem>
#include <string>

#include <hotstart/core/Log.h>
#include <hotstart/engine/AssetBundle.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/MD5Manager.h>
#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/resources/AssetBundleConfig.h>

using namespace hotstart;
namespace fs = std::filesystem;

namespace {

std::shared_ptr<AssetBundle> Bundle(const fs::path& path) {
  auto plain = AES::AESFileByteDecrypt(path.string(), CryptoSettings::BundlePassPhrase());
  return plain ? AssetBundle::LoadFromMemory(*plain, path.filename().string()) : nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return 64;
  Log::SetConsoleOutput(false);
  const fs::path packed = argv[1];
  const fs::path persistent = argv[2];
  std::size_t digests = 0;
  for (const auto& entry : fs::directory_iterator(packed))
    for (const fs::path& file : {entry.path(), persistent / "Origin" / entry.path().filename()})
      if (MD5Manager::Instance().BuildFileMd5(file.string())) ++digests;
  auto configBundle = Bundle(persistent / "Origin/assetbundleconfig");
  auto configText = configBundle ? configBundle->LoadAsset<TextAsset>("assetbundleconfig") : Handle<TextAsset>();
  auto config = configText ? ReadAssetBundleConfig(configText->GetBytes()) : Result<AssetBundleConfig>::Failure("none");
  auto code = Bundle(persistent / "DownLoad/code");
  auto library = code ? code->LoadAsset<TextAsset>("GameCode.dll.bytes") : Handle<TextAsset>();
  if (!config || !library) return 1;
  auto loaded = CodeRuntime::Instance().LoadAssembly(library->GetBytes(), "GameCode.dll");
  if (!loaded) {
    std::fprintf(stderr, "%s\n", loaded.Error().c_str());
    return 1;
  }
  return digests > 0 ? 0 : 1;
}
