// Any bytes through the graph reader and the two typed readers; a graph that reads must
// write and read back to the same stream.
#include <cstdint>
#include <cstdlib>

#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/resources/AssetBundleConfig.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)hotstart::ReadABMD5(bytes);
  (void)hotstart::ReadAssetBundleConfig(bytes);
  auto graph = hotstart::NrbfReader::Read(bytes);
  if (!graph) return 0;
  auto written = hotstart::NrbfWriter::Write(graph.Value());
  if (!written) return 0;  // e.g. a member whose declared primitive type the value lacks
  auto again = hotstart::NrbfReader::Read(written.Value());
  if (!again) std::abort();
  auto twice = hotstart::NrbfWriter::Write(again.Value());
  if (!twice || twice.Value() != written.Value()) std::abort();
  return 0;
}
