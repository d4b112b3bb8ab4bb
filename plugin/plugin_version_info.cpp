#include "plugin/plugin_version_info.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kinolyt::plugin {
namespace {

// Copies the text into a field whose bytes are already zero; the last byte always stays zero.
template <std::size_t FieldSize>
void copyText(char (&field)[FieldSize], std::string_view text) {
  std::memcpy(field, text.data(), std::min(text.size(), FieldSize - 1));
}

template <std::size_t FieldSize, std::size_t TextSize>
void copyFixedText(char (&field)[FieldSize], const char (&text)[TextSize]) {
  static_assert(TextSize <= FieldSize, "the text and its terminator must fit the field");
  copyText(field, std::string_view(text, TextSize - 1));
}

// Zeroes the texts (bytes 0 to 383), copies each text into its field and stores the three numbers.
template <std::size_t DescriptionSize, std::size_t VersionSize>
PluginVersionInfo makeRecord(std::string_view name, const char (&description)[DescriptionSize],
                             const char (&version)[VersionSize]) {
  PluginVersionInfo info;
  std::memset(&info, 0, offsetof(PluginVersionInfo, major));
  copyText(info.name, name);
  copyFixedText(info.description, description);
  copyFixedText(info.url, kMakerUrl);
  copyFixedText(info.email, kMakerEmail);
  copyFixedText(info.version, version);
  info.major = kVersionMajor;
  info.minor = kVersionMinor;
  info.patch = kVersionPatch;
  return info;
}

}  // namespace

PluginVersionInfo LinkVersionInfo(int year) {
  return makeRecord(std::string(kPluginNamePrefix) + std::to_string(year), kPluginDescription, kPluginVersion);
}

PluginVersionInfo NodeMatchVersionInfo() {
  return makeRecord(kNodeMatchName, kNodeMatchDescription, kNodeMatchVersion);
}

}  // namespace kinolyt::plugin
