// Callbacks on nodes being added to or removed from the scene, for one node type and every type
// derived from it ("dependNode": every node). They run on the thread that adds or removes the node;
// a removed node can still be read when its callback runs.
#pragma once

#include "platform/maya/MMessage.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MDGMessage : public MMessage {
 public:
  static MCallbackId addNodeAddedCallback(MNodeFunction function, const MString& nodeType = "dependNode",
                                          void* clientData = nullptr, MStatus* status = nullptr);
  static MCallbackId addNodeRemovedCallback(MNodeFunction function, const MString& nodeType = "dependNode",
                                            void* clientData = nullptr, MStatus* status = nullptr);
};
