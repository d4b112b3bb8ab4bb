/*
 * Maps time units to and from their currentUnit names through one table indexed from kHours, used
 * in both directions.
 */
#include "platform/maya/time_unit_names.h"

namespace kinolyt::maya {
namespace {

// Names in enumeration order from kHours to k90FPS.
constexpr const char* kNames[] = {
    "hour",      "min",      "sec",       "millisec",  "game",     "film",     "pal",      "ntsc",
    "show",      "palf",     "ntscf",     "2fps",      "3fps",     "4fps",     "5fps",     "6fps",
    "8fps",      "10fps",    "12fps",     "16fps",     "20fps",    "40fps",    "75fps",    "80fps",
    "100fps",    "120fps",   "125fps",    "150fps",    "200fps",   "240fps",   "250fps",   "300fps",
    "375fps",    "400fps",   "500fps",    "600fps",    "750fps",   "1200fps",  "1500fps",  "2000fps",
    "3000fps",   "6000fps",  "23.976fps", "29.97fps",  "29.97df",  "47.952fps", "59.94fps", "44100fps",
    "48000fps",  "90fps",
};
// Keeps the table's length equal to the span of enumerators from kHours up to kUserDef, so a unit
// added there without a name fails to compile.
static_assert(sizeof(kNames) / sizeof(kNames[0]) == MTime::kUserDef - MTime::kHours);

}  // namespace

const char* timeUnitName(MTime::Unit unit) {
  // Any unit outside that span has no name.
  if (unit < MTime::kHours || unit >= MTime::kUserDef) return nullptr;
  return kNames[unit - MTime::kHours];
}

MTime::Unit timeUnitNamed(std::string_view name) {
  for (int i = 0; i < static_cast<int>(sizeof(kNames) / sizeof(kNames[0])); ++i) {
    // Matching is exact and case-sensitive: "film", the sixth entry, gives kHours + 5, while an
    // unknown or differently cased name gives kInvalid.
    if (name == kNames[i]) return static_cast<MTime::Unit>(MTime::kHours + i);
  }
  return MTime::kInvalid;
}

}  // namespace kinolyt::maya
