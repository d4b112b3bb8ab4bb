// A list of nodes, filled by name (or DAG path) or by object.
#pragma once

#include <vector>

#include "platform/maya/MObject.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MSelectionList {
 public:
  MSelectionList() = default;

  // Adds the node a name or path names: kNotFound ("No object matches name") when none does,
  // kInvalidParameter ("More than one object matches name") when several do. A node already in
  // the list is not added twice.
  MStatus add(const MString& matchString, bool searchChildNamespacesToo = false);
  MStatus add(const MObject& object, bool mergeWithExisting = true);
  MStatus remove(unsigned int index);
  MStatus clear();
  unsigned int length(MStatus* status = nullptr) const;
  bool isEmpty(MStatus* status = nullptr) const;
  MStatus getDependNode(unsigned int index, MObject& object) const;
  bool hasItem(const MObject& object, MStatus* status = nullptr) const;
  MStatus getSelectionStrings(MStringArray& names) const;

  const std::vector<MObject>& items() const { return items_; }

 private:
  std::vector<MObject> items_;
};
