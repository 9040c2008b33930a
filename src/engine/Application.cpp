/*
 * Translates between platform values and their names, both ways through one table, so the two
 * directions agree.
 */
#include <hotstart/engine/Application.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <hotstart/core/Text.h>

namespace hotstart {
namespace {

// The size must match the rows: a spare element would be value-initialised to WindowsPlayer with
// an empty name, and PlatformFromName("") would then match it.
constexpr std::array<std::pair<RuntimePlatform, std::string_view>, 6> kNames{{
    {RuntimePlatform::WindowsPlayer, "Windows"},
    {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::IPhonePlayer, "iPhone"},
    {RuntimePlatform::WebGL, "WebGL"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::Other, "Other"},
}};

}  // namespace

std::optional<RuntimePlatform> PlatformFromName(std::string_view name) {
  for (const auto& [platform, text] : kNames)
    if (text::EqualsIgnoringAsciiCase(name, text)) return platform;
  return std::nullopt;
}

std::string_view PlatformName(RuntimePlatform platform) {
  for (const auto& [p, text] : kNames)
    if (p == platform) return text;
  return "Other";
}

}  // namespace hotstart
