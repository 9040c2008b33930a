// The ELF note reader on a real game library and on damaged copies of it: every damage is an
// error, never a read outside the bytes.
#include <gtest/gtest.h>

#include <elf.h>

#include <algorithm>
#include <cstring>
#include <functional>

#include <hotstart/platform/CodeRuntime.h>
#include <hotstart/platform/ElfNote.h>
#include "support/TempDir.h"

namespace hotstart {
namespace {

Bytes Library() { return ToBytes(test::ReadFile(HOTSTART_TEST_GAME_CODE_1)); }

template <class T>
T Get(const Bytes& bytes, std::size_t at) {
  T value;
  std::memcpy(&value, bytes.data() + at, sizeof value);
  return value;
}
template <class T>
void Put(Bytes& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The offset of the program header of the first note segment.
std::size_t FirstNoteHeader(const Bytes& bytes) {
  const auto header = Get<Elf64_Ehdr>(bytes, 0);
  for (std::size_t i = 0; i < header.e_phnum; ++i) {
    const std::size_t at = header.e_phoff + i * header.e_phentsize;
    if (Get<Elf64_Phdr>(bytes, at).p_type == PT_NOTE) return at;
  }
  ADD_FAILURE() << "no note segment";
  return 0;
}

TEST(ElfNoteTest, TheNotesOfAGameLibraryIncludeItsVersion) {
  auto notes = ElfNotes::Read(Library());
  ASSERT_TRUE(notes) << notes.Error();
  bool found = false;
  for (const auto& note : notes.Value())
    if (note.name == CodeRuntime::kVersionNoteName && note.type == CodeRuntime::kVersionNoteType) {
      found = true;
      EXPECT_EQ(std::string(note.desc.begin(), note.desc.end()), std::string(CodeRuntime::Version()) + '\0');
    }
  EXPECT_TRUE(found);
  EXPECT_TRUE(std::any_of(notes->begin(), notes->end(), [](const ElfNote& n) { return n.name == "GNU"; }));
}

TEST(ElfNoteTest, DamagedFilesAreErrors) {
  const Bytes library = Library();
  const std::size_t note = FirstNoteHeader(library);
  const std::size_t noteStart = Get<Elf64_Phdr>(library, note).p_offset;
  const struct {
    const char* what;
    std::function<void(Bytes&)> damage;
    const char* reason;
  } cases[] = {
      {"cut in the identification", [](Bytes& b) { b.resize(10); }, "no ELF file"},
      {"cut in the header", [](Bytes& b) { b.resize(40); }, "cut short in its header"},
      {"unknown class", [](Bytes& b) { b[EI_CLASS] = 7; }, "unknown class or byte order"},
      {"program headers past the end", [](Bytes& b) { Put<Elf64_Off>(b, offsetof(Elf64_Ehdr, e_phoff), b.size()); },
       "program header table runs past its end"},
      {"program headers wrapping round", [](Bytes& b) { Put<Elf64_Off>(b, offsetof(Elf64_Ehdr, e_phoff), ~0ull - 8); },
       "program header table runs past its end"},
      {"program header entries too small", [](Bytes& b) { Put<Elf64_Half>(b, offsetof(Elf64_Ehdr, e_phentsize), 8); },
       "program header table runs past its end"},
      {"note segment past the end",
       [note](Bytes& b) { Put<Elf64_Xword>(b, note + offsetof(Elf64_Phdr, p_filesz), b.size()); },
       "note segment runs past its end"},
      {"note segment offset wrapping round",
       [note](Bytes& b) { Put<Elf64_Off>(b, note + offsetof(Elf64_Phdr, p_offset), ~0ull - 4); },
       "note segment runs past its end"},
      {"a note name past its segment", [noteStart](Bytes& b) { Put<Elf64_Word>(b, noteStart, 0xFFFFFFFFu); },
       "a note runs past the end of its segment"},
      {"a note description past its segment", [noteStart](Bytes& b) { Put<Elf64_Word>(b, noteStart + 4, 0x1000u); },
       "a note runs past the end of its segment"},
  };
  for (const auto& c : cases) {
    Bytes damaged = library;
    c.damage(damaged);
    auto notes = ElfNotes::Read(damaged);
    ASSERT_FALSE(notes) << c.what;
    EXPECT_NE(notes.Error().find(c.reason), std::string::npos) << c.what << ": " << notes.Error();
  }
}

}  // namespace
}  // namespace hotstart
