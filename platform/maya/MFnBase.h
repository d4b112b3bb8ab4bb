// The base of every function set: the object it is attached to. A function set accepts only
// objects of its own kind (a transform set takes transforms and joints, ...); attached to nothing,
// or to a node that has been deleted, its operations fail with a status.
#pragma once

#include "platform/maya/MFn.h"
#include "platform/maya/MObject.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/entity.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MFnBase {
 public:
  virtual ~MFnBase();
  MFnBase(const MFnBase& other);
  MFnBase& operator=(const MFnBase& other) = default;

  MObject object(MStatus* status = nullptr) const;
  MStatus setObject(const MObject& object);
  MFn::Type type() const;             // the function set's own type

 protected:
  explicit MFnBase(kinolyt::maya::FnKind required);
  MFnBase(kinolyt::maya::FnKind required, const MObject& object, MStatus* status);
  kinolyt::maya::FnKind requiredKind() const { return required_; }

 private:
  kinolyt::maya::FnKind required_;
  MObject object_;
};

namespace kinolyt::maya {
// Stand-in internals: function sets constructed (copies included) and not yet destroyed.
KINOLYT_MAYA_EXPORT long liveFunctionSetCount();
}  // namespace kinolyt::maya
