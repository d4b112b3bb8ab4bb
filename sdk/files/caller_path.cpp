/*
 * Keeps one process-wide UTF-8 conversion hook in an atomic and applies it only to paths flagged
 * as UTF-8; with no hook set, every path is copied unchanged.
 */
#include "sdk/files/caller_path.h"

#include <atomic>
#include <string_view>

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

bool blankPath(const char* path) {
  return path != nullptr && std::string_view(path).find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace kinolyt
