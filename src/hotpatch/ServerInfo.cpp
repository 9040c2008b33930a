/*
 * Validates the text and size of patch entries without changing them or touching the network.
 * PatchFault returns the first fault it meets, so an entry with several faults reports just one.
 */
#include <hotstart/hotpatch/ServerInfo.h>

#include <algorithm>
#include <cmath>

#include <hotstart/foundation/PathRules.h>
#include <hotstart/foundation/XmlValues.h>
#include <hotstart/hotpatch/HotAddress.h>

namespace hotstart {

bool IsMd5Text(std::string_view text, bool lowerCaseOnly) {
  // The length is tested first, so an empty text is refused although all_of holds for an empty
  // range.
  return text.size() == 32 && std::ranges::all_of(text, [lowerCaseOnly](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (!lowerCaseOnly && c >= 'A' && c <= 'F');
         });
}

std::string PatchFault(const Patch& file) {
  if (file.Name.empty()) return "has no Name";
  if (!IsPlainSegment(file.Name)) return "has the Name '" + HotAddress::ForLog(file.Name) + "', no plain file name";
  if (file.Url.empty()) return "has no Url";
  if (!HotAddress::IsResourceUrl(file.Url))
    return "has the Url '" + HotAddress::ForLog(file.Url) + "', which leaves the hot-resource server";
  // Only emptiness is tested: a Platform text without a known tag is no fault here.
  if (file.Platform.empty()) return "has no Platform";
  if (file.MD5.empty()) return "has no MD5";
  if (!IsMd5Text(file.MD5, false))
    return "has the MD5 '" + HotAddress::ForLog(file.MD5) + "', not 32 hexadecimal digits";
  // The finiteness test is needed for NaN, which compares false with everything and would pass
  // both range checks. A Size of 0 is accepted.
  if (!std::isfinite(file.Size) || file.Size < 0)
    return "has the Size '" + XmlValues::FormatSingle(file.Size) + "', not a size in kilobytes";
  // The limit itself, 16777216 kilobytes, is still accepted.
  if (file.Size > kMaxPatchKilobytes)
    return "has the Size '" + XmlValues::FormatSingle(file.Size) + "', more than the 16 GiB a patch file may have";
  return {};
}

}  // namespace hotstart
