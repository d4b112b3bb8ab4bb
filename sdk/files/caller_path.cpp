#include "sdk/files/caller_path.h"

#include <atomic>

namespace kinolyt {
namespace {

constinit std::atomic<Utf8ToAnsiConversion> gConversion{nullptr};

}  // namespace

void setUtf8ToAnsiConversion(Utf8ToAnsiConversion conversion) { gConversion.store(conversion); }

std::string callerPath(const char* path, int pathIsUtf8) {
  if (path == nullptr) return {};
  if (pathIsUtf8 == 1) {
    if (Utf8ToAnsiConversion conversion = gConversion.load()) return conversion(path);
  }
  return std::string(path);
}

}  // namespace kinolyt
