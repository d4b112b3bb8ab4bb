// The symbols a shared object defines in its dynamic symbol table, read straight from the ELF file
// (64-bit, as the dynamic loader would see them), without loading it.
#pragma once

#include <string>
#include <vector>

namespace kinolyt::test {

struct DynamicSymbol {
  std::string name;
  unsigned type;        // STT_FUNC, STT_OBJECT, ...
  unsigned binding;     // STB_GLOBAL, STB_WEAK, ...
  unsigned visibility;  // STV_DEFAULT, ...
  unsigned long size;   // st_size
};

// The defined symbols (undefined references left out); empty when the file is no readable 64-bit
// ELF file or a table lies outside the file.
std::vector<DynamicSymbol> definedDynamicSymbols(const std::string& path);

}  // namespace kinolyt::test
