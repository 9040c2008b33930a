// Metadata images from outside (downloaded bundles): reading must give a result for any
// input, and an image read as OK must write back to the same bytes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <hotstart/platform/MetadataImage.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  auto read = hotstart::MetadataImage::Read(bytes);
  if (read.result != hotstart::MetadataResult::OK) return 0;
  const hotstart::Bytes again = read.image.Write();
  if (again.size() != size || !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
  return 0;
}
