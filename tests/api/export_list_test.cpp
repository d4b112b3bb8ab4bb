// The SDK library's dynamic symbol table holds exactly the C exports built so far (the list in
// sdk/api/exports.list), read straight from the ELF file.
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/sdk_library.h"

namespace {

struct DynamicSymbol {
  std::string name;
  unsigned type;
  unsigned binding;
  unsigned visibility;
};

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
    for (size_t s = 1; s < count; ++s) {
      if (syms[s].st_shndx == SHN_UNDEF || syms[s].st_name >= strings.sh_size) continue;
      symbols.push_back({std::string(image.c_str() + strings.sh_offset + syms[s].st_name),
                         ELF64_ST_TYPE(syms[s].st_info), ELF64_ST_BIND(syms[s].st_info),
                         ELF64_ST_VISIBILITY(syms[s].st_other)});
    }
  }
  return symbols;
}

std::set<std::string> builtExports() {
  std::ifstream in(KINOLYT_EXPORTS_LIST);
  std::set<std::string> names;
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') names.insert(line);
  return names;
}

TEST(ExportList, VisibleSymbolsAreExactlyTheBuiltExports) {
  const std::set<std::string> expected = builtExports();
  ASSERT_FALSE(expected.empty());
  ASSERT_LE(expected.size(), 69u);
  std::set<std::string> functions;
  for (const DynamicSymbol& symbol : definedDynamicSymbols(kinolyt::test::sdkLibraryPath())) {
    if (symbol.type == STT_FUNC) functions.insert(symbol.name);
    // Nothing else may be visible: no data, no C++ symbols, no weak template instances.
    EXPECT_TRUE(symbol.type == STT_FUNC && symbol.binding == STB_GLOBAL &&
                symbol.visibility == STV_DEFAULT && expected.count(symbol.name) == 1)
        << "unexpected dynamic symbol " << symbol.name;
  }
  EXPECT_EQ(functions, expected);
}

TEST(ExportList, EveryBuiltExportResolvesThroughDlsym) {
  kinolyt::test::SdkLibrary library;
  ASSERT_TRUE(library.loaded()) << library.error();
  for (const std::string& name : builtExports())
    EXPECT_NE(library.symbol(name.c_str()), nullptr) << name;
  EXPECT_EQ(library.symbol("_ZN7kinolyt11udpRegistryEv"), nullptr);  // internals stay hidden
}

}  // namespace
