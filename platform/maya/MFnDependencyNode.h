// The function set of every node: name, type, identifier, renaming, connections and attributes.
#pragma once

#include "platform/maya/MFnBase.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/MString.h"
#include "platform/maya/MUuid.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MFnDependencyNode : public MFnBase {
 public:
  MFnDependencyNode() : MFnBase(kinolyt::maya::FnKind::DependencyNode) {}
  explicit MFnDependencyNode(const MObject& object, MStatus* status = nullptr)
      : MFnBase(kinolyt::maya::FnKind::DependencyNode, object, status) {}

  // Creates a node of the named type (not a DAG node's place: see MFnDagNode::create) and attaches.
  MObject create(const MString& typeName, MStatus* status = nullptr);
  MObject create(const MString& typeName, const MString& name, MStatus* status = nullptr);

  MString name(MStatus* status = nullptr) const;
  MString typeName(MStatus* status = nullptr) const;
  MUuid uuid(MStatus* status = nullptr) const;
  // Renames the node by the host's naming rules and returns the name it was given.
  MString setName(const MString& name, bool createNamespace = false, MStatus* status = nullptr);
  // Whether no other node in the scene has the same name.
  bool hasUniqueName(MStatus* status = nullptr) const;
  // Every plug of the node that has a connection (as source or destination), in attribute order.
  MStatus getConnections(MPlugArray& plugs) const;
  MObject attribute(const MString& attributeName, MStatus* status = nullptr) const;
  bool hasAttribute(const MString& attributeName, MStatus* status = nullptr) const;
  MPlug findPlug(const MString& attributeName, bool wantNetworkedPlug, MStatus* status = nullptr) const;
  MPlug findPlug(const MObject& attribute, bool wantNetworkedPlug, MStatus* status = nullptr) const;
  unsigned int attributeCount(MStatus* status = nullptr) const;

 protected:
  explicit MFnDependencyNode(kinolyt::maya::FnKind required) : MFnBase(required) {}
  MFnDependencyNode(kinolyt::maya::FnKind required, const MObject& object, MStatus* status)
      : MFnBase(required, object, status) {}
};
