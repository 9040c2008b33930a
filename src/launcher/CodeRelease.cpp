/*
 * Compares release numbers to decide whether code may start, and keeps the highest one in a small
 * text record. Started supplies the number that Admit takes as `started`, and Raise stores a
 * number for later starts. Admit itself touches no file, so it depends wholly on the numbers it is
 * given. Started and Raise read the record through the same helper but treat an unreadable one
 * differently: one warns and the other overwrites it.
 */
#include <hotstart/launcher/CodeRelease.h>

#include <filesystem>
#include <optional>

#include <hotstart/core/Log.h>
#include <hotstart/core/Text.h>
#include <hotstart/foundation/AssetSignature.h>
#include <hotstart/foundation/FileTool.h>

namespace hotstart {

std::string CodeRelease::RecordPath(const std::string& persistentFolder) { return persistentFolder + "/" + kFileName; }

namespace {

// The record's number, 0 when there is none; nothing when it is unreadable, with why.
std::optional<std::uint64_t> ReadRecord(const std::string& path, std::string& why) {
  std::error_code ec;
  // The non-throwing form also returns false when the path cannot be examined, which then counts
  // as no record.
  if (!std::filesystem::exists(path, ec)) return 0;
  auto content = FileTool::ReadFile(path);
  if (!content) {
    why = " (" + content.Error() + ")";
    return std::nullopt;
  }
  // A view into `content`, valid only while that lives. One line feed is dropped, so "7\n" is
  // parsed as "7"; any other surplus character is left for ParseRelease to judge.
  std::string_view text(reinterpret_cast<const char*>(content->data()), content->size());
  if (text.ends_with('\n')) text.remove_suffix(1);
  // `why` stays empty when the text does not parse, so the warning then names the file without a
  // cause.
  return AssetSignature::ParseRelease(text);
}

}  // namespace

std::uint64_t CodeRelease::Started(const std::string& persistentFolder) {
  // Without a folder there is no record to look for, so this is 0 without a warning.
  if (persistentFolder.empty()) return 0;
  const std::string path = RecordPath(persistentFolder);
  std::string why;
  auto release = ReadRecord(path, why);
  if (!release) {
    Log::Warning("the code release record '" + text::Printable(path) + "' is unreadable" + why +
                 "; it counts as release 0");
    return 0;
  }
  return *release;
}

Result<void> CodeRelease::Raise(const std::string& persistentFolder, std::uint64_t release) {
  if (persistentFolder.empty()) return Result<void>::Failure("no persistent folder to keep the code release in");
  const std::string path = RecordPath(persistentFolder);
  std::string why;
  // With 7 recorded, 5 and 7 leave the file alone and 8 replaces it. An unreadable record fails
  // the first test, so it is replaced whatever `release` is. A missing one reads as 0, so raising
  // to 0 creates no file.
  if (auto recorded = ReadRecord(path, why); recorded && release <= *recorded) return {};
  return FileTool::ReplaceFile(path, ToBytes(std::to_string(release) + "\n"));
}

Result<std::uint64_t> CodeRelease::Admit(const std::vector<Signed>& assets, std::uint64_t started,
                                         std::uint64_t packed) {
  using R = Result<std::uint64_t>;
  // Also guards front() and back() below, which need at least one element.
  if (assets.empty()) return R::Failure("no code to start; nothing is loaded");
  auto quoted = [](const std::string& name) {
    std::string out;  // appended: GCC 12 warns falsely on "'" + std::string at -O3
    return out.append("'").append(text::Printable(name)).append("'");
  };
  const Signed& first = assets.front();
  for (const Signed& asset : assets)
    if (asset.release != first.release)
      return R::Failure(quoted(asset.name) + " is release " + std::to_string(asset.release) + ", but " +
                        quoted(first.name) + " is release " + std::to_string(first.release) + "; nothing is loaded");
  // The code is named: it is what runs.
  const Signed& code = assets.back();
  const std::string older = quoted(code.name) + " release " + std::to_string(code.release) + " is older than release ";
  // Equality passes, so the same release can start again: with `started` 7 and `packed` 5, release
  // 7 is admitted and 6 refused. Code older than both is reported against `started`.
  if (code.release < started)
    return R::Failure(older + std::to_string(started) + ", which this device has already started; nothing is loaded");
  if (code.release < packed)
    return R::Failure(older + std::to_string(packed) + ", which is packed with this application; nothing is loaded");
  return code.release;
}

}  // namespace hotstart
