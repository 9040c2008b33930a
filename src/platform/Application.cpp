#include <hotstart/platform/Application.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace hotstart {
namespace {

constexpr std::array<std::pair<RuntimePlatform, std::string_view>, 6> kNames{{
    {RuntimePlatform::WindowsPlayer, "Windows"},
    {RuntimePlatform::Android, "Android"},
    {RuntimePlatform::IPhonePlayer, "iPhone"},
    {RuntimePlatform::WebGL, "WebGL"},
    {RuntimePlatform::WindowsEditor, "WindowsEditor"},
    {RuntimePlatform::Other, "Other"},
}};

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) {
    return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<RuntimePlatform> PlatformFromName(std::string_view name) {
  for (const auto& [platform, text] : kNames)
    if (EqualsIgnoringCase(name, text)) return platform;
  return std::nullopt;
}

std::string_view PlatformName(RuntimePlatform platform) {
  for (const auto& [p, text] : kNames)
    if (p == platform) return text;
  return "Other";
}

}  // namespace hotstart
