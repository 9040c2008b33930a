#pragma once
// The runtime of the game's code. The game's code is a native shared library built against
// libhotstart; it is loaded from bytes in memory (a sealed anonymous file, so nothing is
// written to disk) and binds to the libhotstart that the host has loaded, so that its static
// registrations (components, windows) land in the host's registries. Loaded code is never
// unloaded: the same bytes loaded again give the module already loaded, other bytes make a
// new module whose registrations replace those of the same names.
//
// A code library may be built with hidden symbol visibility (-fvisibility=hidden,
// -fvisibility-inlines-hidden): the system's headers define no storage. The singletons'
// instances and every setting held in a class are defined in the library, which exports its
// namespace, so the game code's references bind to the library's one copy.
//
// A code library carries the version of hotstart it was built against, in an ELF note that
// the CMake package's hotstart_game_library() puts into it: owner "hotstart", type 1, the text
// "major.minor.patch" with a terminating 0 byte. The runtime reads it from the bytes before
// anything of the library runs, and refuses a library without it or built against another
// major.minor version: its headers, and so its classes, may differ from the host's.
//
// Beside the code it keeps the supplementary metadata images (MetadataImage.h), by name.
// One runtime per process; main thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Result.h>
#include <hotstart/platform/MetadataImage.h>

namespace hotstart {

struct CodeModule {
  std::string name;    // the name it was loaded under
  std::string sha256;  // of its bytes, 64 lower-case hexadecimal digits
  void* handle = nullptr;
  int descriptor = -1;  // the sealed file it was loaded from, open for the process's life
};

class CodeRuntime {
 public:
  [[nodiscard]] static CodeRuntime& Instance();

  static constexpr std::string_view kVersionNoteName = "hotstart";
  static constexpr std::uint32_t kVersionNoteType = 1;
  // The version of this hotstart, "major.minor.patch".
  [[nodiscard]] static std::string_view Version();

  // Loads the code library in `bytes` under `name` (a label for diagnostics) and runs its
  // static initialisers. The module already loaded when the same bytes were loaded before.
  // The error names the library and gives the loader's own text, or, for a library without
  // this hotstart's major.minor version note, both versions.
  [[nodiscard]] Result<const CodeModule*> LoadAssembly(std::span<const std::uint8_t> bytes, std::string_view name);
  // Every module loaded, in load order.
  [[nodiscard]] const std::vector<std::unique_ptr<CodeModule>>& Modules() const { return modules_; }

  // Takes in one metadata image. The result says why an image is not taken; an image of a
  // name already loaded is not taken again (ALREADY_LOADED).
  [[nodiscard]] MetadataResult LoadMetadata(std::span<const std::uint8_t> image, MetadataMode mode);
  // The image of that name, or nullptr.
  [[nodiscard]] const MetadataImage* FindMetadata(std::string_view name) const;

  // For tests that share one process: forgets every module and image, so that the runtime
  // is as a new process starts. The libraries stay loaded (loaded code is never unloaded) and
  // their modules alive; the same bytes loaded again make a new copy whose static
  // initialisers run again.
  void ForgetLoadedForTests();

 private:
  CodeRuntime() = default;
  std::vector<std::unique_ptr<CodeModule>> modules_;
  std::vector<std::unique_ptr<CodeModule>> forgotten_;  // by ForgetLoadedForTests
  std::map<std::string, MetadataImage, std::less<>> metadata_;
};

}  // namespace hotstart
