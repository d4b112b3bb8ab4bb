// The SDK library's dynamic symbol table holds exactly the 69 C exports of the interface (the list in
// sdk/api/exports.list), read straight from the ELF file.
#include <elf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <string>

#include "tests/support/elf_dynamic_symbols.h"
#include "tests/support/sdk_library.h"

namespace {

using kinolyt::test::DynamicSymbol;
using kinolyt::test::definedDynamicSymbols;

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
  ASSERT_EQ(expected.size(), 69u) << "the whole C interface";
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
