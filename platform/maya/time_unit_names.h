// The names by which MEL's currentUnit command gives time units: the clock units ("hour", "min",
// "sec", "millisec"), the named frame rates ("game" 15, "film" 24, "pal" 25, "ntsc" 30, "show" 48,
// "palf" 50, "ntscf" 60), the NTSC variants ("23.976fps", "29.97fps", "29.97df", "47.952fps",
// "59.94fps") and every other frame rate as "<rate>fps" ("2fps" ... "48000fps").
#pragma once

#include <string_view>

#include "platform/maya/MTime.h"
#include "platform/maya/maya_export.h"

namespace kinolyt::maya {

// The unit's name; null for kInvalid, kUserDef and kLast.
KINOLYT_MAYA_EXPORT const char* timeUnitName(MTime::Unit unit);
// The unit with that name, or kInvalid.
KINOLYT_MAYA_EXPORT MTime::Unit timeUnitNamed(std::string_view name);

}  // namespace kinolyt::maya
