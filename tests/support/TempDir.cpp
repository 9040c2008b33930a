/*
 * Creates a uniquely named folder, offers whole-file reads and writes below it, and deletes the
 * tree on destruction. Failures to create or open throw, while cleanup ignores its errors.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace hotstart::test {

TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "hotstart-test-XXXXXX").string();
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // A test may have taken rights away from the folder, which would stop its removal. The
  // error_code overloads keep a filesystem error from throwing out of the destructor.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path TempDir::Write(std::string_view relative, std::string_view content) const {
  auto full = path_ / relative;
  std::filesystem::create_directories(full.parent_path());
  WriteFile(full, content);
  return full;
}

std::string TempDir::Read(std::string_view relative) const { return ReadFile(path_ / relative); }

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void WriteFile(const std::filesystem::path& path, std::string_view content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path.string());
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
}

}  // namespace hotstart::test
