/*
 * Reads the whole file into memory and walks its section header table. For each SHT_DYNSYM
 * section, names are resolved through the string table that sh_link points at, and every symbol
 * with a section index is collected. The header table and each symbol and string section are
 * bounds-checked; a section out of bounds ends the scan with what was collected so far.
 */
#include "tests/support/elf_dynamic_symbols.h"

#include <elf.h>

#include <fstream>
#include <sstream>
#include <string_view>

namespace kinolyt::test {

std::vector<DynamicSymbol> definedDynamicSymbols(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  const std::string image = buffer.str();
  std::vector<DynamicSymbol> symbols;
  if (image.size() < sizeof(Elf64_Ehdr)) return symbols;
  const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image.data());
  if (std::string_view(reinterpret_cast<const char*>(header->e_ident), 4) != "\x7f" "ELF" ||
      header->e_ident[EI_CLASS] != ELFCLASS64)
    return symbols;
  // The product is taken in size_t, so a large section count cannot wrap in the 16-bit field type.
  const size_t tableEnd = header->e_shoff + size_t{header->e_shnum} * sizeof(Elf64_Shdr);
  if (tableEnd > image.size()) return symbols;
  const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image.data() + header->e_shoff);
  for (unsigned i = 0; i < header->e_shnum; ++i) {
    if (sections[i].sh_type != SHT_DYNSYM || sections[i].sh_link >= header->e_shnum) continue;
    const Elf64_Shdr& strings = sections[sections[i].sh_link];
    if (sections[i].sh_offset + sections[i].sh_size > image.size() ||
        strings.sh_offset + strings.sh_size > image.size())
      return symbols;
    const auto* syms = reinterpret_cast<const Elf64_Sym*>(image.data() + sections[i].sh_offset);
    const size_t count = sections[i].sh_size / sizeof(Elf64_Sym);
    // Entry 0 of an ELF symbol table is the null symbol, so the scan starts at 1.
    for (size_t s = 1; s < count; ++s) {
      if (syms[s].st_shndx == SHN_UNDEF || syms[s].st_name >= strings.sh_size) continue;
      // Reading through c_str stops at the name's terminator, at worst the one std::string keeps
      // after the image.
      symbols.push_back({std::string(image.c_str() + strings.sh_offset + syms[s].st_name),
                         ELF64_ST_TYPE(syms[s].st_info), ELF64_ST_BIND(syms[s].st_info),
                         ELF64_ST_VISIBILITY(syms[s].st_other), static_cast<unsigned long>(syms[s].st_size)});
    }
  }
  return symbols;
}

}  // namespace kinolyt::test
