// The host's type enumeration: what kind of object an MObject is and which function sets fit it.
//
// Two numbers differ between releases (kPluginDependNode and kSkinClusterFilter); they are defined
// for the release the including code is built for (KINOLYT_MAYA_RELEASE, see release_values.h).
// The other numbers are the same in every release.
#pragma once

#include "platform/maya/release_values.h"

namespace MFn {

enum Type : int {
  kInvalid = 0,
  kBase = 1,
  kNamedObject = 2,
  kDependencyNode = 4,
  kAnimCurve = 7,
  kAnimCurveTimeToAngular = 8,
  kAnimCurveTimeToDistance = 9,
  kAnimCurveTimeToTime = 10,
  kAnimCurveTimeToUnitless = 11,
  kDagNode = 107,
  kTransform = 110,
  kJoint = 121,
  kShape = 248,
  kLocator = 251,
  kMesh = 296,
  kGeometryFilt = 334,
  kBlendShape = 336,
  kGroupParts = 338,
  kAttribute = 554,
  kPlugin = 570,
};

#if defined(KINOLYT_MAYA_RELEASE)
inline constexpr Type kPluginDependNode = static_cast<Type>(kinolyt::maya::kBuildRelease.pluginDependNodeType);
inline constexpr Type kSkinClusterFilter = static_cast<Type>(kinolyt::maya::kBuildRelease.skinClusterFilterType);
#elif !defined(KINOLYT_MAYA_INTERNAL_BUILD)
#error "Build against a kinolyt_maya_<year> target: KINOLYT_MAYA_RELEASE selects the host release"
#endif

}  // namespace MFn
