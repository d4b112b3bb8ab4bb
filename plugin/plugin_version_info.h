// PluginVersionInfo: the record the plug-in file's two version exports, GetVersionInfo and
// GetVersionInfo_NodeMatch, return by value. Byte-packed, 387 bytes: five NUL-terminated texts in
// fixed fields (every byte after a text's end is zero up to the next field) and three version
// numbers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sdk/api/maker_info.h"

namespace kinolyt::plugin {

#pragma pack(push, 1)
struct PluginVersionInfo {
  char name[64];
  char description[128];
  char url[64];
  char email[64];
  char version[64];
  std::uint8_t major;
  std::uint8_t minor;
  std::uint8_t patch;
};
#pragma pack(pop)

static_assert(sizeof(PluginVersionInfo) == 387);
static_assert(offsetof(PluginVersionInfo, name) == 0);
static_assert(offsetof(PluginVersionInfo, description) == 64);
static_assert(offsetof(PluginVersionInfo, url) == 192);
static_assert(offsetof(PluginVersionInfo, email) == 256);
static_assert(offsetof(PluginVersionInfo, version) == 320);
static_assert(offsetof(PluginVersionInfo, major) == 384);
static_assert(offsetof(PluginVersionInfo, minor) == 385);
static_assert(offsetof(PluginVersionInfo, patch) == 386);

// The plug-in's version: registered as the plug-in's version, shown by the window's version label
// and reported by GetVersionInfo.
#define KINOLYT_PLUGIN_VERSION "1.2.0"
inline constexpr char kPluginVersion[] = KINOLYT_PLUGIN_VERSION;
// The text of the window's version label, "KinolytLink Maya 1.2.0".
inline constexpr char kPluginVersionLabel[] = "KinolytLink Maya " KINOLYT_PLUGIN_VERSION;
// The name of GetVersionInfo is this prefix followed by the build's four-digit host year.
inline constexpr char kPluginNamePrefix[] = "KinolytLink_Maya";
inline constexpr char kPluginDescription[] = "ZORVEX-KinolytLink_Maya(" KINOLYT_MAKER_NAME_GBK ")";

// The blend-shape name matcher's record. Its text reads "1.1.0" while its numbers read 1, 2, 0, as
// callers of the earlier releases have always seen them.
inline constexpr char kNodeMatchName[] = "KinolytSDK_NodeMatch";
inline constexpr char kNodeMatchDescription[] = "ZORVEX-KinolytSDK_NodeMatch(" KINOLYT_MAKER_NAME_GBK ")";
inline constexpr char kNodeMatchVersion[] = "1.1.0";

// The numbers of both records.
inline constexpr std::uint8_t kVersionMajor = 1;
inline constexpr std::uint8_t kVersionMinor = 2;
inline constexpr std::uint8_t kVersionPatch = 0;

// GetVersionInfo's record for the build of host year `year` (e.g. 2024 gives "KinolytLink_Maya2024").
PluginVersionInfo LinkVersionInfo(int year);
// GetVersionInfo_NodeMatch's record.
PluginVersionInfo NodeMatchVersionInfo();

}  // namespace kinolyt::plugin
