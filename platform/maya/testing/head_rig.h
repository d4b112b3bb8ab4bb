// A head rig: a head joint (under a neck joint) and face meshes, each with its own blend-shape
// deformer whose targets carry face names (aliases of weight[0], weight[1], ...) and its own skin
// cluster bound to the head and neck joints:
//
//   <mesh>ShapeOrig.outMesh -> blendShape.inputGeometry[0]
//   blendShape.outputGeometry[0] -> skinCluster.inputGeometry[0]             (direct chain)
//   blendShape.outputGeometry[0] -> groupParts.inputGeometry,
//       groupParts.outputGeometry -> skinCluster.inputGeometry[0]             (2019 and 2020)
//   skinCluster.outputGeometry[0] -> <mesh>Shape.inMesh
//   Head.worldMatrix[0] -> skinCluster.matrix[0], Neck.worldMatrix[0] -> skinCluster.matrix[1]
#pragma once

#include <string>
#include <vector>

#include "platform/maya/MObject.h"

namespace kinolyt::maya::testing {

enum class DeformerChain { Direct, ThroughIntermediate };

// The chain of the release the stand-in library serves.
DeformerChain releaseDeformerChain();

struct FaceMeshOptions {
  std::string name;                  // the mesh transform, e.g. "Face"
  std::vector<std::string> targets;  // aliases of weight[0], weight[1], ...
  std::string blendShapeName;        // empty: the host's default ("blendShape1", ...)
};

// Face (the 52 face targets), Teeth (jaw and mouth-close targets) and Eyes (blink, look, squint
// and wide targets).
std::vector<FaceMeshOptions> defaultFaceMeshes();

struct HeadRigOptions {
  DeformerChain chain = releaseDeformerChain();
  std::string headJointName = "Head";
  std::string neckJointName = "Neck";  // empty: no neck joint
  MObject headJoint;                   // an existing joint to use instead of making head and neck
  std::vector<FaceMeshOptions> meshes = defaultFaceMeshes();
};

struct FaceMesh {
  MObject transform;
  MObject shape;
  MObject originalShape;
  MObject blendShape;
  MObject intermediate;  // the groupParts node of the 2019/2020 chain, else null
  MObject skinCluster;
};

struct HeadRig {
  MObject headJoint;
  MObject neckJoint;
  std::vector<FaceMesh> meshes;  // in the order of the options' meshes
};

HeadRig buildHeadRig(const HeadRigOptions& options = {});

}  // namespace kinolyt::maya::testing
