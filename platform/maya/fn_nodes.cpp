// MFnBase, MFnDependencyNode and MFnDagNode.
#include <atomic>

#include "platform/maya/MFnBase.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/fn_support.h"

using namespace kinolyt::maya;

namespace {
// Counts the function sets now alive: each constructor, the copy constructor included, adds one,
// and the destructor takes one away.
std::atomic<long> liveFunctionSets{0};
}  // namespace

long kinolyt::maya::liveFunctionSetCount() { return liveFunctionSets.load(); }

MFnBase::MFnBase(FnKind required) : required_(required) { ++liveFunctionSets; }

MFnBase::MFnBase(FnKind required, const MObject& object, MStatus* status) : required_(required) {
  ++liveFunctionSets;
  MStatus result = setObject(object);
  setStatus(status, result);
}

// A copy is attached to the same object as the original.
MFnBase::MFnBase(const MFnBase& other) : required_(other.required_), object_(other.object_) { ++liveFunctionSets; }

MFnBase::~MFnBase() { --liveFunctionSets; }

MObject MFnBase::object(MStatus* status) const {
  // Returns the attached object even when it is null; only the status tells the caller.
  setStatus(status, object_.isNull() ? MStatus(MStatus::kInvalidParameter, "No object is attached") : MStatus());
  return object_;
}

MStatus MFnBase::setObject(const MObject& object) {
  // A failed attach also detaches the set, so later calls report it as unattached instead of
  // acting on the object attached before.
  if (object.isNull()) {
    object_ = MObject();
    return MStatus(MStatus::kInvalidParameter, "The object is null");
  }
  if (!object.entity()->hasKind(required_)) {
    object_ = MObject();
    // For example: "The object (kMesh) does not fit a function set for kJoint".
    return MStatus(MStatus::kInvalidParameter, std::string("The object (") + object.apiTypeStr() +
                                                   ") does not fit a function set for " + typeNameOf(required_));
  }
  object_ = object;
  return MStatus::kSuccess;
}

// The number of the kind the set requires, not of the attached object's kind.
MFn::Type MFnBase::type() const { return static_cast<MFn::Type>(typeNumberOf(required_)); }

MObject MFnDependencyNode::create(const MString& typeName, MStatus* status) {
  return create(typeName, MString(), status);
}

MObject MFnDependencyNode::create(const MString& typeName, const MString& name, MStatus* status) {
  MStatus result;
  // Dependency nodes are created without a parent.
  MObject node = Scene::current().createNode(typeName.str(), name.str(), MObject(), &result);
  // The node is attached only when creation succeeded.
  if (result) result = setObject(node);
  setStatus(status, result);
  return node;
}

MString MFnDependencyNode::name(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node ? MString(node->name) : MString();
}

MString MFnDependencyNode::typeName(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node ? MString(node->type->name) : MString();
}

MUuid MFnDependencyNode::uuid(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node ? MUuid(node->uuid) : MUuid();
}

MString MFnDependencyNode::setName(const MString& name, bool createNamespace, MStatus* status) {
  if (attachedNode(*this, status) == nullptr) return MString();
  return Scene::current().rename(object(), name.str(), status);
}

bool MFnDependencyNode::hasUniqueName(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node != nullptr && Scene::current().hasUniqueName(*node);
}

MStatus MFnDependencyNode::getConnections(MPlugArray& plugs) const {
  plugs.clear();
  MStatus status;
  Node* node = attachedNode(*this, &status);
  if (node == nullptr) return status;
  // One plug per key the node reports as connected, each built on the node's own object.
  for (PlugKey key : node->connectedPlugs()) plugs.append(MPlug(node->self(), key));
  return MStatus::kSuccess;
}

MObject MFnDependencyNode::attribute(const MString& attributeName, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return MObject();
  PlugKey key;
  MStatus result = Scene::current().resolveAttribute(*node, attributeName.str(), key);
  setStatus(status, result);
  if (!result) return MObject();
  // The object comes from the node type's table at the resolved index, so nodes of one type share
  // their attribute objects.
  return MObject(node->type->attributeObjects[key.attribute]);
}

bool MFnDependencyNode::hasAttribute(const MString& attributeName, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  PlugKey key;
  // status reflects only whether the set is attached; an attribute that is not found simply yields
  // false.
  return node != nullptr && Scene::current().resolveAttribute(*node, attributeName.str(), key);
}

MPlug MFnDependencyNode::findPlug(const MString& attributeName, bool wantNetworkedPlug, MStatus* status) const {
  if (attachedNode(*this, status) == nullptr) return MPlug();
  // Resolving the name, and the status that goes with it, are left to the scene.
  return Scene::current().plug(object(), attributeName.str(), status);
}

MPlug MFnDependencyNode::findPlug(const MObject& attribute, bool wantNetworkedPlug, MStatus* status) const {
  if (attachedNode(*this, status) == nullptr) return MPlug();
  MPlug plug(object(), attribute);
  setStatus(status, plug.isNull() ? MStatus(MStatus::kInvalidParameter, "The attribute is not one of this node's")
                                  : MStatus());
  return plug;
}

unsigned int MFnDependencyNode::attributeCount(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  // Counts the attributes of the node's type, so the count is the same for every node of that
  // type.
  return node ? static_cast<unsigned int>(node->type->attributes.size()) : 0;
}

MObject MFnDagNode::create(const MString& typeName, const MObject& parent, MStatus* status) {
  return create(typeName, MString(), parent, status);
}

MObject MFnDagNode::create(const MString& typeName, const MString& name, const MObject& parent, MStatus* status) {
  const NodeType* type = findNodeType(typeName.str());
  // An unknown type name goes on to the scene, which reports it; a known type that is not a DAG
  // type is refused here.
  if (type != nullptr && !type->dag) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, typeName.str() + " is not a DAG node type"));
    return MObject();
  }
  MStatus result;
  MObject node = Scene::current().createNode(typeName.str(), name.str(), parent, &result);
  if (result) result = setObject(node);
  setStatus(status, result);
  // Returns the node only when it was both created and attached.
  return result ? node : MObject();
}

unsigned int MFnDagNode::parentCount(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  // A node has at most one parent here, so the count is 0 or 1.
  return node != nullptr && node->parent != nullptr ? 1 : 0;
}

MObject MFnDagNode::parent(unsigned int index, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return MObject();
  // Only index 0 exists, and only for a node that has a parent.
  if (index != 0 || node->parent == nullptr) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "No parent at that index"));
    return MObject();
  }
  return objectOf(node->parent);
}

unsigned int MFnDagNode::childCount(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node ? static_cast<unsigned int>(node->children.size()) : 0;
}

MObject MFnDagNode::child(unsigned int index, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return MObject();
  if (index >= node->children.size()) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "No child at that index"));
    return MObject();
  }
  return objectOf(node->children[index]);
}

MStatus MFnDagNode::addChild(MObject& child) {
  MStatus status;
  if (attachedNode(*this, &status) == nullptr) return status;
  // The scene moves child under the attached node and reports whether that worked.
  return Scene::current().reparent(child, object());
}

MString MFnDagNode::fullPathName(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node ? MString(Scene::current().fullPathName(*node)) : MString();
}

MString MFnDagNode::partialPathName(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node ? MString(Scene::current().partialPathName(*node)) : MString();
}

bool MFnDagNode::isIntermediateObject(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  // A node without intermediateObject reads as 0, so it is not intermediate.
  return node != nullptr && attributeValue(*node, "intermediateObject") != 0.0;
}
