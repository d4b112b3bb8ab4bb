/*
 * Adjusts frames given in the caller's coordinate convention. Positions and quaternions are
 * converted to the internal convention, a rotation offset turns the motion around the Hips without
 * a jump, and position requests, an offset, a circle limit and an XY lock move the whole body. The
 * result is then converted back. Setters take the mutex and only record values or request flags;
 * the next adjust consumes them under the same mutex. previousInput_, previousOutput_ and
 * lastHips_ carry the Hips from frame to frame, and the first frame after initState seeds all
 * three.
 */
#include "sdk/motion/position_adjust.h"

#include <cmath>
#include <cstring>

#include "sdk/motion/axis_conversion.h"

namespace kinolyt {
namespace {

constexpr int kYUp = CoordinateType::YUp;
constexpr int kZUp = CoordinateType::ZUp;
constexpr double kPi = 3.141592653589793;

// Arguments are destination first, then source.
void copy3(float to[3], const float from[3]) { std::memcpy(to, from, 3 * sizeof(float)); }
void set3(float to[3], float x, float y, float z) {
  to[0] = x;
  to[1] = y;
  to[2] = z;
}

// Calls `fn(position)` for every body and hand position of the frame.
template <class Fn>
void forEachPosition(AdjustFrame& frame, Fn fn) {
  for (auto& p : frame.bodyPosition) fn(p);
  for (auto& p : frame.rightPosition) fn(p);
  for (auto& p : frame.leftPosition) fn(p);
}

template <class Fn>
void forEachRotation(AdjustFrame& frame, Fn fn) {
  for (auto& q : frame.bodyRotation) fn(q);
  for (auto& q : frame.rightRotation) fn(q);
  for (auto& q : frame.leftRotation) fn(q);
}

// Frame rotations are stored as x, y, z, w; load and store keep that order.
QuatXYZW load(const float q[4]) { return {q[0], q[1], q[2], q[3]}; }
void store(const QuatXYZW& q, float out[4]) {
  out[0] = q.x;
  out[1] = q.y;
  out[2] = q.z;
  out[3] = q.w;
}

// The half angle of an Euler offset in degrees: converted to radians in double precision, then
// rounded to float and halved.
float halfAngle(float degrees) { return static_cast<float>(degrees * kPi / 180.0) / 2.0f; }

// q = qz ⊗ qy ⊗ qx of the Euler offset (x, y, z degrees).
QuatXYZW eulerOffsetQuat(const float degrees[3]) {
  // Example: 90 degrees becomes 1.5707964 radians as a float, which gives a half angle of
  // 0.7853982.
  const float hx = halfAngle(degrees[0]);
  const float hy = halfAngle(degrees[1]);
  const float hz = halfAngle(degrees[2]);
  const QuatXYZW qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
  const QuatXYZW qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
  const QuatXYZW qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
  // The product is qz times qy times qx, so qx is the rightmost factor.
  return quatMultiplyXYZW(quatMultiplyXYZW(qz, qy), qx);
}

}  // namespace

// After zeroing, each rotation gets w = 1 in slot 3, which makes it the identity quaternion.
void AdjustFrame::clear() {
  std::memset(this, 0, sizeof(*this));
  forEachRotation(*this, [](float q[4]) { q[3] = 1.0f; });
}

// The Y-up and Z-up types use their default axis code. Any other type passes vectors and
// quaternions through unchanged.
PositionAdjust::PositionAdjust(int coordinateType)
    : coordinateType_(coordinateType),
      axisCode_(coordinateType == kYUp ? CoordinateType::kDefaultYUpAxisCode
                                       : CoordinateType::kDefaultZUpAxisCode) {
  // The caller-to-internal quaternion mapping is the inverse of the internal-to-caller table.
  // Every row of that table is a signed permutation of the vector part, so its inverse is found
  // by sending each internal axis through it.
  for (int axis = 0; axis < 3; ++axis) {
    // Starts as the identity mapping, which any other coordinate type keeps.
    quatInSource_[axis] = axis;
    quatInSign_[axis] = 1.0f;
    // The conversion functions take quaternions as w, x, y, z, so the unit vector part starts at
    // slot 1.
    float unit[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // w, x, y, z
    unit[1 + axis] = 1.0f;
    float mapped[4];
    if (coordinateType_ == kYUp)
      quatInternalToYUpF(unit, mapped, axisCode_);
    else if (coordinateType_ == kZUp)
      quatInternalToZUpF(unit, mapped, axisCode_);
    else
      std::memcpy(mapped, unit, sizeof(unit));
    // Records which caller axis the internal axis lands on, and with what sign. Example: internal
    // x mapped to caller -z gives source 2 and sign -1, so quatsIn computes internal x as -1 times
    // caller z.
    for (int to = 0; to < 3; ++to) {
      if (mapped[1 + to] != 0.0f) {
        quatInSource_[axis] = to;
        quatInSign_[axis] = mapped[1 + to];
      }
    }
  }
  initState();
}

// A radius of -1 marks that no radius has been given. A target axis of -1 means all three axes.
// With started_ false, the next frame reseeds the Hips history.
void PositionAdjust::initState() {
  std::lock_guard<std::mutex> guard(lock_);
  started_ = false;
  work_.clear();
  previousOutput_.clear();
  previousInput_.clear();
  turn_.clear();
  rotationActive_ = false;
  rotationPending_ = false;
  set3(pendingRotationOffset_, 0.0f, 0.0f, 0.0f);
  set3(rotationOffset_, 0.0f, 0.0f, 0.0f);
  rotationOffsetGiven_ = false;
  set3(lastHips_, 0.0f, 0.0f, 0.0f);
  set3(positionOffset_, 0.0f, 0.0f, 0.0f);
  recentre_ = false;
  zeroRequest_ = false;
  set3(origin_, 0.0f, 0.0f, 0.0f);
  originHeightOffset_ = 0.0f;
  set3(circleCentre_, 0.0f, 0.0f, 0.0f);
  circleRadius_ = -1.0f;
  limitInCircle_ = false;
  lockPositionXY_ = false;
  set3(correction_, 0.0f, 0.0f, 0.0f);
  originRequest_ = false;
  set3(shift_, 0.0f, 0.0f, 0.0f);
  set3(target_, 0.0f, 0.0f, 0.0f);
  targetAxis_ = -1;
  setPositionRequest_ = false;
}

// ---- conversions ---------------------------------------------------------------------------

void PositionAdjust::vectorIn(const float in[3], float out[3]) const {
  if (coordinateType_ == kYUp)
    posYUpToInternalF(in, out, axisCode_);
  else if (coordinateType_ == kZUp)
    posZUpToInternalF(in, out, axisCode_);
  else
    copy3(out, in);
}

void PositionAdjust::vectorOut(const float in[3], float out[3]) const {
  if (coordinateType_ == kYUp)
    posInternalToYUpF(in, out, axisCode_);
  else if (coordinateType_ == kZUp)
    posInternalToZUpF(in, out, axisCode_);
  else
    copy3(out, in);
}

void PositionAdjust::positionsIn(const float (*in)[3], float (*out)[3], int count) const {
  for (int i = 0; i < count; ++i) vectorIn(in[i], out[i]);
}

void PositionAdjust::positionsOut(const float (*in)[3], float (*out)[3], int count) const {
  for (int i = 0; i < count; ++i) vectorOut(in[i], out[i]);
}

void PositionAdjust::quatsIn(const float (*in)[4], float (*out)[4], int count) const {
  for (int i = 0; i < count; ++i) {
    // Reorders from the caller's w, x, y, z to the internal x, y, z, w through the inverse table.
    const float* q = in[i];  // w, x, y, z in the caller's convention
    float internal[4];
    for (int axis = 0; axis < 3; ++axis)
      internal[axis] = quatInSign_[axis] * q[1 + quatInSource_[axis]];
    internal[3] = q[0];
    std::memcpy(out[i], internal, sizeof(internal));
  }
}

void PositionAdjust::quatsOut(const float (*in)[4], float (*out)[4], int count) const {
  for (int i = 0; i < count; ++i) {
    // Rebuilds w, x, y, z so the forward conversion functions can take it.
    const float internal[4] = {in[i][3], in[i][0], in[i][1], in[i][2]};  // w, x, y, z
    float caller[4];
    if (coordinateType_ == kYUp)
      quatInternalToYUpF(internal, caller, axisCode_);
    else if (coordinateType_ == kZUp)
      quatInternalToZUpF(internal, caller, axisCode_);
    else
      std::memcpy(caller, internal, sizeof(internal));
    std::memcpy(out[i], caller, sizeof(caller));
  }
}

// ---- frames --------------------------------------------------------------------------------

void PositionAdjust::adjust(float bodyRotation[kBodyJointCount][4],
                            float bodyPosition[kBodyJointCount][3],
                            float rightRotation[kHandJointCount][4],
                            float rightPosition[kHandJointCount][3],
                            float leftRotation[kHandJointCount][4],
                            float leftPosition[kHandJointCount][3]) {
  // A local frame in the internal layout; the locking overload does the work and the results are
  // written back in place.
  AdjustFrame frame;
  frame.clear();
  quatsIn(bodyRotation, frame.bodyRotation, kBodyJointCount);
  quatsIn(rightRotation, frame.rightRotation, kHandJointCount);
  quatsIn(leftRotation, frame.leftRotation, kHandJointCount);
  positionsIn(bodyPosition, frame.bodyPosition, kBodyJointCount);
  positionsIn(rightPosition, frame.rightPosition, kHandJointCount);
  positionsIn(leftPosition, frame.leftPosition, kHandJointCount);

  adjust(frame);

  quatsOut(frame.bodyRotation, bodyRotation, kBodyJointCount);
  quatsOut(frame.rightRotation, rightRotation, kHandJointCount);
  quatsOut(frame.leftRotation, leftRotation, kHandJointCount);
  positionsOut(frame.bodyPosition, bodyPosition, kBodyJointCount);
  positionsOut(frame.rightPosition, rightPosition, kHandJointCount);
  positionsOut(frame.leftPosition, leftPosition, kHandJointCount);
}

void PositionAdjust::adjust(AdjustFrame& frame) {
  std::lock_guard<std::mutex> guard(lock_);
  adjustLocked(frame);
}

void PositionAdjust::adjustLocked(AdjustFrame& frame) {
  // Seeding both previous frames with this frame makes the first travel zero and makes a hold-back
  // pin to this frame's Hips.
  if (!started_) {
    started_ = true;
    previousOutput_ = frame;
    previousInput_ = frame;
    copy3(lastHips_, frame.bodyPosition[0]);
  }
  // The input frame itself stays untouched until the end, so previousInput_ keeps the raw Hips
  // that the travel needs.
  work_ = frame;
  adjustCore();
  applyRequests();
  previousOutput_ = work_;
  previousInput_ = frame;
  frame = work_;
}

// The rotation step: turns the frame's joint offsets from the Hips, its rotations and the Hips'
// travel since the last input frame by the inverse of the rotation offset, and integrates the
// turned travel from where the Hips were, so a new offset turns the path without a jump.
void PositionAdjust::adjustCore() {
  // A pending offset is taken at the start of a frame. After that the rotation step stays active
  // until initState.
  if (rotationPending_) {
    rotationPending_ = false;
    rotationActive_ = true;
    if (rotationOffsetGiven_) copy3(rotationOffset_, pendingRotationOffset_);
  }
  float* hips = work_.bodyPosition[0];
  if (rotationActive_) {
    turn_ = work_;
    const float* previousHips = previousInput_.bodyPosition[0];
    // The turn copy holds the raw Hips travel in slot 0 and, in the other slots, every joint's
    // offset from the Hips.
    for (int c = 0; c < 3; ++c) turn_.bodyPosition[0][c] = hips[c] - previousHips[c];  // travel
    auto offsetFromHips = [hips](const float (*from)[3], float (*to)[3], int count) {
      for (int j = 0; j < count; ++j)
        for (int c = 0; c < 3; ++c) to[j][c] = from[j][c] - hips[c];
    };
    offsetFromHips(work_.bodyPosition + 1, turn_.bodyPosition + 1, kBodyJointCount - 1);
    offsetFromHips(work_.rightPosition, turn_.rightPosition, kHandJointCount);
    offsetFromHips(work_.leftPosition, turn_.leftPosition, kHandJointCount);

    // Positions are turned by conj·p·q, the inverse rotation of a unit q. Rotations are multiplied
    // by an inverse that is normalised and guarded against a zero norm.
    const QuatXYZW q = eulerOffsetQuat(rotationOffset_);
    const QuatXYZW conj{-q.x, -q.y, -q.z, q.w};
    float norm = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (norm == 0.0f) norm = 1.0f;
    const QuatXYZW inverse{conj.x / norm, conj.y / norm, conj.z / norm, conj.w / norm};

    forEachPosition(turn_, [&](float p[3]) {
      const QuatXYZW turned =
          quatMultiplyXYZW(quatMultiplyXYZW(conj, QuatXYZW{p[0], p[1], p[2], 0.0f}), q);
      set3(p, turned.x, turned.y, turned.z);
    });
    forEachRotation(turn_, [&](float r[4]) { store(quatMultiplyXYZW(inverse, load(r)), r); });

    // The Hips are integrated from the last turned Hips. Example: a 90-degree z offset turns a
    // travel of (1, 0, 0) into (0, -1, 0), so the Hips go to lastHips_ + (0, -1, 0).
    for (int c = 0; c < 3; ++c) hips[c] = lastHips_[c] + turn_.bodyPosition[0][c];
    auto placeFromHips = [hips](const float (*from)[3], float (*to)[3], int count) {
      for (int j = 0; j < count; ++j)
        for (int c = 0; c < 3; ++c) to[j][c] = hips[c] + from[j][c];
    };
    placeFromHips(turn_.bodyPosition + 1, work_.bodyPosition + 1, kBodyJointCount - 1);
    placeFromHips(turn_.rightPosition, work_.rightPosition, kHandJointCount);
    placeFromHips(turn_.leftPosition, work_.leftPosition, kHandJointCount);
    std::memcpy(work_.bodyRotation, turn_.bodyRotation, sizeof(work_.bodyRotation));
    std::memcpy(work_.rightRotation, turn_.rightRotation, sizeof(work_.rightRotation));
    std::memcpy(work_.leftRotation, turn_.leftRotation, sizeof(work_.leftRotation));
  }
  // Taken before applyRequests, so the integration chain holds turned but unshifted Hips, and
  // request shifts do not accumulate into it.
  copy3(lastHips_, hips);
}

// Requests and limits: at most one of the zero, origin and set-position requests per frame (in
// that order of precedence), then the position offset, the circle limit and the XY lock, all on
// the floor plane except the offset's height.
void PositionAdjust::applyRequests() {
  float h[3];
  copy3(h, work_.bodyPosition[0]);
  const float* previousHips = previousOutput_.bodyPosition[0];

  // The shift moves the Hips to zero. Offset and correction are cleared, and the circle centre
  // goes to the horizontal zero.
  if (zeroRequest_) {
    set3(positionOffset_, 0.0f, 0.0f, 0.0f);
    set3(correction_, 0.0f, 0.0f, 0.0f);
    circleCentre_[0] = 0.0f;
    circleCentre_[1] = 0.0f;
    set3(shift_, -h[0], -h[1], -h[2]);
    zeroRequest_ = false;
  } else if (originRequest_) {
    set3(positionOffset_, 0.0f, 0.0f, originHeightOffset_);
    set3(correction_, 0.0f, 0.0f, 0.0f);
    copy3(circleCentre_, origin_);
    set3(shift_, origin_[0] - h[0], origin_[1] - h[1], origin_[2] - h[2]);
    originRequest_ = false;
  } else if (setPositionRequest_) {
    setPositionRequest_ = false;
    positionOffset_[0] = 0.0f;
    positionOffset_[1] = 0.0f;
    set3(correction_, 0.0f, 0.0f, 0.0f);
    // A single-axis target takes the other horizontal axis from the previous output Hips, so only
    // the requested axis jumps.
    if (targetAxis_ == 0) {
      target_[1] = previousHips[1];
    } else if (targetAxis_ == 1) {
      target_[0] = previousHips[0];
    } else if (targetAxis_ == 2) {
      target_[0] = previousHips[0];
      target_[1] = previousHips[1];
    }
    copy3(circleCentre_, target_);
    set3(shift_, target_[0] - h[0], target_[1] - h[1], target_[2] - h[2]);
  }

  // shift_ stays in force on later frames. The height gets only the offset; the shift's third
  // component does not enter here.
  float a[3] = {shift_[0] + positionOffset_[0] + correction_[0] + h[0],
                shift_[1] + positionOffset_[1] + correction_[1] + h[1], positionOffset_[2] + h[2]};

  // Set by setPositionOffset, so the circle re-centres on the newly offset position.
  if (recentre_) {
    copy3(circleCentre_, a);
    recentre_ = false;
  }

  // Pins x and y to the previous output Hips and adds the refused step to correction_, so later
  // frames stay offset by it. Example: previous x 1.0 and proposed 1.3 give a correction of -0.3.
  auto holdBack = [&]() {
    correction_[0] += previousHips[0] - a[0];
    correction_[1] += previousHips[1] - a[1];
    a[0] = previousHips[0];
    a[1] = previousHips[1];
  };
  if (limitInCircle_) {
    auto squaredDistance = [this](const float p[3]) {
      const float dx = p[0] - circleCentre_[0];
      const float dy = p[1] - circleCentre_[1];
      return dx * dx + dy * dy;
    };
    const float distance = squaredDistance(a);
    // Held back when the step leaves the circle. A performer already outside (the limit switched
    // on, or the radius shrunk, away from the centre) may still step towards the circle and is
    // only held back from going farther out.
    if (distance > circleRadius_ * circleRadius_ && distance > squaredDistance(previousHips))
      holdBack();
  }
  // Applied after the circle check, so with the lock on the horizontal position never changes,
  // whatever the circle decided.
  if (lockPositionXY_) holdBack();

  // One rigid shift of every position; rotations are left as the rotation step produced them.
  const float move[3] = {a[0] - h[0], a[1] - h[1], a[2] - h[2]};
  forEachPosition(work_, [&move](float p[3]) {
    for (int c = 0; c < 3; ++c) p[c] += move[c];
  });
}

// ---- settings ------------------------------------------------------------------------------

void PositionAdjust::setRotationOffset(const float euler[3]) {
  // For Y-up and Z-up the Euler vector is converted like a position and negated. It is only stored
  // as pending, and the next adjust adopts it.
  float offset[3];
  if (coordinateType_ == kYUp || coordinateType_ == kZUp) {
    vectorIn(euler, offset);
    for (float& v : offset) v = -v;
  } else {
    copy3(offset, euler);
  }
  std::lock_guard<std::mutex> guard(lock_);
  copy3(pendingRotationOffset_, offset);
  rotationOffsetGiven_ = true;
  rotationPending_ = true;
}

// Returns the last value set, not the active one, and undoes the conversion and negation made by
// setRotationOffset.
void PositionAdjust::getRotationOffset(float out[3]) const {
  float offset[3];
  {
    std::lock_guard<std::mutex> guard(lock_);
    copy3(offset, pendingRotationOffset_);
  }
  if (coordinateType_ == kYUp || coordinateType_ == kZUp) {
    vectorOut(offset, out);
    for (int c = 0; c < 3; ++c) out[c] = -out[c];
  } else {
    copy3(out, offset);
  }
}

void PositionAdjust::setLimitInCircle(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  limitInCircle_ = on;
}

bool PositionAdjust::isLimitInCircle() const {
  std::lock_guard<std::mutex> guard(lock_);
  return limitInCircle_;
}

void PositionAdjust::setCircleRadius(float radius) {
  std::lock_guard<std::mutex> guard(lock_);
  // A negative radius switches the limit off but keeps the previous radius; any other value both
  // sets the radius and enables the limit.
  if (radius < 0.0f) {
    limitInCircle_ = false;
  } else {
    circleRadius_ = radius;
    limitInCircle_ = true;
  }
}

float PositionAdjust::circleRadius() const {
  std::lock_guard<std::mutex> guard(lock_);
  return circleRadius_;
}

void PositionAdjust::setLockPositionXY(bool on) {
  std::lock_guard<std::mutex> guard(lock_);
  lockPositionXY_ = on;
}

bool PositionAdjust::isLockPositionXY() const {
  std::lock_guard<std::mutex> guard(lock_);
  return lockPositionXY_;
}

// Records the last output Hips and current height offset; nothing moves until setPositionToOrigin.
void PositionAdjust::setCurrentPositionAsOrigin() {
  std::lock_guard<std::mutex> guard(lock_);
  copy3(origin_, previousOutput_.bodyPosition[0]);
  originHeightOffset_ = positionOffset_[2];
}

// Consumed by the next frame's applyRequests, where zero takes precedence over it.
void PositionAdjust::setPositionToOrigin() {
  std::lock_guard<std::mutex> guard(lock_);
  originRequest_ = true;
}

void PositionAdjust::setPositionToZero() {
  std::lock_guard<std::mutex> guard(lock_);
  zeroRequest_ = true;
}

// Axis 0, 1 or 2 sets one target component, and any other value sets all three. The whole vector
// is converted first, so the component taken is the internal one.
void PositionAdjust::setPosition(const float position[3], int axis) {
  float p[3];
  vectorIn(position, p);
  // In the Y-up convention the caller's second axis is the internal third one and vice versa.
  if (coordinateType_ == kYUp) {
    if (axis == 1)
      axis = 2;
    else if (axis == 2)
      axis = 1;
  }
  std::lock_guard<std::mutex> guard(lock_);
  targetAxis_ = axis;
  if (axis == 0)
    target_[0] = p[0];
  else if (axis == 1)
    target_[1] = p[1];
  else if (axis == 2)
    target_[2] = p[2];
  else
    copy3(target_, p);
  setPositionRequest_ = true;
}

// Takes effect on the next frame and re-centres the circle there.
void PositionAdjust::setPositionOffset(const float offset[3]) {
  float o[3];
  vectorIn(offset, o);
  std::lock_guard<std::mutex> guard(lock_);
  copy3(positionOffset_, o);
  recentre_ = true;
}

void PositionAdjust::getPositionOffset(float out[3]) const {
  float o[3];
  {
    std::lock_guard<std::mutex> guard(lock_);
    copy3(o, positionOffset_);
  }
  vectorOut(o, out);
}

}  // namespace kinolyt
