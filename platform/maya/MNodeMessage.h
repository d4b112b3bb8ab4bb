// Callbacks on one node: its name changed (the callback receives the previous name).
#pragma once

#include "platform/maya/MMessage.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MNodeMessage : public MMessage {
 public:
  static MCallbackId addNameChangedCallback(MObject& node, MNodeStringFunction function, void* clientData = nullptr,
                                            MStatus* status = nullptr);
};
