#include <hotstart/platform/CodeRuntime.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <optional>

#include <openssl/evp.h>

#include <hotstart/core/Md5.h>
#include <hotstart/core/Text.h>
#include <hotstart/core/UniqueFd.h>
#include <hotstart/platform/ElfNote.h>

#ifndef HOTSTART_VERSION
#error "HOTSTART_VERSION names this hotstart's version (src/CMakeLists.txt)"
#endif

#ifndef MFD_EXEC
#define MFD_EXEC 0x0010U  // kernels that restrict executable anonymous files want it asked for
#endif

namespace hotstart {
namespace {

std::string Sha256Text(std::span<const std::uint8_t> bytes) {
  std::uint8_t digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest, &size, EVP_sha256(), nullptr) != 1) return {};
  return Md5::HexText(std::span<const std::uint8_t>(digest, size));
}

// An anonymous file of `bytes`, sealed against every change; the error says why not.
Result<UniqueFd> SealedFile(std::span<const std::uint8_t> bytes, const std::string& label) {
  using R = Result<UniqueFd>;
  const unsigned flags = MFD_CLOEXEC | MFD_ALLOW_SEALING;
  const std::string shortLabel = label.substr(0, 200);  // the kernel takes at most 249 bytes
  UniqueFd fd(memfd_create(shortLabel.c_str(), flags | MFD_EXEC));
  if (!fd && errno == EINVAL) fd.Reset(memfd_create(shortLabel.c_str(), flags));  // a kernel without MFD_EXEC
  if (!fd) return R::Failure(std::string("cannot make an anonymous file: ") + std::strerror(errno));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = write(fd.Get(), bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return R::Failure(std::string("cannot fill the anonymous file: ") + std::strerror(errno));
    done += static_cast<std::size_t>(wrote);
  }
  if (fcntl(fd.Get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
    return R::Failure(std::string("cannot seal the anonymous file: ") + std::strerror(errno));
  return fd;
}

// The major and minor numbers of "major.minor[.patch]"; nothing for any other text.
std::optional<std::pair<std::uint32_t, std::uint32_t>> MajorMinor(std::string_view version) {
  std::uint32_t parts[3] = {};
  int count = 0;
  while (count < 3) {
    const std::size_t end = std::min(version.find('.'), version.size());
    const std::string_view digits = version.substr(0, end);
    if (digits.empty() || digits.size() > 9 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
      return std::nullopt;
    parts[count++] = static_cast<std::uint32_t>(std::stoul(std::string(digits)));
    if (end == version.size()) break;
    version.remove_prefix(end + 1);
  }
  if (count < 2 || (count == 3 && version.find('.') != std::string_view::npos)) return std::nullopt;
  return std::pair{parts[0], parts[1]};
}

// Success when the library in `bytes` was built against this hotstart's major.minor; else why not.
Result<void> CheckVersionNote(std::span<const std::uint8_t> bytes) {
  using R = Result<void>;
  const std::string ours(CodeRuntime::Version());
  auto notes = ElfNotes::Read(bytes);
  if (!notes) return R::Failure(notes.Error());
  for (const ElfNote& note : notes.Value()) {
    if (note.name != CodeRuntime::kVersionNoteName || note.type != CodeRuntime::kVersionNoteType) continue;
    std::string_view text(reinterpret_cast<const char*>(note.desc.data()), note.desc.size());
    text = text.substr(0, text.find('\0'));
    const auto theirs = MajorMinor(text);
    if (!theirs)
      return R::Failure("its hotstart version note holds '" + text::Printable(text) +
                        "', which is no version; this is hotstart " + ours);
    if (*theirs != MajorMinor(ours))
      return R::Failure("it was built against hotstart " + text::Printable(text) + ", this is hotstart " + ours +
                        "; it must be built again against this version");
    return {};
  }
  return R::Failure(
      "it carries no hotstart version note (a game library is built with hotstart_game_library()); "
      "this is hotstart " +
      ours);
}

}  // namespace

std::string_view CodeRuntime::Version() { return HOTSTART_VERSION; }

CodeRuntime& CodeRuntime::Instance() {
  static auto* runtime = new CodeRuntime();  // never destroyed: loaded code outlives static users
  return *runtime;
}

Result<const CodeModule*> CodeRuntime::LoadAssembly(std::span<const std::uint8_t> bytes, std::string_view name) {
  using R = Result<const CodeModule*>;
  const std::string label(name);
  const std::string digest = Sha256Text(bytes);
  if (digest.empty()) return R::Failure("cannot load code assembly '" + label + "': no SHA-256 digest");
  for (const auto& module : modules_)
    if (module->sha256 == digest) return module.get();
  if (auto built = CheckVersionNote(bytes); !built)
    return R::Failure("cannot load code assembly '" + label + "': " + built.Error());

  auto file = SealedFile(bytes, label);
  if (!file) return R::Failure("cannot load code assembly '" + label + "': " + file.Error());
  // The path names the open descriptor; the descriptor stays open for the process's life, so
  // no later library is loaded under a path the loader already knows.
  const std::string path = "/proc/self/fd/" + std::to_string(file->Get());
  dlerror();
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!handle) {
    const char* why = dlerror();
    return R::Failure("cannot load code assembly '" + label + "': " + (why ? why : "the loader gave no reason"));
  }
  auto module = std::make_unique<CodeModule>();
  module->name = label;
  module->sha256 = digest;
  module->handle = handle;
  module->descriptor = file->Release();
  modules_.push_back(std::move(module));
  return modules_.back().get();
}

void CodeRuntime::ForgetLoadedForTests() {
  std::move(modules_.begin(), modules_.end(), std::back_inserter(forgotten_));
  modules_.clear();
  metadata_.clear();
}

MetadataResult CodeRuntime::LoadMetadata(std::span<const std::uint8_t> image, MetadataMode mode) {
  (void)mode;  // SuperSet is the one mode: what the image adds is taken as given
  auto read = MetadataImage::Read(image);
  if (read.result != MetadataResult::OK) return read.result;
  if (metadata_.contains(read.image.name)) return MetadataResult::ALREADY_LOADED;
  std::string key = read.image.name;
  metadata_.emplace(std::move(key), std::move(read.image));
  return MetadataResult::OK;
}

const MetadataImage* CodeRuntime::FindMetadata(std::string_view name) const {
  auto it = metadata_.find(name);
  return it == metadata_.end() ? nullptr : &it->second;
}

}  // namespace hotstart
