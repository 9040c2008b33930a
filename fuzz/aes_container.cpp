// Any bytes as an encrypted container file and as ciphertext: decryption fails cleanly or
// gives plain bytes, never crashes; any bytes as plain text round-trip through a container.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include <hotstart/foundation/AES.h>
#include <hotstart/foundation/Base64.h>
#include <hotstart/foundation/FileTool.h>
#include <hotstart/platform/Log.h>

namespace {

struct Removed {
  std::string path;
  ~Removed() { ::unlink(path.c_str()); }
};

const std::string& ContainerPath() {
  static const Removed file{[] {
    hotstart::Log::SetConsoleOutput(false);
    // Memory-backed where there is such a folder: every input is written and flushed.
    std::string folder = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return folder + "/hotstart-fuzz-container-" + std::to_string(::getpid());
  }()};
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  const auto& path = ContainerPath();
  if (!hotstart::FileTool::ReplaceFile(path, bytes)) std::abort();
  (void)hotstart::AES::AESFileByteDecrypt(path, "Pirla");
  (void)hotstart::AES::AESDecrypt(bytes, "Pirla");
  (void)hotstart::AES::AESDecrypt(std::string_view(reinterpret_cast<const char*>(data), size), "Pirla");
  auto decoded = hotstart::Base64::Decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (decoded && hotstart::Base64::Decode(hotstart::Base64::Encode(*decoded)) != decoded) std::abort();
  if (size == 0 || hotstart::AES::IsContainer(bytes)) return 0;
  // A plain file becomes a container of 10 + 16 * (n / 16 + 1) bytes and reads back.
  if (!hotstart::AES::AESFileEncrypt(path, "Pirla")) std::abort();
  auto container = hotstart::AES::AESFileByte(path);
  if (!container || container->size() != 10 + (size / 16 + 1) * 16) std::abort();
  auto plain = hotstart::AES::AESFileByteDecrypt(path, "Pirla");
  if (!plain || *plain != hotstart::Bytes(data, data + size)) std::abort();
  return 0;
}
