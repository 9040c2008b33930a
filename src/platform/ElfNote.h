#pragma once
// The notes of an ELF file (32 or 64 bits, either byte order), read from its bytes without
// loading it: the loader's notes, those of the program header's note segments (PT_NOTE). The
// bytes come from outside (downloaded code), so every offset and size is checked against
// them; nothing is read outside `bytes`.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <hotstart/core/Bytes.h>
#include <hotstart/core/Result.h>

namespace hotstart {

struct ElfNote {
  std::string name;  // the owner's name, without its terminating 0
  std::uint32_t type = 0;
  Bytes desc;
};

class ElfNotes {
 public:
  // Every note of the note segments, in file order. The error says why the bytes are no
  // ELF file whose note segments can be read (too short, no ELF header, a segment or note
  // that runs past the end).
  [[nodiscard]] static Result<std::vector<ElfNote>> Read(std::span<const std::uint8_t> bytes);
};

}  // namespace hotstart
