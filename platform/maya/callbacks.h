// The registry of scene callbacks (node added, node removed, name changed) and their dispatch.
// Dispatch copies the matching registrations first and skips any removed meanwhile, so callbacks
// may add or remove callbacks and change the scene.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "platform/maya/MMessage.h"
#include "platform/maya/maya_export.h"
#include "platform/maya/node.h"

namespace kinolyt::maya {

class KINOLYT_MAYA_EXPORT Callbacks {
 public:
  static Callbacks& instance();

  // filter: the node type (and those derived from it) the callback is for; null for every node.
  MCallbackId addNodeAdded(const NodeType* filter, MNodeFunction function, void* clientData);
  MCallbackId addNodeRemoved(const NodeType* filter, MNodeFunction function, void* clientData);
  MCallbackId addNameChanged(const std::shared_ptr<Node>& node, MNodeStringFunction function, void* clientData);
  MStatus remove(MCallbackId id);
  void clear();
  std::size_t count() const;

  void fireNodeAdded(Node& node);
  void fireNodeRemoved(Node& node);
  void fireNameChanged(Node& node, const std::string& previousName);

 private:
  Callbacks();
  ~Callbacks();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace kinolyt::maya
