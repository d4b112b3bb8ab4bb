// The function set of transforms (and joints): translation and rotation.
//
// Translation is the node's translate attributes in every space but kWorld, which the stand-in
// does not support. Rotation is the rotate attributes in radians; setting it with an order also
// sets the node's rotate order.
#pragma once

#include "platform/maya/MEulerRotation.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MSpace.h"
#include "platform/maya/MTransformationMatrix.h"
#include "platform/maya/MVector.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MFnTransform : public MFnDagNode {
 public:
  MFnTransform() : MFnDagNode(kinolyt::maya::FnKind::Transform) {}
  explicit MFnTransform(const MObject& object, MStatus* status = nullptr)
      : MFnDagNode(kinolyt::maya::FnKind::Transform, object, status) {}

  // Creates a transform under `parent` (null: the scene root) and attaches to it.
  MObject create(const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);

  MVector getTranslation(MSpace::Space space, MStatus* status = nullptr) const;
  MStatus setTranslation(const MVector& translation, MSpace::Space space);
  MStatus getRotation(double rotation[3], MTransformationMatrix::RotationOrder& order) const;
  MStatus getRotation(MEulerRotation& rotation) const;
  MStatus setRotation(const double rotation[3], MTransformationMatrix::RotationOrder order,
                      MSpace::Space space = MSpace::kTransform);
  MStatus setRotation(const MEulerRotation& rotation);
  MTransformationMatrix::RotationOrder rotationOrder(MStatus* status = nullptr) const;

 protected:
  explicit MFnTransform(kinolyt::maya::FnKind required) : MFnDagNode(required) {}
  MFnTransform(kinolyt::maya::FnKind required, const MObject& object, MStatus* status)
      : MFnDagNode(required, object, status) {}
};
