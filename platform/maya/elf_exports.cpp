/*
 * Finds the text that a 64-bit little-endian ELF file exports under a given dynamic symbol, by
 * reading the whole file into memory and walking its tables by hand. It checks the header, then
 * scans the section headers for dynamic symbol tables and looks up each defined symbol's name in
 * the linked string table. The matching symbol's address is mapped to a file offset through the
 * loadable segment that holds it. Every structure read goes through readAt, and every string read
 * is bounded by strnlen.
 */
#include "platform/maya/elf_exports.h"

#include <elf.h>

#include <algorithm>

#include <cstring>
#include <fstream>
#include <vector>

namespace kinolyt::maya {
namespace {

// Files above 2 GiB count as not ELF and are refused before any buffer is allocated.
constexpr std::size_t kMaxFileSize = std::size_t{1} << 31;

template <class T>
bool readAt(const std::vector<char>& file, std::uint64_t offset, T& value) {
  // Two comparisons keep offset + sizeof(T) from overflowing. With 100 bytes, offset 90 and a
  // 16-byte T, 10 < 16 fails.
  if (offset > file.size() || file.size() - offset < sizeof(T)) return false;
  std::memcpy(&value, file.data() + offset, sizeof(T));
  return true;
}

}  // namespace

ElfTextResult readExportedText(const std::string& path, const char* symbol, std::size_t maxLength, std::string& text) {
  std::ifstream stream(path, std::ios::binary | std::ios::ate);
  if (!stream) return ElfTextResult::Unreadable;
  const std::streamoff size = stream.tellg();
  if (size <= 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) return ElfTextResult::NotElf;
  std::vector<char> file(static_cast<std::size_t>(size));
  stream.seekg(0);
  if (!stream.read(file.data(), size)) return ElfTextResult::Unreadable;

  Elf64_Ehdr header;
  if (!readAt(file, 0, header) || std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_ident[EI_DATA] != ELFDATA2LSB ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_phentsize != sizeof(Elf64_Phdr)) {
    return ElfTextResult::NotElf;
  }
  auto section = [&](std::uint32_t index, Elf64_Shdr& out) {
    return index < header.e_shnum && readAt(file, header.e_shoff + std::uint64_t{index} * sizeof(Elf64_Shdr), out);
  };
  for (std::uint32_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr symbols;
    if (!section(i, symbols)) return ElfTextResult::NotElf;
    if (symbols.sh_type != SHT_DYNSYM || symbols.sh_entsize != sizeof(Elf64_Sym)) continue;
    Elf64_Shdr strings;
    if (!section(symbols.sh_link, strings) || strings.sh_offset > file.size() ||
        file.size() - strings.sh_offset < strings.sh_size) {
      return ElfTextResult::NotElf;
    }
    const std::uint64_t count = symbols.sh_size / sizeof(Elf64_Sym);
    for (std::uint64_t s = 0; s < count; ++s) {
      Elf64_Sym entry;
      if (!readAt(file, symbols.sh_offset + s * sizeof(Elf64_Sym), entry)) return ElfTextResult::NotElf;
      // Undefined entries are imports, which have no data in this file.
      if (entry.st_name >= strings.sh_size || entry.st_shndx == SHN_UNDEF) continue;
      const char* name = file.data() + strings.sh_offset + entry.st_name;
      const std::size_t room = strings.sh_size - entry.st_name;
      // A name with no NUL before the end of the string table is skipped, as is any other name.
      if (strnlen(name, room) == room || std::strcmp(name, symbol) != 0) continue;
      // The symbol's address lies in a loaded segment; find where that part of the file is.
      for (std::uint32_t p = 0; p < header.e_phnum; ++p) {
        Elf64_Phdr segment;
        if (!readAt(file, header.e_phoff + std::uint64_t{p} * sizeof(Elf64_Phdr), segment)) return ElfTextResult::NotElf;
        if (segment.p_type != PT_LOAD || entry.st_value < segment.p_vaddr ||
            entry.st_value - segment.p_vaddr >= segment.p_filesz) {
          continue;
        }
        // With p_vaddr 0x1000, p_offset 0x800 and a symbol at 0x1234, the text starts at file
        // offset 0xA34.
        const std::uint64_t offset = segment.p_offset + (entry.st_value - segment.p_vaddr);
        if (offset >= file.size()) return ElfTextResult::NotElf;
        // Stops at the end of the file or at maxLength, whichever comes first, even when no NUL
        // appears.
        const std::size_t available = std::min<std::uint64_t>(file.size() - offset, maxLength);
        text.assign(file.data() + offset, strnlen(file.data() + offset, available));
        return ElfTextResult::Found;
      }
      return ElfTextResult::NoSuchSymbol;  // no bytes in the file (e.g. zero-filled data)
    }
  }
  return ElfTextResult::NoSuchSymbol;
}

}  // namespace kinolyt::maya
