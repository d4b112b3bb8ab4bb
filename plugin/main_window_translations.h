// The translations of the plug-in window, embedded in the plug-in file: ":/KinolytLink/Translation_zh_CN.qm"
// and ":/KinolytLink/Translation_en_US.qm", compiled by lrelease from translations/*.ts and embedded
// uncompressed by rcc with the resource format version of the host release's toolkit.
#pragma once

namespace kinolyt::plugin {

inline constexpr const char* kChineseTranslation = ":/KinolytLink/Translation_zh_CN.qm";
inline constexpr const char* kEnglishTranslation = ":/KinolytLink/Translation_en_US.qm";

// Registers the embedded resources (when the plug-in file is loaded) and unregisters them (when it
// is unloaded). Registering twice does no harm.
void InitTranslationResources();
void CleanupTranslationResources();

}  // namespace kinolyt::plugin
