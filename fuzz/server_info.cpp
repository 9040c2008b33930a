// Any text as a server information document; what reads must write and read back equal.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <hotstart/foundation/BinarySerializeOpt.h>
#include <hotstart/hotpatch/ABMD5.h>
#include <hotstart/hotpatch/ServerInfo.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)hotstart::BinarySerializeOpt::XmlFromText<hotstart::ABMD5>(text);
  auto info = hotstart::BinarySerializeOpt::XmlFromText<hotstart::ServerInfo>(text);
  if (!info) return 0;
  auto back = hotstart::BinarySerializeOpt::XmlFromText<hotstart::ServerInfo>(
      hotstart::BinarySerializeOpt::XmlToText(info.Value()));
  if (!back) std::abort();
  // NaN sizes compare unequal to themselves; compare the texts instead.
  if (hotstart::BinarySerializeOpt::XmlToText(back.Value()) != hotstart::BinarySerializeOpt::XmlToText(info.Value()))
    std::abort();
  return 0;
}
