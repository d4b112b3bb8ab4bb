/*
 * Fills the caller's version record. Each text constant is copied into its fixed field without its
 * NUL, and the three version numbers are parsed from the dotted version text.
 */
#include "sdk/api/version_info.h"

#include <charconv>
#include <cstring>
#include <string_view>

#include "sdk/api/export_guard.h"

namespace kinolyt {
namespace {

template <size_t FieldSize, size_t TextSize>
void writeText(char (&field)[FieldSize], const char (&text)[TextSize]) {
  // TextSize counts the NUL, so only the visible characters must fit.
  static_assert(TextSize - 1 <= FieldSize, "text must fit its field");
  std::memcpy(field, text, TextSize - 1);
}

// The decimal value of one dot-separated part of the version text.
uint8_t versionPart(std::string_view version, int part) {
  // Each step drops one part and its dot: for "3.0.4" and part 2, two steps leave "4". With no dot
  // left, find gives npos, npos + 1 wraps to 0, and nothing is removed.
  for (int i = 0; i < part; ++i) version.remove_prefix(version.find('.') + 1);
  int value = 0;
  // Parsing stops at the first non-digit, so part 0 of "3.0.4" reads 3. The value stays 0 when no
  // digit starts the text.
  std::from_chars(version.data(), version.data() + version.size(), value);
  return static_cast<uint8_t>(value);
}

}  // namespace

void fillVersionInfo(VersionInfo& info) {
  writeText(info.name, kLibraryName);
  writeText(info.description, kLibraryDescription);
  writeText(info.url, kLibraryUrl);
  writeText(info.email, kLibraryEmail);
  writeText(info.version, kLibraryVersion);
  info.major = versionPart(kLibraryVersion, 0);
  info.minor = versionPart(kLibraryVersion, 1);
  info.patch = versionPart(kLibraryVersion, 2);
}

}  // namespace kinolyt

extern "C" void GetVersionInfo(VersionInfo* info) {
  kinolyt::guardExport(__func__, [&] {
    if (info == nullptr) return;
    kinolyt::fillVersionInfo(*info);
  });
}
