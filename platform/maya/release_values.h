// The values that differ between the host releases a plug-in is built for: the API version text,
// whether plug-ins carry a signature block, the form of the menu-item call, the resource format
// version of the toolkit, two type numbers and the deformer topology of a skinned blend shape.
//
// A plug-in is built once per release with KINOLYT_MAYA_RELEASE set to the year (the definition
// comes with the target kinolyt_maya_<year>); kBuildRelease is then that release's row.
// hostRelease() is the release the running stand-in library was built for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

struct ReleaseValues {
  int year;                        // 2019, 2020, 2022, 2023, 2024
  const char* apiVersionText;      // what a plug-in exports as MApiVersion
  int apiVersion;                  // the same as a number
  bool hasPluginSignature;         // plug-ins export ADSK_PLUGIN_SIGNATURE
  int menuItemTextCount;           // texts before the option-box flag of MFnPlugin::addMenuItem
  int resourceFormatVersion;       // format version of the toolkit's embedded resources
  int pluginDependNodeType;        // MFn::kPluginDependNode
  int skinClusterFilterType;       // MFn::kSkinClusterFilter
  bool deformerChainIntermediate;  // a blend shape reaches its skin cluster through one more node
};

inline constexpr ReleaseValues kReleaseTable[] = {
    {2019, "20190300", 20190300, false, 4, 1, 455, 681, true},
    {2020, "20200400", 20200400, false, 4, 2, 456, 682, true},
    {2022, "20220500", 20220500, true, 5, 3, 459, 686, false},
    {2023, "20230300", 20230300, true, 5, 3, 459, 686, false},
    {2024, "20240200", 20240200, true, 5, 3, 459, 687, false},
};

constexpr const ReleaseValues* findRelease(int year) {
  for (const ReleaseValues& values : kReleaseTable) {
    if (values.year == year) return &values;
  }
  return nullptr;
}

constexpr bool isRelease(int year) {
  for (const ReleaseValues& values : kReleaseTable) {
    if (values.year == year) return true;
  }
  return false;
}

constexpr bool sameText(const char* a, const char* b) {
  for (; *a != '\0' || *b != '\0'; ++a, ++b) {
    if (*a != *b) return false;
  }
  return true;
}

// The release this stand-in library was built for.
KINOLYT_MAYA_EXPORT const ReleaseValues& hostRelease();

#if defined(KINOLYT_MAYA_RELEASE)
static_assert(isRelease(KINOLYT_MAYA_RELEASE),
              "KINOLYT_MAYA_RELEASE must be 2019, 2020, 2022, 2023 or 2024");
inline constexpr const ReleaseValues& kBuildRelease = *findRelease(KINOLYT_MAYA_RELEASE);
#endif

// The signature block that plug-ins of the releases with hasPluginSignature export as
// ADSK_PLUGIN_SIGNATURE. The host refuses such a plug-in when the block is missing, damaged or made
// for another release.
struct PluginSignatureBlock {
  char magic[16];            // kPluginSignatureMagic, NUL-padded
  std::uint32_t release;     // the year
  std::uint32_t apiVersion;  // ReleaseValues::apiVersion
  std::uint32_t blockSize;   // sizeof(PluginSignatureBlock)
  std::uint32_t checksum;    // signatureChecksum() of the fields above
  std::uint8_t reserved[32];  // zero
};
static_assert(sizeof(PluginSignatureBlock) == 64);
static_assert(offsetof(PluginSignatureBlock, release) == 16);
static_assert(offsetof(PluginSignatureBlock, apiVersion) == 20);
static_assert(offsetof(PluginSignatureBlock, blockSize) == 24);
static_assert(offsetof(PluginSignatureBlock, checksum) == 28);
static_assert(offsetof(PluginSignatureBlock, reserved) == 32);

inline constexpr char kPluginSignatureMagic[] = "HOSTPLUGIN-SIG";

// FNV-1a over the magic and the three numbers (little-endian bytes).
constexpr std::uint32_t signatureChecksum(const PluginSignatureBlock& block) {
  std::uint32_t hash = 2166136261u;
  auto mix = [&hash](std::uint8_t byte) { hash = (hash ^ byte) * 16777619u; };
  for (char c : block.magic) mix(static_cast<std::uint8_t>(c));
  for (std::uint32_t value : {block.release, block.apiVersion, block.blockSize}) {
    for (int shift = 0; shift < 32; shift += 8) mix(static_cast<std::uint8_t>(value >> shift));
  }
  return hash;
}

constexpr PluginSignatureBlock makePluginSignature(const ReleaseValues& values) {
  PluginSignatureBlock block{};
  for (std::size_t i = 0; i < sizeof(kPluginSignatureMagic); ++i) block.magic[i] = kPluginSignatureMagic[i];
  block.release = static_cast<std::uint32_t>(values.year);
  block.apiVersion = static_cast<std::uint32_t>(values.apiVersion);
  block.blockSize = sizeof(PluginSignatureBlock);
  block.checksum = signatureChecksum(block);
  return block;
}

}  // namespace kinolyt::maya
