// The function set of DAG nodes: parents, children, paths and creation in the hierarchy.
#pragma once

#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MFnDagNode : public MFnDependencyNode {
 public:
  MFnDagNode() : MFnDependencyNode(kinolyt::maya::FnKind::DagNode) {}
  explicit MFnDagNode(const MObject& object, MStatus* status = nullptr)
      : MFnDependencyNode(kinolyt::maya::FnKind::DagNode, object, status) {}

  // Creates a DAG node of the named type under `parent` (null: the scene root) and attaches to
  // it. A shape type ("locator", "mesh") created without a parent gets a new transform, which is
  // returned and attached.
  MObject create(const MString& typeName, const MObject& parent = MObject::kNullObj,
                 MStatus* status = nullptr);
  MObject create(const MString& typeName, const MString& name, const MObject& parent = MObject::kNullObj,
                 MStatus* status = nullptr);

  unsigned int parentCount(MStatus* status = nullptr) const;  // 0 at the scene root
  MObject parent(unsigned int index, MStatus* status = nullptr) const;
  unsigned int childCount(MStatus* status = nullptr) const;
  MObject child(unsigned int index, MStatus* status = nullptr) const;
  MStatus addChild(MObject& child);
  MString fullPathName(MStatus* status = nullptr) const;
  MString partialPathName(MStatus* status = nullptr) const;
  bool isIntermediateObject(MStatus* status = nullptr) const;

 protected:
  explicit MFnDagNode(kinolyt::maya::FnKind required) : MFnDependencyNode(required) {}
  MFnDagNode(kinolyt::maya::FnKind required, const MObject& object, MStatus* status)
      : MFnDependencyNode(required, object, status) {}
};
