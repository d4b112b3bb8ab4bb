// Callback registration ids and their removal.
#pragma once

#include <cstdint>

#include "platform/maya/MObject.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"
#include "platform/maya/object_array.h"

using MCallbackId = std::uint64_t;  // 0 is never a registered callback
using MCallbackIdArray = kinolyt::maya::ObjectArray<MCallbackId>;

using MNodeFunction = void (*)(MObject& node, void* clientData);
using MNodeStringFunction = void (*)(MObject& node, const MString& text, void* clientData);

class KINOLYT_MAYA_EXPORT MMessage {
 public:
  // kInvalidParameter for an id that is not registered. A callback removed while callbacks run is
  // not called afterwards.
  static MStatus removeCallback(MCallbackId id);
  static MStatus removeCallbacks(MCallbackIdArray& ids);
};
