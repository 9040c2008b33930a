// Game code libraries from outside (downloaded bundles): the note reader must give notes or an
// error for any input and never read outside it; every note it gives lies inside the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include <hotstart/platform/ElfNote.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto notes = hotstart::ElfNotes::Read(std::span<const std::uint8_t>(data, size));
  if (!notes) return 0;
  for (const auto& note : notes.Value())
    if (note.name.size() > size || note.desc.size() > size) std::abort();
  return 0;
}
