// Any bytes through the graph reader and the two typed readers; a graph that reads must
// write and read back to the same stream, and the streaming configuration reader must
// agree with the configuration read through the graph.
#include <cstdint>
#include <cstdlib>

#include <hotstart/foundation/NrbfReader.h>
#include <hotstart/foundation/NrbfWriter.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/resources/AssetBundleConfig.h>
#include "support/ConfigOracle.h"

namespace {

// What the graph alone refuses: it checks every reference and every cycle, the streaming
// reader only what the configuration reaches (where a cycle cannot close).
bool GraphOnly(const std::string& error) {
  return error.find("a cycle of references") != std::string::npos || error.find("never defines") != std::string::npos;
}
// Refused by both, but found at another point: the graph sees an id defined twice where
// the second definition stands, the streaming reader once the stream has ended.
bool FoundElsewhere(const std::string& error) { return error.find("defined twice") != std::string::npos; }

void CompareConfigs(std::span<const std::uint8_t> bytes) {
  const auto streamed = hotstart::ReadAssetBundleConfig(bytes);
  const auto graph = hotstart::test::ReadConfigThroughTheGraph(bytes);
  if (graph) {
    if (!streamed || streamed.Value() != graph.Value() || streamed->ABList.IsNull() != graph->ABList.IsNull())
      std::abort();
  } else if (!GraphOnly(graph.Error())) {
    if (streamed || (streamed.Error() != graph.Error() && !FoundElsewhere(graph.Error()))) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  (void)hotstart::ReadABMD5(bytes);
  CompareConfigs(bytes);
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
