/*
 * MTime stores a value in a unit, and every conversion passes through a whole number of ticks per
 * unit. as, setUnit and the + and - operators all go through ticks, with units that have no tick
 * count treated as unknown. The table and static_asserts below keep each frame unit an exact
 * integer number of ticks. MAnimControl returns the scene's current, minimum and maximum times
 * converted to the UI unit, and it refuses to store times in an unknown unit.
 */
#include <cstdint>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MTime.h"
#include "platform/maya/scene.h"

using kinolyt::maya::Scene;

namespace {

constexpr std::int64_t kTicksPerSecond = 141120000;

struct FrameRate {
  std::int64_t frames;   // frames per `seconds` seconds
  std::int64_t seconds;
};

// The frame units in enumeration order from kGames; the NTSC rates are 1000/1001 of the round ones.
constexpr FrameRate kFrameRates[] = {
    {15, 1},    {24, 1},   {25, 1},   {30, 1},   {48, 1},   {50, 1},   {60, 1},   {2, 1},
    {3, 1},     {4, 1},    {5, 1},    {6, 1},    {8, 1},    {10, 1},   {12, 1},   {16, 1},
    {20, 1},    {40, 1},   {75, 1},   {80, 1},   {100, 1},  {120, 1},  {125, 1},  {150, 1},
    {200, 1},   {240, 1},  {250, 1},  {300, 1},  {375, 1},  {400, 1},  {500, 1},  {600, 1},
    {750, 1},   {1200, 1}, {1500, 1}, {2000, 1}, {3000, 1}, {6000, 1}, {24000, 1001}, {30000, 1001},
    {30000, 1001}, {48000, 1001}, {60000, 1001}, {44100, 1}, {48000, 1}, {90, 1},
};
// There is one entry per unit from kGames up to kUserDef, so unit - kGames indexes the table
// directly.
static_assert(sizeof(kFrameRates) / sizeof(kFrameRates[0]) == MTime::kUserDef - MTime::kGames);

// Checks at compile time that each frame length is a whole number of ticks. At 24 fps that is
// 141120000 / 24 = 5880000, and at 24000/1001 it is 141120000 * 1001 / 24000 = 5885880.
constexpr bool everyRateDividesTheTick() {
  for (const FrameRate& rate : kFrameRates) {
    if ((kTicksPerSecond * rate.seconds) % rate.frames != 0) return false;
  }
  return true;
}
static_assert(everyRateDividesTheTick());

}  // namespace

MTime::MTime() : unit_(uiUnit()) {}

MTime::MTime(double value, Unit unit) : value_(value), unit_(unit) {}

double MTime::ticksPerUnit(Unit unit) {
  switch (unit) {
    case kHours: return static_cast<double>(kTicksPerSecond * 3600);
    case kMinutes: return static_cast<double>(kTicksPerSecond * 60);
    case kSeconds: return static_cast<double>(kTicksPerSecond);
    case kMilliseconds: return static_cast<double>(kTicksPerSecond / 1000);
    default: break;
  }
  if (unit >= kGames && unit < kUserDef) {
    const FrameRate& rate = kFrameRates[unit - kGames];
    // Multiplying by seconds before dividing keeps the NTSC rates exact in 64-bit integers.
    return static_cast<double>(kTicksPerSecond * rate.seconds / rate.frames);
  }
  // Units outside the switch and the table give 0, which every caller reads as "no such unit".
  return 0.0;
}

double MTime::ticks() const { return value_ * ticksPerUnit(unit_); }

double MTime::as(Unit unit) const {
  const double perUnit = ticksPerUnit(unit);
  // An unknown target unit gives 0 instead of dividing by zero.
  return perUnit == 0.0 ? 0.0 : ticks() / perUnit;
}

MStatus MTime::setValue(double value) {
  value_ = value;
  return MStatus::kSuccess;
}

MStatus MTime::setUnit(Unit unit) {
  if (ticksPerUnit(unit) == 0.0) return MStatus(MStatus::kInvalidParameter, "No such time unit");
  // The value is converted before the unit changes, so the time stays the same: 48 frames at 24
  // fps become 2.0 seconds. An unknown unit leaves both unchanged.
  value_ = as(unit);
  unit_ = unit;
  return MStatus::kSuccess;
}

MTime::Unit MTime::uiUnit() { return Scene::current().uiUnit(); }

MStatus MTime::setUIUnit(Unit unit) {
  if (ticksPerUnit(unit) == 0.0) return MStatus(MStatus::kInvalidParameter, "No such time unit");
  Scene::current().setUiUnit(unit);
  return MStatus::kSuccess;
}

int MTime::ticksPerSecond() { return static_cast<int>(kTicksPerSecond); }

MTime MTime::operator+(const MTime& other) const {
  const double perUnit = ticksPerUnit(unit_);
  // The result takes the left operand's unit. For 1 s + 12 frames at 24 fps, the ticks are
  // 141120000 + 70560000 = 211680000, which is 1.5 s. A left operand in an unknown unit keeps its
  // value.
  return MTime(perUnit == 0.0 ? value_ : (ticks() + other.ticks()) / perUnit, unit_);
}

MTime MTime::operator-(const MTime& other) const {
  const double perUnit = ticksPerUnit(unit_);
  return MTime(perUnit == 0.0 ? value_ : (ticks() - other.ticks()) / perUnit, unit_);
}

namespace {

MTime inUiUnit(const MTime& time) {
  MTime result = time;
  // The setUnit status is ignored, so if the UI unit has no tick count the time keeps its own
  // unit.
  result.setUnit(MTime::uiUnit());
  return result;
}

MStatus checkTime(const MTime& time) {
  return MTime::ticksPerUnit(time.unit()) == 0.0 ? MStatus(MStatus::kInvalidParameter, "No such time unit")
                                                 : MStatus();
}

}  // namespace

MTime MAnimControl::currentTime() { return inUiUnit(Scene::current().currentTime()); }

MStatus MAnimControl::setCurrentTime(const MTime& time) {
  // The time is stored in its own unit; readers convert it to the UI unit.
  if (MStatus s = checkTime(time); !s) return s;
  Scene::current().setCurrentTime(time);
  return MStatus::kSuccess;
}

MTime MAnimControl::minTime() { return inUiUnit(Scene::current().minTime()); }
MTime MAnimControl::maxTime() { return inUiUnit(Scene::current().maxTime()); }

MStatus MAnimControl::setMinTime(const MTime& time) {
  if (MStatus s = checkTime(time); !s) return s;
  Scene::current().setMinTime(time);
  return MStatus::kSuccess;
}

MStatus MAnimControl::setMaxTime(const MTime& time) {
  if (MStatus s = checkTime(time); !s) return s;
  Scene::current().setMaxTime(time);
  return MStatus::kSuccess;
}
