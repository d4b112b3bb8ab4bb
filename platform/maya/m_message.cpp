// MMessage, MDGMessage and MNodeMessage.
#include "platform/maya/MDGMessage.h"
#include "platform/maya/MNodeMessage.h"
#include "platform/maya/callbacks.h"
#include "platform/maya/fn_support.h"

using namespace kinolyt::maya;

namespace {

// The type filter of a node callback: null for "dependNode" (every node); false when unknown.
bool nodeTypeFilter(const MString& nodeType, const NodeType*& filter) {
  // filter is reset first, so the caller sees null on every path, including the failing one.
  filter = nullptr;
  // An empty type name and "dependNode" both mean no filter, so the callback sees every node.
  if (nodeType.isEmpty() || nodeType == "dependNode") return true;
  // An unknown type name leaves the filter null but returns false, so callers can tell it apart
  // from "every node".
  filter = findNodeType(nodeType.str());
  return filter != nullptr;
}

}  // namespace

MStatus MMessage::removeCallback(MCallbackId id) { return Callbacks::instance().remove(id); }

MStatus MMessage::removeCallbacks(MCallbackIdArray& ids) {
  MStatus result;
  for (MCallbackId id : ids.items()) {
    MStatus status = Callbacks::instance().remove(id);
    // Every id is tried even after a failure, and result keeps only the first failure's status.
    if (!status && result) result = status;
  }
  return result;
}

MCallbackId MDGMessage::addNodeAddedCallback(MNodeFunction function, const MString& nodeType, void* clientData,
                                             MStatus* status) {
  const NodeType* filter = nullptr;
  if (function == nullptr || !nodeTypeFilter(nodeType, filter)) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "Give a function and a known node type"));
    // 0 is returned as the id whenever nothing was registered.
    return 0;
  }
  setStatus(status, MStatus());
  return Callbacks::instance().addNodeAdded(filter, function, clientData);
}

MCallbackId MDGMessage::addNodeRemovedCallback(MNodeFunction function, const MString& nodeType, void* clientData,
                                               MStatus* status) {
  const NodeType* filter = nullptr;
  if (function == nullptr || !nodeTypeFilter(nodeType, filter)) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "Give a function and a known node type"));
    return 0;
  }
  setStatus(status, MStatus());
  return Callbacks::instance().addNodeRemoved(filter, function, clientData);
}

MCallbackId MNodeMessage::addNameChangedCallback(MObject& node, MNodeStringFunction function, void* clientData,
                                                 MStatus* status) {
  // The node must be living in the scene; a null or removed node fails with kInvalidParameter.
  Node* target = livingNodeOf(node);
  if (function == nullptr || target == nullptr) {
    setStatus(status, MStatus(MStatus::kInvalidParameter, "Give a function and a node in the scene"));
    return 0;
  }
  setStatus(status, MStatus());
  return Callbacks::instance().addNameChanged(target->self(), function, clientData);
}
