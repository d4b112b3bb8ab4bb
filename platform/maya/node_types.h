// The node types the stand-in knows: their type names, kinds, attributes and defaults.
//
//   dependNode > dagNode > transform > joint
//                        > shape > locator, mesh
//              > geometryFilter > blendShape, skinCluster
//              > groupParts
//              > animCurve > animCurveTA, animCurveTL, animCurveTT, animCurveTU
//              > HIKCharacterNode (a plug-in node with one message attribute per character slot)
//              > HIKProperty2State, HIKSolverNode, HIKState2SK (plug-in nodes that come with a
//                character made by hikCreateCharacter)
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/maya/entity.h"
#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

enum class ValueKind { Message, Double, Distance, Angle, Time, Bool, Int, Enum, Matrix, Geometry };

struct AttributeDefinition {
  std::string name;
  ValueKind kind = ValueKind::Double;
  bool array = false;
  double defaultValue = 0.0;
  bool keyable = false;
};

class NodeType;

class KINOLYT_MAYA_EXPORT AttributeEntity : public Entity {
 public:
  AttributeEntity(const NodeType* type, int index) : type_(type), index_(index) {}
  FnKind kind() const override { return FnKind::Attribute; }
  bool hasKind(FnKind kind) const override { return kind == FnKind::Attribute || kind == FnKind::Base; }
  const NodeType* nodeType() const { return type_; }
  int index() const { return index_; }

 private:
  const NodeType* type_;
  int index_;
};

class KINOLYT_MAYA_EXPORT NodeType {
 public:
  std::string name;
  const NodeType* base = nullptr;
  FnKind kind = FnKind::DependencyNode;
  std::vector<FnKind> kinds;                  // this kind and every inherited one
  std::vector<AttributeDefinition> attributes;      // inherited first, then its own
  std::vector<std::shared_ptr<AttributeEntity>> attributeObjects;  // one per attribute
  bool dag = false;
  bool shape = false;
  bool abstract = false;  // only a base of other types; not creatable

  bool hasKind(FnKind k) const;
  bool isA(std::string_view typeName) const;  // this type or a base has that name
  int attributeIndex(std::string_view attributeName) const;  // -1 when absent
};

// The type with that name, or null.
KINOLYT_MAYA_EXPORT const NodeType* findNodeType(std::string_view name);

}  // namespace kinolyt::maya
