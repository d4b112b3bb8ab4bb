// The synthetic performer: everything a test, the capture simulator or a recording writer needs
// to produce plausible motion without a capture suit.
//
//   tpose.h           makeTpose(height, x, y): body and both hands, facing +Y, Z up, metres;
//                     hipsToToeHeight for the retargeting scale.
//   pose.h            Pose (root + global rotations, laid out as the frame records hold them),
//                     restPose, jointPositions (forward kinematics written apart from the SDK).
//   performer_math.h  Quat / Vec3 with multiply, axisAngle, rotate (q v q*).
//   walk_cycle.h      WalkCycle: a deterministic walk at any frame rate and heading, with the
//                     frames on which each foot is planted.
//   frame_builders.h  MotionFrame and ModelFrame records from poses for every MotionMode, and
//                     whole walks as frame lists.
//
// Library: kinolyt_performer (links kinolyt_motion for the records).
#pragma once

#include "tools/performer/frame_builders.h"
#include "tools/performer/performer_math.h"
#include "tools/performer/pose.h"
#include "tools/performer/tpose.h"
#include "tools/performer/walk_cycle.h"
