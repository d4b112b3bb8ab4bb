// A deterministic walk of the synthetic performer: global joint rotations and the root position
// for any frame at a chosen frame rate.
//
// The performer walks straight ahead at constant speed. Each leg spends 60% of a cycle in stance
// and 40% in swing, the right leg starting its stance at frame 0 and the left half a cycle later,
// so both feet are down for 10% of the cycle around each step. A foot in stance stays flat and
// still on the floor (its toe and every sole point stay where they landed, exactly, up to
// rounding); a foot in swing stays level, lifts and moves on by one stride. The legs reach their
// feet by a two-bone solution in the walking plane, the Hips bob and keep their orientation, the
// spine leans a little and twists with the steps, the arms hang and swing against the legs, and
// the fingers curl loosely. The legs must hang straight down in the T-pose (as in makeTpose).
//
// Frame f is at time f / frameRate; any integer f is valid (negative ones too) and the same f
// always gives the same pose.
#pragma once

#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"

namespace kinolyt::performer {

struct WalkSettings {
  double frameRate = 60.0;     // frames per second
  double cycleSeconds = 1.1;   // one cycle = two steps
  double strideFactor = 1.1;   // distance travelled per cycle, in leg lengths (hip to ankle)
  double liftFactor = 0.08;    // highest lift of a swinging foot, in leg lengths
  double headingRadians = 0.0; // direction of travel: 0 walks along +Y; turns about +Z
};

enum class Foot { kRight, kLeft };

class WalkCycle {
 public:
  explicit WalkCycle(const Tpose& tpose, const WalkSettings& settings = {});

  // The pose of frame `frame`; the root starts (frame 0) above the T-pose Hips, somewhat lower.
  Pose pose(int frame) const;
  void pose(int frame, Pose& out) const;

  double frameRate() const { return settings_.frameRate; }
  // Metres per second along the heading.
  double speed() const { return stride_ / settings_.cycleSeconds; }
  double stride() const { return stride_; }
  // True while the foot is in stance (flat and still on the floor) at this frame.
  bool planted(Foot foot, int frame) const;

  const Tpose& tpose() const { return tpose_; }

 private:
  double phase(double seconds, double offset, long* cycle) const;

  Tpose tpose_;
  WalkSettings settings_;
  double legLength_;
  double stride_;
};

}  // namespace kinolyt::performer
