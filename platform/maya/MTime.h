// A time: a value in a unit. Units are the clock units and the frame rates of the host's time
// unit enumeration; the host counts 141,120,000 ticks per second, which every frame rate divides
// exactly (the NTSC rates as 1000/1001 of the round ones).
#pragma once

#include <cstdint>

#include "platform/maya/MStatus.h"
#include "platform/maya/maya_export.h"

class KINOLYT_MAYA_EXPORT MTime {
 public:
  enum Unit {
    kInvalid = 0,
    kHours,
    kMinutes,
    kSeconds,
    kMilliseconds,
    kGames,      // 15 fps
    kFilm,       // 24 fps
    kPALFrame,   // 25 fps
    kNTSCFrame,  // 30 fps
    kShowScan,   // 48 fps
    kPALField,   // 50 fps
    kNTSCField,  // 60 fps
    k2FPS,
    k3FPS,
    k4FPS,
    k5FPS,
    k6FPS,
    k8FPS,
    k10FPS,
    k12FPS,
    k16FPS,
    k20FPS,
    k40FPS,
    k75FPS,
    k80FPS,
    k100FPS,
    k120FPS,
    k125FPS,
    k150FPS,
    k200FPS,
    k240FPS,
    k250FPS,
    k300FPS,
    k375FPS,
    k400FPS,
    k500FPS,
    k600FPS,
    k750FPS,
    k1200FPS,
    k1500FPS,
    k2000FPS,
    k3000FPS,
    k6000FPS,
    k23_976FPS,
    k29_97FPS,
    k29_97DF,
    k47_952FPS,
    k59_94FPS,
    k44100FPS,
    k48000FPS,
    k90FPS,
    kUserDef,
    kLast,
  };

  MTime();  // 0 in the UI unit
  MTime(double value, Unit unit = uiUnit());  // NOLINT: implicit like the host's

  double value() const { return value_; }
  Unit unit() const { return unit_; }
  double as(Unit unit) const;       // this time in another unit
  MStatus setValue(double value);
  MStatus setUnit(Unit unit);       // keeps the time, converts the value
  double ticks() const;              // this time in ticks

  static Unit uiUnit();
  static MStatus setUIUnit(Unit unit);
  static int ticksPerSecond();
  // Ticks per unit; 0 for kInvalid, kUserDef and kLast.
  static double ticksPerUnit(Unit unit);

  bool operator==(const MTime& other) const { return ticks() == other.ticks(); }
  bool operator<(const MTime& other) const { return ticks() < other.ticks(); }
  bool operator<=(const MTime& other) const { return ticks() <= other.ticks(); }
  bool operator>(const MTime& other) const { return ticks() > other.ticks(); }
  bool operator>=(const MTime& other) const { return ticks() >= other.ticks(); }
  MTime operator+(const MTime& other) const;
  MTime operator-(const MTime& other) const;

 private:
  double value_ = 0.0;
  Unit unit_ = kFilm;
};
