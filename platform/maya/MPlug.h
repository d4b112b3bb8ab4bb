// One attribute of one node (or one element of an array attribute): its name, its node, its value
// and its connections.
#pragma once

#include <memory>

#include "platform/maya/MObject.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"
#include "platform/maya/object_array.h"
#include "platform/maya/plug_key.h"

namespace kinolyt::maya {
class Node;
}

class MPlug;
using MPlugArray = kinolyt::maya::ObjectArray<MPlug>;

class KINOLYT_MAYA_EXPORT MPlug {
 public:
  MPlug() = default;
  MPlug(const MObject& node, const MObject& attribute);

  bool isNull(MStatus* status = nullptr) const;
  MObject node(MStatus* status = nullptr) const;
  MObject attribute(MStatus* status = nullptr) const;
  // "node.attribute" or "node.attribute[index]"; a DAG node is named by its shortest unique path.
  MString name(MStatus* status = nullptr) const;
  MString partialName(MStatus* status = nullptr) const;  // "attribute" or "attribute[index]"

  bool isArray(MStatus* status = nullptr) const;
  bool isElement(MStatus* status = nullptr) const;
  unsigned int logicalIndex(MStatus* status = nullptr) const;
  MPlug elementByLogicalIndex(unsigned int index, MStatus* status = nullptr) const;

  // The plug feeding this one (a null plug when none).
  MPlug source(MStatus* status = nullptr) const;
  // The plugs this one feeds; true when there is at least one.
  bool destinations(MPlugArray& plugs, MStatus* status = nullptr) const;
  // asDestination: the plug feeding this one; asSource: the plugs it feeds (in that order).
  bool connectedTo(MPlugArray& plugs, bool asDestination, bool asSource, MStatus* status = nullptr) const;
  bool isConnected(MStatus* status = nullptr) const;
  bool isDestination(MStatus* status = nullptr) const;
  bool isSource(MStatus* status = nullptr) const;

  double asDouble(MStatus* status = nullptr) const;
  float asFloat(MStatus* status = nullptr) const;
  int asInt(MStatus* status = nullptr) const;
  bool asBool(MStatus* status = nullptr) const;
  MStatus setDouble(double value);
  MStatus setFloat(float value);
  MStatus setInt(int value);
  MStatus setBool(bool value);

  bool operator==(const MPlug& other) const { return node_ == other.node_ && key_ == other.key_; }

  // Stand-in internals.
  MPlug(std::shared_ptr<kinolyt::maya::Node> node, kinolyt::maya::PlugKey key)
      : node_(std::move(node)), key_(key) {}
  kinolyt::maya::Node* internalNode() const { return node_.get(); }
  kinolyt::maya::PlugKey key() const { return key_; }

 private:
  std::shared_ptr<kinolyt::maya::Node> node_;
  kinolyt::maya::PlugKey key_;
};
