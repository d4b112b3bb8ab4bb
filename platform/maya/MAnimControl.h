// The scene's time slider: current time and playback range.
#pragma once

#include "platform/maya/MStatus.h"
#include "platform/maya/MTime.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MAnimControl {
 public:
  static MTime currentTime();  // in the UI unit
  static MStatus setCurrentTime(const MTime& time);
  static MTime minTime();
  static MTime maxTime();
  static MStatus setMinTime(const MTime& time);
  static MStatus setMaxTime(const MTime& time);
};
