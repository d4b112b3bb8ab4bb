#include "tools/gesture_poses/gesture_poses.h"

#include <cmath>
#include <numbers>

#include "tools/gesture_poses/splitmix_random.h"

namespace kinolyt::gesture {
namespace {

// --- Quaternions (w, x, y, z), Hamilton product ---

struct Quat {
  double w = 1, x = 0, y = 0, z = 0;
};

Quat operator*(const Quat& a, const Quat& b) {
  return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z,
          a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
          a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

Quat axisAngle(double ax, double ay, double az, double degrees) {
  double n = std::sqrt(ax * ax + ay * ay + az * az);
  double half = degrees * std::numbers::pi / 360.0;
  double s = std::sin(half) / n;
  return {std::cos(half), ax * s, ay * s, az * s};
}

Quat aboutX(double degrees) { return axisAngle(1, 0, 0, degrees); }
Quat aboutY(double degrees) { return axisAngle(0, 1, 0, degrees); }
Quat aboutZ(double degrees) { return axisAngle(0, 0, 1, degrees); }

// Uniformly distributed orientation (Shoemake's method).
Quat randomOrientation(SplitMixRandom& random) {
  double u1 = random.uniform(), u2 = random.uniform(), u3 = random.uniform();
  double a = std::sqrt(1 - u1), b = std::sqrt(u1);
  double t2 = 2 * std::numbers::pi * u2, t3 = 2 * std::numbers::pi * u3;
  return {b * std::cos(t3), a * std::sin(t2), a * std::cos(t2), b * std::sin(t3)};
}

// --- The gestures ---

// Curl of one finger, degrees at the knuckle (MCP), the middle joint (PIP) and the end joint (DIP,
// drawn as a share of the middle joint's curl).
enum class Curl { Extended, Half, Curled, Claw, Relaxed };
// Thumb placement.
enum class Thumb { Out, Along, Up, Over, Across, Touch, Relaxed };
// Spread of the fingers in the palm plane.
enum class Spread { Wide, Together, Natural, Vee };

struct Range {
  double lo, hi;
};

struct CurlRanges {
  Range mcp, pip;
  Range dip_share;
};

CurlRanges curlRanges(Curl curl) {
  switch (curl) {
    case Curl::Extended: return {{-5, 10}, {0, 10}, {0.3, 0.7}};
    case Curl::Half: return {{25, 45}, {35, 60}, {0.4, 0.8}};
    case Curl::Curled: return {{60, 90}, {75, 105}, {0.5, 0.8}};
    case Curl::Claw: return {{-5, 15}, {60, 90}, {0.6, 0.9}};
    case Curl::Relaxed: return {{5, 20}, {10, 25}, {0.4, 0.8}};
  }
  return {};
}

// Thumb: abduction in the palm plane (about Z, away from the index finger), palmar swing under
// the palm, pronation about the thumb's own axis, and the curl of its two outer joints.
struct ThumbRanges {
  Range abduction, palmar, pronation, mcp, ip;
};

ThumbRanges thumbRanges(Thumb thumb) {
  switch (thumb) {
    case Thumb::Out: return {{20, 40}, {-5, 10}, {0, 15}, {0, 15}, {0, 15}};
    case Thumb::Along: return {{-20, -8}, {0, 10}, {0, 10}, {0, 15}, {0, 15}};
    case Thumb::Up: return {{35, 55}, {-10, 5}, {-10, 5}, {-5, 10}, {-5, 10}};
    case Thumb::Over: return {{-25, -10}, {30, 45}, {20, 40}, {30, 50}, {20, 45}};
    case Thumb::Across: return {{-40, -25}, {40, 55}, {30, 50}, {40, 60}, {30, 50}};
    case Thumb::Touch: return {{-5, 10}, {30, 45}, {25, 45}, {15, 30}, {10, 25}};
    case Thumb::Relaxed: return {{0, 15}, {10, 25}, {10, 20}, {10, 25}, {10, 25}};
  }
  return {};
}

// Spread of index, middle, ring, pinky at the knuckle, degrees about Z (+ toward the thumb).
struct SpreadRanges {
  Range finger[4];
};

SpreadRanges spreadRanges(Spread spread) {
  switch (spread) {
    case Spread::Wide: return {{{8, 16}, {-2, 2}, {-9, -4}, {-20, -10}}};
    case Spread::Together: return {{{-1, 3}, {-1, 1}, {-2, 1}, {-4, 0}}};
    case Spread::Natural: return {{{2, 7}, {-1, 2}, {-5, -1}, {-10, -4}}};
    case Spread::Vee: return {{{8, 16}, {-14, -6}, {-5, -1}, {-10, -4}}};
  }
  return {};
}

struct GestureShape {
  const char* name;
  Thumb thumb;
  Curl fingers[4];  // index, middle, ring, pinky
  Spread spread;
};

using C = Curl;
constexpr GestureShape kGestures[kGestureCount] = {
    {"relaxed hand", Thumb::Relaxed, {C::Relaxed, C::Relaxed, C::Relaxed, C::Relaxed}, Spread::Natural},
    {"open hand", Thumb::Out, {C::Extended, C::Extended, C::Extended, C::Extended}, Spread::Wide},
    {"fist", Thumb::Over, {C::Curled, C::Curled, C::Curled, C::Curled}, Spread::Together},
    {"point", Thumb::Over, {C::Extended, C::Curled, C::Curled, C::Curled}, Spread::Natural},
    {"victory", Thumb::Over, {C::Extended, C::Extended, C::Curled, C::Curled}, Spread::Vee},
    {"thumbs up", Thumb::Up, {C::Curled, C::Curled, C::Curled, C::Curled}, Spread::Together},
    {"OK", Thumb::Touch, {C::Half, C::Extended, C::Extended, C::Extended}, Spread::Natural},
    {"call me", Thumb::Out, {C::Curled, C::Curled, C::Curled, C::Extended}, Spread::Natural},
    {"horns", Thumb::Over, {C::Extended, C::Curled, C::Curled, C::Extended}, Spread::Natural},
    {"three", Thumb::Across, {C::Extended, C::Extended, C::Extended, C::Curled}, Spread::Natural},
    {"four", Thumb::Across, {C::Extended, C::Extended, C::Extended, C::Extended}, Spread::Natural},
    {"L", Thumb::Out, {C::Extended, C::Curled, C::Curled, C::Curled}, Spread::Natural},
    {"flat hand", Thumb::Along, {C::Extended, C::Extended, C::Extended, C::Extended}, Spread::Together},
    {"claw", Thumb::Relaxed, {C::Claw, C::Claw, C::Claw, C::Claw}, Spread::Natural},
    {"pinch", Thumb::Touch, {C::Half, C::Curled, C::Curled, C::Curled}, Spread::Together},
    {"gun", Thumb::Up, {C::Extended, C::Extended, C::Curled, C::Curled}, Spread::Together},
    {"little finger up", Thumb::Over, {C::Curled, C::Curled, C::Curled, C::Extended}, Spread::Natural},
};

// Axes of the thumb in the T-pose: its metacarpal's direction, the axis of the palmar swing (Z
// crossed with that direction) and the axis its outer joints curl about.
constexpr double kThumbDir[3] = {0.83, 0.55, -0.05};
constexpr double kThumbPalmarAxis[3] = {-0.55, 0.83, 0.0};
constexpr double kThumbCurlAxis[3] = {-0.4, 0.9, -0.5};

constexpr double kJitterDegrees = 4.0;        // per drawn angle
constexpr double kSensorNoiseDegrees = 2.5;   // per axis, on every global rotation

}  // namespace

const char* gestureName(int gesture) {
  if (gesture < 0 || gesture >= kGestureCount) return "";
  return kGestures[gesture].name;
}

HandPose generateHandPose(int gesture, uint64_t seed, HandSide side) {
  if (gesture < 0 || gesture >= kGestureCount) gesture = 0;
  const GestureShape& shape = kGestures[gesture];
  SplitMixRandom random(seed * 0xD1B54A32D192ED03ull + static_cast<uint64_t>(gesture) * 0x8CB92BA72F3D8DD7ull);
  auto draw = [&](Range r) { return random.uniform(r.lo, r.hi) + kJitterDegrees * random.normal(); };
  // How firmly this performer makes the gesture.
  const double firmness = random.uniform(0.9, 1.1);

  Quat local[kHandJointCount];
  // Thumb.
  const ThumbRanges thumb = thumbRanges(shape.thumb);
  local[1] = aboutZ(draw(thumb.abduction)) *
             axisAngle(kThumbPalmarAxis[0], kThumbPalmarAxis[1], kThumbPalmarAxis[2],
                       draw(thumb.palmar) * firmness) *
             axisAngle(kThumbDir[0], kThumbDir[1], kThumbDir[2], draw(thumb.pronation));
  local[2] = axisAngle(kThumbCurlAxis[0], kThumbCurlAxis[1], kThumbCurlAxis[2],
                       draw(thumb.mcp) * firmness);
  local[3] = axisAngle(kThumbCurlAxis[0], kThumbCurlAxis[1], kThumbCurlAxis[2],
                       draw(thumb.ip) * firmness);
  // Fingers: the metacarpal (small cupping of the palm), the knuckle with spread and a little
  // twist, the middle and the end joint.
  const SpreadRanges spread = spreadRanges(shape.spread);
  for (int f = 0; f < 4; ++f) {
    const int base = 4 + 4 * f;
    const CurlRanges curl = curlRanges(shape.fingers[f]);
    const double cup = (shape.fingers[f] == Curl::Curled ? 2.0 * f : 0.5 * f) + random.normal();
    local[base] = aboutZ(random.normal()) * aboutY(cup);
    const double pip = draw(curl.pip) * firmness;
    local[base + 1] = aboutZ(draw(spread.finger[f])) * aboutY(draw(curl.mcp) * firmness) *
                      aboutX(kJitterDegrees * random.normal());
    local[base + 2] = aboutY(pip);
    local[base + 3] = aboutY(pip * random.uniform(curl.dip_share.lo, curl.dip_share.hi) +
                             kJitterDegrees * random.normal());
  }

  // Global rotations down the chains from a random wrist orientation.
  Quat global[kHandJointCount];
  global[0] = randomOrientation(random);
  for (int j = 1; j < kHandJointCount; ++j) {
    const bool chainStart = j == 1 || (j >= 4 && (j - 4) % 4 == 0);
    global[j] = (chainStart ? global[0] : global[j - 1]) * local[j];
  }

  HandPose pose;
  for (int j = 0; j < kHandJointCount; ++j) {
    Quat noise = aboutX(kSensorNoiseDegrees * random.normal()) *
                 aboutY(kSensorNoiseDegrees * random.normal()) *
                 aboutZ(kSensorNoiseDegrees * random.normal());
    Quat q = global[j] * noise;
    const double sign = random.uniform() < 0.5 ? -1.0 : 1.0;
    const double mirror = side == HandSide::Left ? -1.0 : 1.0;
    pose.rotations[j][0] = sign * q.w;
    pose.rotations[j][1] = sign * q.x;
    pose.rotations[j][2] = sign * mirror * q.y;
    pose.rotations[j][3] = sign * mirror * q.z;
  }
  return pose;
}

}  // namespace kinolyt::gesture
