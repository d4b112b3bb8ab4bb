// The function set of skin clusters.
#pragma once

#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MObject.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MFnSkinCluster : public MFnDependencyNode {
 public:
  MFnSkinCluster() : MFnDependencyNode(kinolyt::maya::FnKind::SkinClusterFilter) {}
  explicit MFnSkinCluster(const MObject& object, MStatus* status = nullptr)
      : MFnDependencyNode(kinolyt::maya::FnKind::SkinClusterFilter, object, status) {}

  // The nodes whose world matrices feed the cluster's matrix[] plugs, by logical index.
  unsigned int influenceObjects(MObjectArray& influences, MStatus* status = nullptr) const;
};
