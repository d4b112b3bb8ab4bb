// Helpers shared by the function sets' implementations.
#pragma once

#include <string>

#include "platform/maya/MFnBase.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/node.h"
#include "platform/maya/scene.h"

namespace kinolyt::maya {

inline void setStatus(MStatus* status, const MStatus& value) {
  if (status) *status = value;
}

inline MStatus notAttached() {
  return MStatus(MStatus::kInvalidParameter, "The function set is not attached to a node in the scene");
}

// The living node a function set is attached to, or null with a failure status.
inline Node* attachedNode(const MFnBase& fn, MStatus* status) {
  Node* node = livingNodeOf(fn.object());
  setStatus(status, node ? MStatus() : notAttached());
  return node;
}

// The value of a plain attribute of a node by name (0 when absent).
inline double attributeValue(const Node& node, const char* name) {
  int index = node.type->attributeIndex(name);
  return index < 0 ? 0.0 : node.value(PlugKey{index, -1});
}

inline void setAttributeValue(Node& node, const char* name, double value) {
  int index = node.type->attributeIndex(name);
  if (index >= 0) node.values[PlugKey{index, -1}] = value;
}

}  // namespace kinolyt::maya
