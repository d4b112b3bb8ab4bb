// The library's version record: what GetVersionInfo writes.
#pragma once

#include <cstddef>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/maker_info.h"

namespace kinolyt {

static_assert(sizeof(VersionInfo) == 235);
static_assert(offsetof(VersionInfo, name) == 0);
static_assert(offsetof(VersionInfo, description) == 26);
static_assert(offsetof(VersionInfo, url) == 154);
static_assert(offsetof(VersionInfo, email) == 180);
static_assert(offsetof(VersionInfo, version) == 206);
static_assert(offsetof(VersionInfo, major) == 232);
static_assert(offsetof(VersionInfo, minor) == 233);
static_assert(offsetof(VersionInfo, patch) == 234);
static_assert(sizeof(TaskProgress) == 8);

inline constexpr char kLibraryName[] = "KinolytSDK_DataRead";
// "ZORVEX-KinolytSDK_DataRead(" + the maker's name, 卓维克斯科技有限公司, in GBK + ")".
inline constexpr char kLibraryDescription[] = "ZORVEX-KinolytSDK_DataRead(" KINOLYT_MAKER_NAME_GBK ")";
inline constexpr auto& kLibraryUrl = kMakerUrl;
inline constexpr auto& kLibraryEmail = kMakerEmail;
inline constexpr char kLibraryVersion[] = "3.0.4";

// Writes the texts (without NUL, leaving the bytes behind them as they are) and the three
// version numbers parsed from the version text.
void fillVersionInfo(VersionInfo& info);

}  // namespace kinolyt
