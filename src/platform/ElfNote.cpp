#include <hotstart/platform/ElfNote.h>

#include <elf.h>

#include <algorithm>
#include <cstring>

namespace hotstart {
namespace {

using R = Result<std::vector<ElfNote>>;

// Reads unsigned numbers of the file's byte order at checked offsets.
class Reader {
 public:
  Reader(std::span<const std::uint8_t> bytes, bool bigEndian) : bytes_(bytes), bigEndian_(bigEndian) {}

  // Whether `size` bytes from `offset` lie inside the file.
  [[nodiscard]] bool Holds(std::uint64_t offset, std::uint64_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  // The number of `size` bytes (1 to 8) at `offset`, which the caller has checked.
  [[nodiscard]] std::uint64_t Number(std::uint64_t offset, int size) const {
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      const std::uint8_t byte = bytes_[offset + static_cast<std::uint64_t>(bigEndian_ ? i : size - 1 - i)];
      value = (value << 8) | byte;
    }
    return value;
  }
  [[nodiscard]] std::span<const std::uint8_t> Span(std::uint64_t offset, std::uint64_t size) const {
    return bytes_.subspan(offset, size);
  }

 private:
  std::span<const std::uint8_t> bytes_;
  bool bigEndian_;
};

std::uint64_t AlignUp(std::uint64_t value, std::uint64_t alignment) {
  return value + (alignment - value % alignment) % alignment;
}

// The notes of one segment of `size` bytes at `offset` (checked by the caller) into `notes`;
// the error names what runs past the segment.
Result<void> ReadSegment(const Reader& file, std::uint64_t offset, std::uint64_t size, std::uint64_t alignment,
                         std::vector<ElfNote>& notes) {
  const std::uint64_t end = offset + size;
  std::uint64_t at = offset;
  while (end - at >= 12) {
    const std::uint64_t nameSize = file.Number(at, 4);
    const std::uint64_t descSize = file.Number(at + 4, 4);
    const auto type = static_cast<std::uint32_t>(file.Number(at + 8, 4));
    const std::uint64_t nameAt = at + 12;
    const std::uint64_t descAt = AlignUp(nameAt + nameSize, alignment);  // at most 2^32 + 20 past `at`
    const std::uint64_t next = AlignUp(descAt + descSize, alignment);
    if (descAt + descSize > end) return Result<void>::Failure("a note runs past the end of its segment");
    auto name = file.Span(nameAt, nameSize);
    ElfNote note;
    note.name.assign(name.begin(), std::find(name.begin(), name.end(), std::uint8_t{0}));
    note.type = type;
    auto desc = file.Span(descAt, descSize);
    note.desc.assign(desc.begin(), desc.end());
    notes.push_back(std::move(note));
    if (next >= end) break;
    at = next;
  }
  return {};
}

}  // namespace

Result<std::vector<ElfNote>> ElfNotes::Read(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < EI_NIDENT || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
    return R::Failure("no ELF file (it does not begin with the ELF magic number)");
  const std::uint8_t elfClass = bytes[EI_CLASS];
  const std::uint8_t data = bytes[EI_DATA];
  if ((elfClass != ELFCLASS32 && elfClass != ELFCLASS64) || (data != ELFDATA2LSB && data != ELFDATA2MSB))
    return R::Failure("an ELF file of an unknown class or byte order");
  const bool wide = elfClass == ELFCLASS64;
  const Reader file(bytes, data == ELFDATA2MSB);
  const std::uint64_t headerSize = wide ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
  if (!file.Holds(0, headerSize)) return R::Failure("an ELF file cut short in its header");
  const int word = wide ? 8 : 4;
  // e_phoff follows e_ident (16), e_type, e_machine (2 each), e_version (4) and e_entry.
  const std::uint64_t phoff = file.Number(24 + static_cast<std::uint64_t>(word), word);
  const std::uint64_t sizes = wide ? 54 : 42;  // e_phentsize, then e_phnum
  const std::uint64_t entrySize = file.Number(sizes, 2);
  const std::uint64_t count = file.Number(sizes + 2, 2);
  const std::uint64_t minimumEntry = wide ? sizeof(Elf64_Phdr) : sizeof(Elf32_Phdr);
  if (count == 0) return std::vector<ElfNote>{};
  if (entrySize < minimumEntry || !file.Holds(phoff, entrySize * count))
    return R::Failure("an ELF file whose program header table runs past its end");

  std::vector<ElfNote> notes;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint64_t entry = phoff + i * entrySize;
    if (file.Number(entry, 4) != PT_NOTE) continue;
    // Elf64_Phdr: p_type, p_flags, p_offset, ..., p_filesz at 32, p_align at 48;
    // Elf32_Phdr: p_type, p_offset, ..., p_filesz at 16, p_align at 28.
    const std::uint64_t offset = file.Number(entry + (wide ? 8 : 4), word);
    const std::uint64_t size = file.Number(entry + (wide ? 32 : 16), word);
    const std::uint64_t align = file.Number(entry + (wide ? 48 : 28), word);
    if (!file.Holds(offset, size)) return R::Failure("an ELF file whose note segment runs past its end");
    if (auto read = ReadSegment(file, offset, size, align == 8 ? 8 : 4, notes); !read)
      return R::Failure("an ELF file with a broken note segment: " + read.Error());
  }
  return notes;
}

}  // namespace hotstart
