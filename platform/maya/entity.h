// What an MObject refers to: a node, an attribute or a plug-in. Every object has a most-derived
// kind and the kinds it derives from; the type numbers of the kinds come from the release table.
#pragma once

#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

enum class FnKind : int {
  Base,
  NamedObject,
  DependencyNode,
  DagNode,
  Transform,
  Joint,
  Shape,
  Locator,
  Mesh,
  GeometryFilter,
  BlendShape,
  GroupParts,
  SkinClusterFilter,
  AnimCurve,
  AnimCurveTimeToAngular,
  AnimCurveTimeToDistance,
  AnimCurveTimeToTime,
  AnimCurveTimeToUnitless,
  PluginDependNode,
  Plugin,
  Attribute,
  Count,
};

// The type number (MFn::Type value) of a kind in the release this library was built for.
KINOLYT_MAYA_EXPORT int typeNumberOf(FnKind kind);
// The enumerator's name, e.g. "kJoint".
KINOLYT_MAYA_EXPORT const char* typeNameOf(FnKind kind);

class KINOLYT_MAYA_EXPORT Entity {
 public:
  virtual ~Entity();
  virtual FnKind kind() const = 0;
  virtual bool hasKind(FnKind kind) const = 0;
};

}  // namespace kinolyt::maya
