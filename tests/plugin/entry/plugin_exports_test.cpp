// The five plug-in files, read as the host and outside callers see them: each file's dynamic symbol
// table, read straight from the ELF file, holds exactly its entry points and data exports; the two
// version exports of each build return their records byte for byte.
#include <dlfcn.h>
#include <elf.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "tests/support/elf_dynamic_symbols.h"

namespace {

struct Build {
  int year;
  const char* path;
  const char* apiVersion;
  bool signed_;
};

const Build kBuilds[] = {
    {2019, KINOLYT_LINK_2019, "20190300", false}, {2020, KINOLYT_LINK_2020, "20200400", false},
    {2022, KINOLYT_LINK_2022, "20220500", true},  {2023, KINOLYT_LINK_2023, "20230300", true},
    {2024, KINOLYT_LINK_2024, "20240200", true},
};

TEST(PluginExports, EachFileShowsExactlyItsEntryPointsAndDataExports) {
  for (const Build& build : kBuilds) {
    SCOPED_TRACE(build.path);
    const std::string path = build.path;
    EXPECT_EQ(path.substr(path.find_last_of('/') + 1), "KinolytLink_Maya" + std::to_string(build.year) + ".so");

    std::map<std::string, unsigned> expected = {
        {"initializePlugin", STT_FUNC}, {"uninitializePlugin", STT_FUNC},       {"GetVersionInfo", STT_FUNC},
        {"GetVersionInfo_NodeMatch", STT_FUNC}, {"MApiVersion", STT_OBJECT},
    };
    if (build.signed_) expected["ADSK_PLUGIN_SIGNATURE"] = STT_OBJECT;

    std::map<std::string, unsigned> found;
    for (const kinolyt::test::DynamicSymbol& symbol : kinolyt::test::definedDynamicSymbols(path)) {
      found[symbol.name] = symbol.type;
      EXPECT_EQ(symbol.binding, STB_GLOBAL) << symbol.name;
      EXPECT_EQ(symbol.visibility, STV_DEFAULT) << symbol.name;
      if (symbol.name == "MApiVersion") {
        EXPECT_EQ(symbol.size, 9u);  // eight digits and the NUL
      }
    }
    EXPECT_EQ(found, expected);
  }
}

// The record as the test writes it, field by field: each text followed by zeros to its field's end.
std::array<unsigned char, 387> expectedRecord(const std::string& name, const std::string& description,
                                              const std::string& version) {
  std::array<unsigned char, 387> record{};
  auto put = [&](std::size_t offset, std::size_t size, const std::string& text) {
    ASSERT_LT(text.size(), size);
    std::memcpy(record.data() + offset, text.data(), text.size());
  };
  put(0, 64, name);
  put(64, 128, description);
  put(192, 64, "https://zorvex.example");
  put(256, 64, "support@zorvex.example");
  put(320, 64, version);
  record[384] = 1;
  record[385] = 2;
  record[386] = 0;
  return record;
}

std::string utf8ToGbk(const std::string& text) {
  iconv_t cd = iconv_open("GBK", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string in = text;
  std::string out(in.size() * 2, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  std::size_t inLeft = in.size(), outLeft = out.size();
  const std::size_t done = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (done == static_cast<std::size_t>(-1)) return {};
  out.resize(out.size() - outLeft);
  return out;
}

// Returned like the plug-in's record: a 387-byte aggregate, so through memory the caller provides.
using Record = std::array<unsigned char, 387>;

TEST(PluginExports, BothVersionRecordsOfEveryBuildByteForByte) {
  const std::string maker = utf8ToGbk("卓维克斯科技有限公司");
  ASSERT_EQ(maker.size(), 20u);
  for (const Build& build : kBuilds) {
    SCOPED_TRACE(build.path);
    // The test links no host library, so each file brings its own release's host library along.
    void* handle = dlopen(build.path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    auto link = reinterpret_cast<Record (*)()>(dlsym(handle, "GetVersionInfo"));
    auto nodeMatch = reinterpret_cast<Record (*)()>(dlsym(handle, "GetVersionInfo_NodeMatch"));
    ASSERT_NE(link, nullptr);
    ASSERT_NE(nodeMatch, nullptr);
    EXPECT_EQ(link(), expectedRecord("KinolytLink_Maya" + std::to_string(build.year),
                                     "ZORVEX-KinolytLink_Maya(" + maker + ")", "1.2.0"));
    // The matcher's text reads 1.1.0 while its numbers read 1, 2, 0.
    EXPECT_EQ(nodeMatch(), expectedRecord("KinolytSDK_NodeMatch", "ZORVEX-KinolytSDK_NodeMatch(" + maker + ")",
                                          "1.1.0"));
    const auto* apiVersion = static_cast<const char*>(dlsym(handle, "MApiVersion"));
    ASSERT_NE(apiVersion, nullptr);
    EXPECT_STREQ(apiVersion, build.apiVersion);
    dlclose(handle);
  }
}

}  // namespace
