/*
 * MPlug is a handle to one attribute of a scene node. node_ points at the node, and key_ holds the
 * attribute index and an element index, where -1 means the whole attribute. Plugs built from a
 * node and an attribute start at element -1, and elementByLogicalIndex narrows an array plug to
 * one element. Connection and value calls read the node's inputs, outputs and values through key_.
 * Each call reports failure through the optional status when the plug is null; connection and
 * value calls also fail when the node is no longer alive.
 */
#include <cmath>

#include "platform/maya/MPlug.h"
#include "platform/maya/fn_support.h"

using namespace kinolyt::maya;

namespace {

MStatus notInScene() { return MStatus(MStatus::kInvalidParameter, "The plug is null or its node is not in the scene"); }

// Only the whole of an array attribute counts; an element of it (element >= 0) is an ordinary plug
// that holds a value.
bool isArrayPlug(const Node& node, PlugKey key) {
  return node.type->attributes[key.attribute].array && key.element < 0;
}

}  // namespace

MPlug::MPlug(const MObject& node, const MObject& attribute) {
  Node* target = livingNodeOf(node);
  auto* entity = dynamic_cast<AttributeEntity*>(attribute.entity().get());
  // Any failed check leaves node_ null, so the plug is null. The node's type must pass isA for the
  // attribute's node type.
  if (target == nullptr || entity == nullptr || !target->type->isA(entity->nodeType()->name)) return;
  node_ = target->self();
  key_ = PlugKey{entity->index(), -1};
}

bool MPlug::isNull(MStatus* status) const {
  setStatus(status, MStatus());
  return node_ == nullptr;
}

MObject MPlug::node(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  return node_ ? MObject(node_) : MObject();
}

MObject MPlug::attribute(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  return node_ ? MObject(node_->type->attributeObjects[key_.attribute]) : MObject();
}

MString MPlug::name(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  return node_ ? MString(Scene::current().plugName(*node_, key_)) : MString();
}

MString MPlug::partialName(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  return node_ ? MString(Scene::current().attributeText(*node_, key_)) : MString();
}

bool MPlug::isArray(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  return node_ && isArrayPlug(*node_, key_);
}

bool MPlug::isElement(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  return node_ && key_.element >= 0;
}

unsigned int MPlug::logicalIndex(MStatus* status) const {
  // 0 is also a valid index, so callers must check the status to tell a non-element from element
  // 0.
  if (!node_ || key_.element < 0) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "The plug is not an array element"));
    return 0;
  }
  setStatus(status, MStatus());
  return static_cast<unsigned int>(key_.element);
}

MPlug MPlug::elementByLogicalIndex(unsigned int index, MStatus* status) const {
  // Indices above 0x7fffffff are refused because the element is stored as an int; 0x80000000 would
  // turn negative and read as the whole attribute.
  if (!node_ || !isArrayPlug(*node_, key_) || index > 0x7fffffffu) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "The plug is not an array plug"));
    return MPlug();
  }
  setStatus(status, MStatus());
  return MPlug(node_, PlugKey{key_.attribute, static_cast<int>(index)});
}

MPlug MPlug::source(MStatus* status) const {
  if (!node_ || !node_->alive) {
    setStatus(status, notInScene());
    return MPlug();
  }
  setStatus(status, MStatus());
  auto it = node_->inputs.find(key_);
  // A plug with no input gives a null plug with a success status.
  if (it == node_->inputs.end()) return MPlug();
  return MPlug(it->second.node->self(), it->second.key);
}

bool MPlug::destinations(MPlugArray& plugs, MStatus* status) const {
  // The array is cleared first, so it never keeps old entries, even on failure.
  plugs.clear();
  if (!node_ || !node_->alive) {
    setStatus(status, notInScene());
    return false;
  }
  setStatus(status, MStatus());
  auto it = node_->outputs.find(key_);
  if (it == node_->outputs.end()) return false;
  for (const PlugEnd& end : it->second) plugs.append(MPlug(end.node->self(), end.key));
  return plugs.length() > 0;
}

bool MPlug::connectedTo(MPlugArray& plugs, bool asDestination, bool asSource, MStatus* status) const {
  plugs.clear();
  if (!node_ || !node_->alive) {
    setStatus(status, notInScene());
    return false;
  }
  setStatus(status, MStatus());
  if (asDestination) {
    // The source comes first in the list, then the destinations. The inner calls are passed no
    // status because liveness was already checked.
    MPlug from = source();
    if (!from.isNull()) plugs.append(from);
  }
  if (asSource) {
    MPlugArray to;
    destinations(to);
    for (const MPlug& plug : to.items()) plugs.append(plug);
  }
  return plugs.length() > 0;
}

bool MPlug::isDestination(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  return node_ && node_->inputs.count(key_) != 0;
}

bool MPlug::isSource(MStatus* status) const {
  setStatus(status, node_ ? MStatus() : notInScene());
  if (!node_) return false;
  auto it = node_->outputs.find(key_);
  return it != node_->outputs.end() && !it->second.empty();
}

// When isDestination is false, isSource also runs, and its status is the one left in place.
bool MPlug::isConnected(MStatus* status) const { return isDestination(status) || isSource(status); }

double MPlug::asDouble(MStatus* status) const {
  if (!node_ || !node_->alive || isArrayPlug(*node_, key_)) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "The plug has no value"));
    return 0.0;
  }
  setStatus(status, MStatus());
  return node_->value(key_);
}

float MPlug::asFloat(MStatus* status) const { return static_cast<float>(asDouble(status)); }
// lround rounds halves away from zero, so 2.5 gives 3 and -2.5 gives -3. A failed read gives 0.
int MPlug::asInt(MStatus* status) const { return static_cast<int>(std::lround(asDouble(status))); }
bool MPlug::asBool(MStatus* status) const { return asDouble(status) != 0.0; }

MStatus MPlug::setDouble(double value) {
  if (!node_ || !node_->alive || isArrayPlug(*node_, key_)) {
    return MStatus(MStatus::kInvalidParameter, "The plug takes no value");
  }
  // The value is stored under key_ in the node's values; connections play no part here.
  node_->values[key_] = value;
  return MStatus::kSuccess;
}

MStatus MPlug::setFloat(float value) { return setDouble(value); }
MStatus MPlug::setInt(int value) { return setDouble(value); }
// true is stored as 1.0 and false as 0.0, matching asBool, which treats any nonzero value as true.
MStatus MPlug::setBool(bool value) { return setDouble(value ? 1.0 : 0.0); }
