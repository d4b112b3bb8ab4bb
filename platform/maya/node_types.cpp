/*
 * Builds, on the first lookup, the fixed table of node types the scene can create, and answers
 * type queries. Each type copies its base's kinds, attributes and dag and shape flags when added,
 * then appends its own attributes. Base attributes therefore keep their indexes in every derived
 * type: message is index 0 everywhere, and a transform's translateX is index 3, after visibility
 * and worldMatrix. isA walks base pointers by name, while hasKind checks the copied kind list.
 */
#include "platform/maya/node_types.h"

#include <algorithm>
#include <map>

#include "platform/maya/hik_slots.h"

namespace kinolyt::maya {
namespace {

// A scalar attribute: not an array, default 0 and not keyable unless given otherwise.
AttributeDefinition attr(const char* name, ValueKind kind, double defaultValue = 0.0, bool keyable = false) {
  return AttributeDefinition{name, kind, false, defaultValue, keyable};
}

AttributeDefinition arrayAttr(const char* name, ValueKind kind, double defaultValue = 0.0, bool keyable = false) {
  return AttributeDefinition{name, kind, true, defaultValue, keyable};
}

// Types live behind unique_ptr, so the references add returns and the base and type pointers
// handed out stay valid as the map grows.
class TypeTable {
 public:
  // Flags set on a type after add must come before any derived type is added, because add copies
  // them at that moment. abstract is never copied, so each abstract type sets it itself.
  TypeTable() {
    auto& dependNode = add("dependNode", nullptr, FnKind::DependencyNode, {attr("message", ValueKind::Message)});
    dependNode.abstract = true;
    // Overwrites the list add built, which held only DependencyNode, so every type added below
    // starts with these three kinds.
    dependNode.kinds = {FnKind::Base, FnKind::NamedObject, FnKind::DependencyNode};

    auto& dagNode = add("dagNode", &dependNode, FnKind::DagNode,
                        {attr("visibility", ValueKind::Bool, 1.0, true), arrayAttr("worldMatrix", ValueKind::Matrix)});
    dagNode.abstract = true;
    dagNode.dag = true;

    auto& transform = add("transform", &dagNode, FnKind::Transform,
                          {attr("translateX", ValueKind::Distance, 0.0, true),
                           attr("translateY", ValueKind::Distance, 0.0, true),
                           attr("translateZ", ValueKind::Distance, 0.0, true),
                           attr("rotateX", ValueKind::Angle, 0.0, true), attr("rotateY", ValueKind::Angle, 0.0, true),
                           attr("rotateZ", ValueKind::Angle, 0.0, true), attr("scaleX", ValueKind::Double, 1.0, true),
                           attr("scaleY", ValueKind::Double, 1.0, true), attr("scaleZ", ValueKind::Double, 1.0, true),
                           attr("rotateOrder", ValueKind::Enum)});
    add("joint", &transform, FnKind::Joint,
        {attr("jointOrientX", ValueKind::Angle), attr("jointOrientY", ValueKind::Angle),
         attr("jointOrientZ", ValueKind::Angle), attr("radius", ValueKind::Double, 1.0)});

    auto& shape = add("shape", &dagNode, FnKind::Shape, {attr("intermediateObject", ValueKind::Bool)});
    shape.abstract = true;
    shape.shape = true;
    add("locator", &shape, FnKind::Locator,
        {attr("localPositionX", ValueKind::Distance), attr("localPositionY", ValueKind::Distance),
         attr("localPositionZ", ValueKind::Distance)});
    add("mesh", &shape, FnKind::Mesh, {attr("inMesh", ValueKind::Geometry), attr("outMesh", ValueKind::Geometry)});

    auto& geometryFilter = add("geometryFilter", &dependNode, FnKind::GeometryFilter,
                               {attr("envelope", ValueKind::Double, 1.0, true),
                                arrayAttr("inputGeometry", ValueKind::Geometry),
                                arrayAttr("outputGeometry", ValueKind::Geometry)});
    geometryFilter.abstract = true;
    add("blendShape", &geometryFilter, FnKind::BlendShape, {arrayAttr("weight", ValueKind::Double, 0.0, true)});
    add("skinCluster", &geometryFilter, FnKind::SkinClusterFilter, {arrayAttr("matrix", ValueKind::Matrix)});
    add("groupParts", &dependNode, FnKind::GroupParts,
        {attr("inputGeometry", ValueKind::Geometry), attr("outputGeometry", ValueKind::Geometry)});

    auto& animCurve = add("animCurve", &dependNode, FnKind::AnimCurve, {});
    animCurve.abstract = true;
    add("animCurveTA", &animCurve, FnKind::AnimCurveTimeToAngular, {attr("output", ValueKind::Angle)});
    add("animCurveTL", &animCurve, FnKind::AnimCurveTimeToDistance, {attr("output", ValueKind::Distance)});
    add("animCurveTT", &animCurve, FnKind::AnimCurveTimeToTime, {attr("output", ValueKind::Time)});
    add("animCurveTU", &animCurve, FnKind::AnimCurveTimeToUnitless, {attr("output", ValueKind::Double)});

    std::vector<AttributeDefinition> slots;
    // One message attribute per character slot; setCharacterObject connects an object's message
    // plug to one of these.
    for (const CharacterSlot& slot : characterSlots()) slots.push_back(attr(slot.name, ValueKind::Message));
    add("HIKCharacterNode", &dependNode, FnKind::PluginDependNode, std::move(slots));
    for (const char* helper : {"HIKProperty2State", "HIKSolverNode", "HIKState2SK"}) {
      add(helper, &dependNode, FnKind::PluginDependNode, {});
    }

    // Runs after every type exists and makes one AttributeEntity per attribute index, inherited
    // ones included.
    for (auto& [name, type] : types_) {
      for (int i = 0; i < static_cast<int>(type->attributes.size()); ++i) {
        type->attributeObjects.push_back(std::make_shared<AttributeEntity>(type.get(), i));
      }
    }
  }

  // Unknown names give null.
  const NodeType* find(std::string_view name) const {
    auto it = types_.find(std::string(name));
    return it == types_.end() ? nullptr : it->second.get();
  }

 private:
  // A kind already inherited is not appended a second time.
  NodeType& add(const char* name, const NodeType* base, FnKind kind, std::vector<AttributeDefinition> own) {
    auto type = std::make_unique<NodeType>();
    type->name = name;
    type->base = base;
    type->kind = kind;
    if (base != nullptr) {
      type->kinds = base->kinds;
      type->attributes = base->attributes;
      type->dag = base->dag;
      type->shape = base->shape;
    }
    if (std::find(type->kinds.begin(), type->kinds.end(), kind) == type->kinds.end()) type->kinds.push_back(kind);
    for (AttributeDefinition& attribute : own) type->attributes.push_back(std::move(attribute));
    NodeType& result = *type;
    types_[name] = std::move(type);
    return result;
  }

  std::map<std::string, std::unique_ptr<NodeType>, std::less<>> types_;
};

const TypeTable& typeTable() {
  static const TypeTable table;
  return table;
}

}  // namespace

bool NodeType::hasKind(FnKind k) const { return std::find(kinds.begin(), kinds.end(), k) != kinds.end(); }

// Compares names along the base chain, so a joint isA "joint", "transform", "dagNode" and
// "dependNode".
bool NodeType::isA(std::string_view typeName) const {
  for (const NodeType* type = this; type != nullptr; type = type->base) {
    if (type->name == typeName) return true;
  }
  return false;
}

// Returns the first attribute with the name, which puts inherited attributes ahead of the type's
// own, or -1 when none matches.
int NodeType::attributeIndex(std::string_view attributeName) const {
  for (int i = 0; i < static_cast<int>(attributes.size()); ++i) {
    if (attributes[i].name == attributeName) return i;
  }
  return -1;
}

// A static local is initialized exactly once, even when first called from several threads at once.
const NodeType* findNodeType(std::string_view name) { return typeTable().find(name); }

}  // namespace kinolyt::maya
