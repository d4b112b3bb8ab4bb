// The function set of blend-shape deformers: the weights of their targets (weight[index]).
#pragma once

#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MFnBlendShapeDeformer : public MFnDependencyNode {
 public:
  MFnBlendShapeDeformer() : MFnDependencyNode(kinolyt::maya::FnKind::BlendShape) {}
  explicit MFnBlendShapeDeformer(const MObject& object, MStatus* status = nullptr)
      : MFnDependencyNode(kinolyt::maya::FnKind::BlendShape, object, status) {}

  // Sets the weight of the target at `index`; kInvalidParameter when the deformer has no such target.
  MStatus setWeight(unsigned int index, float weight);
  float weight(unsigned int index, MStatus* status = nullptr) const;
  unsigned int numWeights(MStatus* status = nullptr) const;
};
