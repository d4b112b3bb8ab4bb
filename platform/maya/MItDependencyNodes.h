// Iterates over the scene's nodes in creation order, optionally only those of one type. The
// iterator walks the nodes that lived when it was made or reset; a node deleted since is skipped.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/maya/MFn.h"
#include "platform/maya/MObject.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MItDependencyNodes {
 public:
  explicit MItDependencyNodes(MFn::Type filter = MFn::kInvalid, MStatus* status = nullptr);

  bool isDone(MStatus* status = nullptr) const;
  MStatus next();
  MObject thisNode(MStatus* status = nullptr) const;
  MObject item(MStatus* status = nullptr) const { return thisNode(status); }
  MStatus reset();
  MStatus reset(MFn::Type filter);

 private:
  void skipDead();
  MFn::Type filter_;
  std::vector<MObject> nodes_;
  std::size_t position_ = 0;
};
