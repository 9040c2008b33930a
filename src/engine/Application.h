#pragma once
// The application as the game sees it: its folders, the running platform, internet
// reachability, the screen size and a quit request. All settable, so tests and tools can
// place them.

#include <optional>
#include <string>
#include <string_view>

namespace hotstart {

enum class RuntimePlatform { WindowsPlayer, Android, IPhonePlayer, WebGL, WindowsEditor, Other };

// "Windows", "Android", "iPhone", "WebGL", "WindowsEditor", "Other" (any letter case).
[[nodiscard]] std::optional<RuntimePlatform> PlatformFromName(std::string_view name);
[[nodiscard]] std::string_view PlatformName(RuntimePlatform platform);

enum class NetworkReachability { NotReachable, ViaCarrier, ViaLocalArea };

class Application {
 public:
  // Package data path: the installed application (on Android the .apk file's folder
  // holds the package; "jar:file://" + this + "!/assets/..." addresses its assets).
  std::string dataPath = ".";
  // Packed assets shipped with the application (streaming assets).
  std::string streamingAssetsPath = "./StreamingAssets";
  // Persistent data folder, without a trailing "/".
  std::string persistentDataPath = "./persistent";
  RuntimePlatform platform = RuntimePlatform::Other;
  NetworkReachability reachability = NetworkReachability::ViaLocalArea;
  // The screen in pixels; a portrait phone screen until set.
  int screenWidth = 1080;
  int screenHeight = 1920;

  // Records the request; the engine ends its loop at the end of the current frame. Never
  // exits the process.
  void Quit() { quitRequested_ = true; }
  [[nodiscard]] bool QuitRequested() const { return quitRequested_; }

 private:
  bool quitRequested_ = false;
};

}  // namespace hotstart
