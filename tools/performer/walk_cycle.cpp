#include "tools/performer/walk_cycle.h"

#include <algorithm>
#include <cmath>

namespace kinolyt::performer {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kStance = 0.6;  // fraction of a cycle a foot spends on the floor
constexpr double kDegree = kPi / 180.0;

enum : int {
  kHips = 0,
  kRightUpperLeg = 1,
  kRightLowerLeg = 2,
  kRightFoot = 3,
  kRightToe = 4,
  kLeftUpperLeg = 5,
  kLeftLowerLeg = 6,
  kLeftFoot = 7,
  kLeftToe = 8,
  kSpine = 9,
  kSpine3 = 12,
  kNeck = 13,
  kHead = 14,
  kRightShoulder = 15,
  kRightUpperArm = 16,
  kRightLowerArm = 17,
  kRightHand = 18,
  kLeftShoulder = 19,
  kLeftUpperArm = 20,
  kLeftLowerArm = 21,
  kLeftHand = 22,
};

const Vec3 kX{1, 0, 0};
const Vec3 kY{0, 1, 0};
const Vec3 kZ{0, 0, 1};

// Angle of a bone in the walking plane, measured from straight down towards +Y (a rotation by
// `a` about +X turns straight down into angle a).
double planeAngle(double y, double z) { return std::atan2(y, -z); }

struct LegAngles {
  double thigh;  // rotation of the upper leg about +X
  double shank;  // rotation of the lower leg about +X
};

// Two-bone solution in the walking plane with the knee ahead of the hip-ankle line.
LegAngles solveLeg(const double tpose[][3], int upper, Vec3 hip, Vec3 ankle) {
  const int lower = upper + 1, foot = upper + 2;
  const Vec3 b1 = toVec(tpose[lower]) - toVec(tpose[upper]);
  const Vec3 b2 = toVec(tpose[foot]) - toVec(tpose[lower]);
  const double l1 = std::hypot(b1.y, b1.z), l2 = std::hypot(b2.y, b2.z);
  const double dy = ankle.y - hip.y, dz = ankle.z - hip.z;
  const double d = std::clamp(std::hypot(dy, dz), std::fabs(l1 - l2) + 1e-9, (l1 + l2) * 0.99999);
  const double phi = planeAngle(dy, dz);
  const double alpha = std::acos(std::clamp((l1 * l1 + d * d - l2 * l2) / (2 * l1 * d), -1.0, 1.0));
  const double beta = std::acos(std::clamp((l2 * l2 + d * d - l1 * l1) / (2 * l2 * d), -1.0, 1.0));
  return {phi + alpha - planeAngle(b1.y, b1.z), phi - beta - planeAngle(b2.y, b2.z)};
}

}  // namespace

WalkCycle::WalkCycle(const Tpose& tpose, const WalkSettings& settings)
    : tpose_(tpose), settings_(settings) {
  if (!(settings_.frameRate > 0.0)) settings_.frameRate = 60.0;
  if (!(settings_.cycleSeconds > 0.0)) settings_.cycleSeconds = 1.1;
  legLength_ = tpose.body[kRightUpperLeg][2] - tpose.body[kRightFoot][2];
  stride_ = settings_.strideFactor * legLength_;
}

double WalkCycle::phase(double seconds, double offset, long* cycle) const {
  const double u = seconds / settings_.cycleSeconds + offset;
  const double k = std::floor(u);
  if (cycle) *cycle = static_cast<long>(k);
  return u - k;
}

bool WalkCycle::planted(Foot foot, int frame) const {
  const double offset = foot == Foot::kRight ? 0.0 : 0.5;
  return phase(frame / settings_.frameRate, offset, nullptr) < kStance;
}

Pose WalkCycle::pose(int frame) const {
  Pose p;
  pose(frame, p);
  return p;
}

void WalkCycle::pose(int frame, Pose& out) const {
  const Tpose& t = tpose_;
  const double seconds = frame / settings_.frameRate;
  const double v = speed();
  const double p = phase(seconds, 0.0, nullptr);
  const double swing = std::cos(2 * kPi * p);  // +1 when the right leg lands

  // Everything below is built for a walk along +Y from the origin, then turned to the heading
  // and moved to the T-pose's place.
  const Vec3 hips0 = toVec(t.body[kHips]);
  const double drop = 0.06 * legLength_, bob = 0.012 * legLength_;
  const Vec3 root{0.0, v * seconds, hips0.z - drop + bob * std::cos(4 * kPi * (p - 0.3))};

  Quat body[kBody];
  for (Quat& q : body) q = Quat{};

  for (int side = 0; side < 2; ++side) {
    const int upper = side == 0 ? kRightUpperLeg : kLeftUpperLeg;
    const double offset = side == 0 ? 0.0 : 0.5;
    long cycle = 0;
    const double footPhase = phase(seconds, offset, &cycle);
    const double landed = v * (cycle - offset) * settings_.cycleSeconds + 0.5 * kStance * stride_;
    Vec3 ankle = toVec(t.body[upper + 2]) - Vec3{hips0.x, hips0.y, 0.0};
    ankle.y += landed;
    if (footPhase >= kStance) {
      const double s = (footPhase - kStance) / (1.0 - kStance);
      ankle.y += stride_ * (1.0 - std::cos(kPi * s)) / 2.0;
      ankle.z += settings_.liftFactor * legLength_ * std::sin(kPi * s);
    }
    const Vec3 hip = root + (toVec(t.body[upper]) - hips0);
    const LegAngles a = solveLeg(t.body, upper, hip, ankle);
    body[upper] = axisAngle(kX, a.thigh);
    body[upper + 1] = axisAngle(kX, a.shank);
    // Feet and toes stay level: identity.
  }

  // Spine: a slight forward lean spread over four joints and a twist against the pelvis.
  const double twist = 4.0 * kDegree * std::sin(2 * kPi * p);
  for (int k = 0; k < 4; ++k) {
    const double f = (k + 1) / 4.0;
    body[kSpine + k] = multiply(axisAngle(kZ, twist * f), axisAngle(kX, -3.0 * kDegree * f));
  }
  body[kNeck] = body[kSpine3];
  body[kHead] = axisAngle(kX, 2.0 * kDegree * std::sin(4 * kPi * p));
  body[kRightShoulder] = body[kSpine3];
  body[kLeftShoulder] = body[kSpine3];

  // Arms hang 75 degrees below the T-pose line and swing against the legs; elbows bend forward.
  const double hang = 75.0 * kDegree, armSwing = 15.0 * kDegree;
  const double elbow = (20.0 + 8.0 * swing) * kDegree;
  body[kRightUpperArm] = multiply(axisAngle(kX, -armSwing * swing), axisAngle(kY, hang));
  body[kLeftUpperArm] = multiply(axisAngle(kX, armSwing * swing), axisAngle(kY, -hang));
  body[kRightLowerArm] = childRotation(body[kRightUpperArm], axisAngle(kZ, elbow));
  body[kLeftLowerArm] = childRotation(body[kLeftUpperArm], axisAngle(kZ, -elbow));
  body[kRightHand] = body[kRightLowerArm];
  body[kLeftHand] = body[kLeftLowerArm];

  // Fingers curl loosely towards the palm (about +Y for the right hand, -Y for the left).
  const double curl = (12.0 + 4.0 * std::sin(2 * kPi * p)) * kDegree;
  for (int side = 0; side < 2; ++side) {
    double(*hand)[4] = side == 0 ? out.right : out.left;
    const Quat wrist = side == 0 ? body[kRightHand] : body[kLeftHand];
    const Vec3 axis = side == 0 ? kY : Vec3{0, -1, 0};
    store(wrist, hand[0]);
    for (int j = 1; j < kHand; ++j) {
      // Position of the joint within its finger: 0 for the base joint.
      const int base = j <= 3 ? 1 : ((j - 4) / 4) * 4 + 4;
      const int depth = j - base;
      const double bend = j <= 3 ? 0.6 * curl * depth : curl * depth;
      store(childRotation(wrist, axisAngle(axis, bend)), hand[j]);
    }
  }

  // Turn to the heading and move to the T-pose's place.
  const Quat heading = axisAngle(kZ, settings_.headingRadians);
  const Vec3 turned = rotate(heading, Vec3{root.x, root.y, 0.0});
  out.root[0] = hips0.x + turned.x;
  out.root[1] = hips0.y + turned.y;
  out.root[2] = root.z;
  for (int j = 0; j < kBody; ++j) store(multiply(heading, body[j]), out.body[j]);
  for (int j = 0; j < kHand; ++j) {
    store(multiply(heading, toQuat(out.right[j])), out.right[j]);
    store(multiply(heading, toQuat(out.left[j])), out.left[j]);
  }
}

}  // namespace kinolyt::performer
