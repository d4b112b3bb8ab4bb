// The function set of joints (a transform function set).
#pragma once

#include "platform/maya/MFnTransform.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MFnIkJoint : public MFnTransform {
 public:
  MFnIkJoint() : MFnTransform(kinolyt::maya::FnKind::Joint) {}
  explicit MFnIkJoint(const MObject& object, MStatus* status = nullptr)
      : MFnTransform(kinolyt::maya::FnKind::Joint, object, status) {}

  // Creates a joint under `parent` (a transform or joint; null: the scene root) and attaches to it.
  MObject create(const MObject& parent = MObject::kNullObj, MStatus* status = nullptr);
};
