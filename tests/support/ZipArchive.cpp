/*
 * Writes zip archives through libzip and turns its failures into exceptions.
 */
#include "support/ZipArchive.h"

#include <stdexcept>

#include <zip.h>

namespace hotstart::test {

void WriteZip(const std::filesystem::path& path, const std::vector<std::pair<std::string, std::string>>& entries) {
  int code = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!archive) throw std::runtime_error("cannot make archive '" + path.string() + "'");
  for (const auto& [name, content] : entries) {
    // The archive copies the bytes when it is closed; `entries` outlives that.
    zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
    // A successful add takes over the source, so it is freed below only after a failed one. A
    // repeated name replaces the earlier entry.
    if (!source || zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE) < 0) {
      const std::string why = zip_strerror(archive);
      if (source) zip_source_free(source);
      zip_discard(archive);
      throw std::runtime_error("cannot add '" + name + "' to archive '" + path.string() + "': " + why);
    }
  }
  // A failed close leaves the archive open, so it must be discarded, and its message copied before
  // that.
  if (zip_close(archive) != 0) {
    const std::string why = zip_strerror(archive);
    zip_discard(archive);
    throw std::runtime_error("cannot write archive '" + path.string() + "': " + why);
  }
}

}  // namespace hotstart::test
