// Text motion files from anywhere: MtImport must accept or refuse any text without crashing,
// and a refused text leaves the previous results as they were.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "platform/os/console.h"
#include "sdk/files/mt_import.h"

namespace {

void discard(void*, std::string_view) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  kinolyt::os::setConsoleSink(&discard, nullptr);
  static kinolyt::MtImport mt;
  const size_t before = mt.bodyRecords().size();
  std::istringstream in(std::string(reinterpret_cast<const char*>(data), size), std::ios::binary);
  const bool accepted = mt.importStream(in);
  if (!accepted && mt.bodyRecords().size() != before) std::abort();
  if (mt.bodyRecords().size() != mt.rightRecords().size() || mt.rightRecords().size() != mt.leftRecords().size()) {
    std::abort();
  }
  return 0;
}
