// Performers that hold hand gestures: a PerformerSource around another one whose hands, each in
// turn, hold the gestures of tools/gesture_poses. Each hand keeps the wrist rotation of the
// wrapped performer; its fingers take the finger rotations of a pose of heldGesture(), relative to
// that pose's wrist, so a gesture classifier sees exactly the gesture pose's hand.
#pragma once

#include <memory>

#include "tools/capture_simulator/performer_source.h"

namespace kinolyt::sim {

std::unique_ptr<PerformerSource> makeGesturingPerformers(std::unique_ptr<PerformerSource> base);

}  // namespace kinolyt::sim
