#pragma once
// Zip archives for tests (an Android package's "assets/..." entries, say).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace hotstart::test {

// Writes a new archive at `path` holding `entries` (name, content), deflated. Throws
// std::runtime_error naming the archive when it cannot.
void WriteZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries);

}  // namespace hotstart::test
