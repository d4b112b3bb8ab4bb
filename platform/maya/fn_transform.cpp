// MFnTransform and MFnIkJoint.
#include "platform/maya/MFnIkJoint.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/fn_support.h"

using namespace kinolyt::maya;

namespace {

// Accepts any space strictly between kInvalid and kLast except kWorld. kWorld is tested first, so
// it is reported as not implemented rather than as an invalid parameter.
MStatus checkSpace(MSpace::Space space) {
  if (space == MSpace::kWorld) {
    return MStatus(MStatus::kNotImplemented, "World-space translation is not supported by this host");
  }
  if (space <= MSpace::kInvalid || space >= MSpace::kLast) return MStatus(MStatus::kInvalidParameter, "No such space");
  return MStatus::kSuccess;
}

// Both create methods use this. It asks the current scene for a node of typeName under parent,
// with an empty name argument, and attaches fn only if creation succeeded. It returns a null
// MObject if either step fails and passes the failing status to setStatus.
MObject createUnder(MFnBase& fn, const char* typeName, const MObject& parent, MStatus* status) {
  MStatus result;
  MObject node = Scene::current().createNode(typeName, {}, parent, &result);
  if (result) result = fn.setObject(node);
  setStatus(status, result);
  return result ? node : MObject();
}

}  // namespace

MObject MFnTransform::create(const MObject& parent, MStatus* status) {
  return createUnder(*this, "transform", parent, status);
}

// Reads the node's own translateX, translateY and translateZ values. With no attached node, or a
// rejected space, it returns a default MVector and puts the error in status.
MVector MFnTransform::getTranslation(MSpace::Space space, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return MVector();
  if (MStatus check = checkSpace(space); !check) {
    setStatus(status, check);
    return MVector();
  }
  return MVector(attributeValue(*node, "translateX"), attributeValue(*node, "translateY"),
                 attributeValue(*node, "translateZ"));
}

// All checks run before the first write, so a rejected call leaves the three attributes unchanged.
// Attachment is checked before the space, so a detached function set reports that error even when
// the space is also bad.
MStatus MFnTransform::setTranslation(const MVector& translation, MSpace::Space space) {
  MStatus status;
  Node* node = attachedNode(*this, &status);
  if (node == nullptr) return status;
  if (MStatus check = checkSpace(space); !check) return check;
  setAttributeValue(*node, "translateX", translation.x);
  setAttributeValue(*node, "translateY", translation.y);
  setAttributeValue(*node, "translateZ", translation.z);
  return MStatus::kSuccess;
}

MStatus MFnTransform::getRotation(double rotation[3], MTransformationMatrix::RotationOrder& order) const {
  MStatus status;
  Node* node = attachedNode(*this, &status);
  if (node == nullptr) return status;
  rotation[0] = attributeValue(*node, "rotateX");
  rotation[1] = attributeValue(*node, "rotateY");
  rotation[2] = attributeValue(*node, "rotateZ");
  // The stored rotateOrder is zero-based, while the matrix enum is one higher: a stored 2 comes
  // back as enum value 3.
  order = static_cast<MTransformationMatrix::RotationOrder>(static_cast<int>(attributeValue(*node, "rotateOrder")) + 1);
  return MStatus::kSuccess;
}

MStatus MFnTransform::getRotation(MEulerRotation& rotation) const {
  double values[3];
  MTransformationMatrix::RotationOrder order;
  MStatus status = getRotation(values, order);
  if (!status) return status;
  // The Euler enum uses the attribute's zero-based numbering, so the matrix order is shifted back
  // down by one: stored 0 becomes matrix value 1 and then Euler value 0.
  rotation = MEulerRotation(values[0], values[1], values[2],
                            static_cast<MEulerRotation::RotationOrder>(static_cast<int>(order) - 1));
  return MStatus::kSuccess;
}

MStatus MFnTransform::setRotation(const double rotation[3], MTransformationMatrix::RotationOrder order,
                                  MSpace::Space space) {
  MStatus status;
  Node* node = attachedNode(*this, &status);
  if (node == nullptr) return status;
  // The order is validated before the space and before any write, so neither a bad order nor a bad
  // space changes the node.
  if (order <= MTransformationMatrix::kInvalid || order >= MTransformationMatrix::kLast) {
    return MStatus(MStatus::kInvalidParameter, "No such rotation order");
  }
  if (MStatus check = checkSpace(space); !check) return check;
  setAttributeValue(*node, "rotateX", rotation[0]);
  setAttributeValue(*node, "rotateY", rotation[1]);
  setAttributeValue(*node, "rotateZ", rotation[2]);
  // Stored one lower than the enum, the inverse of the read in getRotation.
  setAttributeValue(*node, "rotateOrder", static_cast<int>(order) - 1);
  return MStatus::kSuccess;
}

MStatus MFnTransform::setRotation(const MEulerRotation& rotation) {
  const double values[3] = {rotation.x, rotation.y, rotation.z};
  // Raises the Euler order to the matrix numbering, which the call lowers again when it stores it,
  // so Euler order 1 is stored as 1.
  return setRotation(values, static_cast<MTransformationMatrix::RotationOrder>(static_cast<int>(rotation.order) + 1));
}

MTransformationMatrix::RotationOrder MFnTransform::rotationOrder(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  // kInvalid doubles as the failure value; the error itself is in status.
  if (node == nullptr) return MTransformationMatrix::kInvalid;
  return static_cast<MTransformationMatrix::RotationOrder>(static_cast<int>(attributeValue(*node, "rotateOrder")) + 1);
}

MObject MFnIkJoint::create(const MObject& parent, MStatus* status) {
  return createUnder(*this, "joint", parent, status);
}
