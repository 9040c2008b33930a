// Construction, folders and addresses, the version text and the services for the game code.
#include <hotstart/hotpatch/HotPatchManager.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <thread>
#include <vector>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/core/UniqueFd.h>
#include <hotstart/engine/BuiltinResources.h>
#include <hotstart/engine/Component.h>
#include <hotstart/engine/Engine.h>
#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/CryptoSettings.h>
#include <hotstart/foundation/PathRules.h>
#include <hotstart/foundation/SingletonStorage.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/DownloadAssetBundle.h>
#include <hotstart/hotpatch/HotAddress.h>
#include <hotstart/hotpatch/ServerInfo.h>
#include <hotstart/hotpatch/VerInfo.h>
#include <hotstart/platform/AndroidBridge.h>

namespace hotstart {

template class Singleton<HotPatchManager>;

std::string HotPatchManager::hotResUrl = "http://{0}";
std::string HotPatchManager::hotResDir = "/HotFix/";
std::string HotPatchManager::hotUrl;

HotPatchManager::Settings& HotPatchManager::Config() {
  static Settings settings;
  return settings;
}

namespace {

constexpr const char* kNoVerInfo =
    "HotPatchManager: the scene has no object \"VerInfo\" with its settings; the hot-resource address is empty";

bool hotUrlInitialised = false;

std::string PersistentPath() {
  Engine* engine = Engine::Current();
  return engine ? engine->App().persistentDataPath : std::string();
}

std::vector<std::string> SplitKeepEmpty(std::string_view text, char separator) {
  std::vector<std::string> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = text.find(separator, start);
    pieces.emplace_back(text.substr(start, at - start));
    if (at == std::string_view::npos) return pieces;
    start = at + 1;
  }
}

// The address and folder of the settings; nullopt without them.
std::optional<std::string> ComposeHotUrl() {
  VerInfo* info = VerInfo::Find();
  if (!info) return std::nullopt;
  HotPatchManager::hotResDir = info->hotResDir;
  return info->hotResURL + info->hotResDir;
}

}  // namespace

HotPatchManager::HotPatchManager() {
  std::string persistent = PersistentPath();
  m_UnPackPath = persistent + "/Origin";
  m_DownLoadPath = persistent + "/DownLoad";
  m_ServerXmlPath = persistent + "/ServerInfo.xml";
  m_LocalXmlPath = persistent + "/LocalInfo.xml";
  m_CdnPath = persistent + "/cdn.json";
  m_TempPath = persistent + "/" + kTempFolder;
  m_LockPath = persistent + "/" + kLockFile;
  if (!hotUrlInitialised) {
    hotUrlInitialised = true;
    if (Engine* engine = Engine::Current()) hotUrl = engine->App().dataPath + "/../HotFix/";
  }
  if (auto url = ComposeHotUrl()) {
    hotUrl = *url;
    cdnUrl = *url;
  } else {
    Log::Error(kNoVerInfo);
    hotUrl.clear();
  }
}

HotPatchManager::~HotPatchManager() = default;

Component* HotPatchManager::Host() const { return m_Mono.Get(); }

std::int64_t HotPatchManager::PatchBodyLimit(float sizeKilobytes) {
  // A size that is no finite number at or above 0 never reaches here (the version check
  // refuses the document); 0 still allows the margin.
  const double kilobytes = std::isfinite(sizeKilobytes) && sizeKilobytes > 0 ? sizeKilobytes : 0.0;
  const double bytes = std::ceil(kilobytes * (1.0 + 1.0 / 65536)) * 1024.0;
  constexpr double kMarginBytes = 4096;
  return static_cast<std::int64_t>(std::min(bytes + kMarginBytes, 9.0e18));
}

bool HotPatchManager::HoldFolder() {
  if (m_FolderLock) return true;
  const std::string folder = std::filesystem::path(m_LockPath).parent_path().string();
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  UniqueFd file(::open(m_LockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (!file) {
    m_FolderError = "cannot open the lock file " + m_LockPath + ": " + std::strerror(errno);
    Log::Error("HotPatchManager: " + m_FolderError);
    return false;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(Config().folderWaitSeconds);
  bool told = false;
  while (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == ENOLCK || errno == EOPNOTSUPP || errno == ENOSYS) {
      // A file system without locks: the folder is used as before, unguarded.
      Log::Warning("HotPatchManager: the persistent folder " + folder +
                   " cannot be locked against a second run: " + std::strerror(errno));
      break;
    }
    if (errno != EWOULDBLOCK) {
      m_FolderError = "cannot lock " + m_LockPath + ": " + std::strerror(errno);
      Log::Error("HotPatchManager: " + m_FolderError);
      return false;
    }
    // The holder's process id, written once it took the lock.
    std::string holder(32, '\0');
    const ssize_t got = ::pread(file.Get(), holder.data(), holder.size() - 1, 0);
    holder.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    holder = holder.substr(0, holder.find_first_not_of("0123456789"));
    const std::string other = holder.empty() ? "another run" : "another run (process " + holder + ")";
    if (!told) {
      Log::Info("HotPatchManager: the persistent folder " + folder + " is in use by " + other + "; waiting up to " +
                text::Shortest(static_cast<float>(Config().folderWaitSeconds)) + " s");
      told = true;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      m_FolderError = "the persistent folder " + folder + " is in use by " + other + "; waited " +
                      text::Shortest(static_cast<float>(Config().folderWaitSeconds)) + " s";
      Log::Error("HotPatchManager: " + m_FolderError);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const std::string pid = std::to_string(::getpid()) + "\n";
  if (::ftruncate(file.Get(), 0) != 0 || ::pwrite(file.Get(), pid.data(), pid.size(), 0) < 0)
    Log::Warning("HotPatchManager: cannot write the process id into " + m_LockPath + ": " + std::strerror(errno));
  m_FolderError.clear();
  m_FolderLock = std::make_unique<UniqueFd>(std::move(file));
  return true;
}

void HotPatchManager::RemoveLeftovers() {
  if (m_LeftoversRemoved) return;
  m_LeftoversRemoved = true;
  std::error_code ec;
  if (!std::filesystem::exists(m_TempPath, ec)) return;
  const auto removed = std::filesystem::remove_all(m_TempPath, ec);
  if (ec) {
    Log::Error("HotPatchManager: cannot remove the temporary files of an earlier run in " + m_TempPath + ": " +
               ec.message());
  } else if (removed > 1) {
    Log::Info("HotPatchManager: removed " + std::to_string(removed - 1) + " temporary files of an earlier run");
  }
}

std::string HotPatchManager::TempFolder() {
  std::error_code ec;
  std::filesystem::create_directories(m_TempPath, ec);
  if (!ec) return m_TempPath;
  Log::Error("HotPatchManager: cannot create the temporary folder " + m_TempPath + ": " + ec.message());
  return {};
}

std::string HotPatchManager::ComputeABPath(const std::string& name) const {
  auto it = m_HotFixDic.find(name);
  if (it == m_HotFixDic.end() || !it->second) return {};
  return m_DownLoadPath + "/" + name;
}

std::string HotPatchManager::ABStreamPath() {
  Engine* engine = Engine::Current();
  if (!engine) return "/AssetBundle/";
  const Application& app = engine->App();
  if (app.platform == RuntimePlatform::Android) return "jar:file://" + app.dataPath + "!/assets/AssetBundle/";
  return app.streamingAssetsPath + "/AssetBundle/";
}

std::string HotPatchManager::ABLoadPath() const { return m_UnPackPath + "/"; }

std::string HotPatchManager::BundleReadPath(const std::string& name) const {
  std::string path = ComputeABPath(name);
  return path.empty() ? ABLoadPath() + text::AsciiLower(name) : path;
}

std::string HotPatchManager::PackedBundlePath(const std::string& name) {
  return ABStreamPath() + text::AsciiLower(name);
}

std::string HotPatchManager::HotResDir() {
  VerInfo* info = VerInfo::Find();
  if (!info) {
    Log::Error(kNoVerInfo);
    return {};
  }
  hotResDir = info->hotResDir;
  return hotResDir;
}

std::string HotPatchManager::HotUrl() {
  auto url = ComposeHotUrl();
  if (!url) {
    Log::Error(kNoVerInfo);
    hotUrl.clear();
    return {};
  }
  hotUrl = *url;
  return hotUrl;
}

std::string HotPatchManager::SetHotUrl(const std::string& url) {
  std::string address = text::Substitute(hotResUrl, url);
  VerInfo* info = VerInfo::Find();
  if (!info) {
    Log::Error("HotPatchManager: cannot make " + address + " the hot-resource address: no scene object \"VerInfo\"");
    return address;
  }
  info->hotResURL = address;
  hotUrl = address;
  return address;
}

void HotPatchManager::ReadVersion() {
  Engine* engine = Engine::Current();
  std::optional<std::string> text = engine ? engine->Resources().LoadText("Version") : std::nullopt;
  if (!text) {
    m_VersionTextError = "there is no version text \"Version\"";
    Log::Error("未读到本地版本！");
    return;
  }
  std::string firstLine = SplitKeepEmpty(*text, '\n').front();
  std::vector<std::string> parts = SplitKeepEmpty(firstLine, ';');
  if (parts.size() < 2) {
    m_VersionTextError = "the first line of the version text \"Version\" has no \";\"";
    return;
  }
  std::vector<std::string> version = SplitKeepEmpty(parts[0], '|');
  std::vector<std::string> pack = SplitKeepEmpty(parts[1], '|');
  if (version.size() < 2 || pack.size() < 2) {
    m_VersionTextError = "the first line of the version text \"Version\" has no label|value pairs";
    Log::Error("HotPatchManager: the first line of the version text has no label|value pairs; version unchanged");
    return;
  }
  m_VersionTextError.clear();
  m_CurVersion = version[1];
  m_CurPackName = pack[1];
}

std::optional<Bytes> HotPatchManager::AbData(const std::string& m_ABConfigABName) const {
  if (!IsPlainSegment(m_ABConfigABName)) {
    Log::Error("HotPatchManager.AbData: '" + HotAddress::ForLog(m_ABConfigABName) + "' is no plain bundle name");
    return std::nullopt;
  }
  return AES::AESFileByteDecrypt(BundleReadPath(m_ABConfigABName), CryptoSettings::BundlePassPhrase());
}

std::string HotPatchManager::ServerVersion() const {
  if (!m_ServerInfo || !m_GameVersion || m_GameVersion->Patches.empty() || m_ServerInfo->GameVersion.empty()) return {};
  return m_ServerInfo->GameVersion.front().Version + "." + std::to_string(m_GameVersion->Patches.back().Version);
}

void HotPatchManager::RuntimeExecAsync(const std::string& command) { android::RuntimeExecAsync(command); }

}  // namespace hotstart
