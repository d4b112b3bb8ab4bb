/*
 * Implements the animation-curve function set on the host's own scene: creating curve nodes,
 * reading and editing their keys, and evaluating them. Creating for a plug makes a node of the
 * curve type that fits the plug's value kind and names it after the node and attribute. It then
 * connects the curve's output to the plug and attaches the set to the new node. Key calls go
 * through attachedNode to the node's curve, which stores keys by whole ticks. Times are rounded to
 * ticks on the way in and returned in the UI time unit. Modifiers and change records are refused.
 */
#include <cmath>

#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/fn_support.h"

using namespace kinolyt::maya;

namespace {

// Null for any type without a time input, and every create overload refuses those types.
const char* curveTypeName(MFnAnimCurve::AnimCurveType type) {
  switch (type) {
    case MFnAnimCurve::kAnimCurveTA: return "animCurveTA";
    case MFnAnimCurve::kAnimCurveTL: return "animCurveTL";
    case MFnAnimCurve::kAnimCurveTT: return "animCurveTT";
    case MFnAnimCurve::kAnimCurveTU: return "animCurveTU";
    default: return nullptr;
  }
}

MFnAnimCurve::AnimCurveType curveTypeFor(ValueKind kind) {
  switch (kind) {
    case ValueKind::Angle: return MFnAnimCurve::kAnimCurveTA;
    case ValueKind::Distance: return MFnAnimCurve::kAnimCurveTL;
    case ValueKind::Time: return MFnAnimCurve::kAnimCurveTT;
    // Attributes of any other value kind get a unitless curve.
    default: return MFnAnimCurve::kAnimCurveTU;
  }
}

// Rounds to the nearest tick, so a key set at a time and later looked up at that time lands on the
// same integer key.
std::int64_t ticksOf(const MTime& time) { return std::llround(time.ticks()); }

MTime timeOfTicks(std::int64_t ticks) {
  MTime::Unit unit = MTime::uiUnit();
  // With 250 ticks per unit, 1000 ticks come back as 4 units.
  return MTime(static_cast<double>(ticks) / MTime::ticksPerUnit(unit), unit);
}

}  // namespace

MObject MFnAnimCurve::create(const MObject& node, const MObject& attribute, AnimCurveType type,
                             MDGModifier* modifier, MStatus* status) {
  auto* entity = dynamic_cast<AttributeEntity*>(attribute.entity().get());
  Node* target = livingNodeOf(node);
  if (target == nullptr || entity == nullptr || !target->type->isA(entity->nodeType()->name)) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "Give a node in the scene and one of its attributes"));
    return MObject();
  }
  // Element -1 addresses the attribute as a whole.
  return create(MPlug(target->self(), PlugKey{entity->index(), -1}), type, modifier, status);
}

MObject MFnAnimCurve::create(const MPlug& plug, AnimCurveType type, MDGModifier* modifier, MStatus* status) {
  Node* target = plug.internalNode();
  if (modifier != nullptr) {
    setStatus(status, MStatus(MStatus::kNotImplemented, "This host takes no modifier for curve creation"));
    return MObject();
  }
  if (target == nullptr || !target->alive) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "The plug is not in the scene"));
    return MObject();
  }
  const PlugKey key = plug.key();
  const AttributeDefinition& definition = target->type->attributes[key.attribute];
  // An array attribute is animated one element at a time, never as a whole.
  if (definition.array && key.element < 0) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "Animate an element of an array attribute"));
    return MObject();
  }
  // The curve's output needs an unconnected input on the plug.
  if (target->inputs.count(key)) {
    setStatus(status, MStatus(MStatus::kFailure, Scene::current().plugName(*target, key) + " already has an input"));
    return MObject();
  }
  if (type == kAnimCurveUnknown) type = curveTypeFor(definition.kind);
  const char* typeName = curveTypeName(type);
  if (typeName == nullptr) {
    setStatus(status, MStatus(MStatus::kNotImplemented, "Only curves with a time input are supported"));
    return MObject();
  }
  // Node pCube1 with attribute weight at element 3 gives pCube1_weight_3. An alias replaces both
  // the attribute name and the element.
  std::string name = target->name + "_";
  if (const std::string* alias = target->aliasOf(key)) {
    name += *alias;
  } else {
    name += definition.name;
    if (key.element >= 0) name += "_" + std::to_string(key.element);
  }
  MStatus result;
  // The curve is made at the top level, with no parent.
  MObject curve = Scene::current().createNode(typeName, name, MObject(), &result);
  if (result) {
    Node* curveNode = nodeOf(curve);
    result = Scene::current().connect(MPlug(curveNode->self(), PlugKey{curveNode->type->attributeIndex("output"), -1}),
                                      plug);
  }
  // Each step runs only if the previous one succeeded, so the set is attached only to a curve that
  // was created and connected.
  if (result) result = setObject(curve);
  setStatus(status, result);
  return result ? curve : MObject();
}

MObject MFnAnimCurve::create(AnimCurveType type, MDGModifier* modifier, MStatus* status) {
  const char* typeName = curveTypeName(type);
  if (modifier != nullptr || typeName == nullptr) {
    setStatus(status, MStatus(MStatus::kNotImplemented, "Only curves with a time input and no modifier are supported"));
    return MObject();
  }
  MStatus result;
  // A lone curve, connected to nothing.
  MObject curve = Scene::current().createNode(typeName, {}, MObject(), &result);
  if (result) result = setObject(curve);
  setStatus(status, result);
  return result ? curve : MObject();
}

MFnAnimCurve::AnimCurveType MFnAnimCurve::animCurveType(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return kAnimCurveUnknown;
  // Read from the node's most-derived kind; a node of any other kind gives kAnimCurveUnknown.
  switch (node->kind()) {
    case FnKind::AnimCurveTimeToAngular: return kAnimCurveTA;
    case FnKind::AnimCurveTimeToDistance: return kAnimCurveTL;
    case FnKind::AnimCurveTimeToTime: return kAnimCurveTT;
    case FnKind::AnimCurveTimeToUnitless: return kAnimCurveTU;
    default: return kAnimCurveUnknown;
  }
}

MStatus MFnAnimCurve::addKeyframe(const MTime& time, double value, MAnimCurveChange* change) {
  MStatus status;
  Node* node = attachedNode(*this, &status);
  if (node == nullptr) return status;
  if (change != nullptr) return MStatus(MStatus::kNotImplemented, "This host keeps no change records");
  // The unit must lie strictly between kInvalid and kUserDef, and the value must be finite, before
  // it is rounded to ticks.
  if (time.unit() <= MTime::kInvalid || time.unit() >= MTime::kUserDef || !std::isfinite(time.value())) {
    return MStatus(MStatus::kInvalidParameter, "The key time is not a valid time");
  }
  node->curve->set(ticksOf(time), value);
  return MStatus::kSuccess;
}

unsigned int MFnAnimCurve::numKeys(MStatus* status) const {
  Node* node = attachedNode(*this, status);
  return node ? static_cast<unsigned int>(node->curve->size()) : 0;
}

MTime MFnAnimCurve::time(unsigned int index, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return MTime();
  if (index >= node->curve->size()) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "No key at that index"));
    return MTime();
  }
  return timeOfTicks(node->curve->at(index).first);
}

double MFnAnimCurve::value(unsigned int index, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return 0.0;
  if (index >= node->curve->size()) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "No key at that index"));
    return 0.0;
  }
  return node->curve->at(index).second;
}

bool MFnAnimCurve::find(const MTime& time, unsigned int& index, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  if (node == nullptr) return false;
  std::size_t found = 0;
  // index keeps its old value when no key sits at that tick.
  if (!node->curve->find(ticksOf(time), found)) return false;
  index = static_cast<unsigned int>(found);
  return true;
}

MStatus MFnAnimCurve::remove(unsigned int index, MAnimCurveChange* change) {
  MStatus status;
  Node* node = attachedNode(*this, &status);
  if (node == nullptr) return status;
  if (change != nullptr) return MStatus(MStatus::kNotImplemented, "This host keeps no change records");
  return node->curve->remove(index) ? MStatus() : MStatus(MStatus::kInvalidParameter, "No key at that index");
}

double MFnAnimCurve::evaluate(const MTime& time, MStatus* status) const {
  Node* node = attachedNode(*this, status);
  // An unattached set evaluates to 0.
  return node ? node->curve->evaluate(ticksOf(time)) : 0.0;
}
