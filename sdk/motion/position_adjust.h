// PositionAdjust: steers where a performer stands, frame by frame, on a client's own arrays. It
// turns the whole performance about its Hips by an Euler offset, holds it inside a circle or
// freezes it on the floor plane, moves it to the origin, to zero or to a chosen position, and
// shifts it by an offset. The caller's arrays are in the object's coordinate convention; all
// adjustment happens in the internal frame (Z up, metres), in single precision. Settings stay
// until changed; requests are one-shot and are carried out by the next frame that passes through.
//
// Threads: one thread is expected to pass frames through adjust(); the setting operations may
// come from any thread. Every setting, flag and request is kept under the object's one lock, and
// a frame holds that lock while it is adjusted: a frame sees each request together with the
// values it carries (a set-position target with its axis), and a setting changes between two
// frames, never inside one.
#pragma once

#include <mutex>

#include "sdk/motion/adjust_frame.h"

namespace kinolyt {

class PositionAdjust {
 public:
  // coordinateType: 0 internal, 1 Y up (axis code 4), 2 Z up (axis code 2); any other value
  // passes vectors unchanged.
  explicit PositionAdjust(int coordinateType = 0);
  ~PositionAdjust() = default;
  PositionAdjust(const PositionAdjust&) = delete;
  PositionAdjust& operator=(const PositionAdjust&) = delete;

  int coordinateType() const { return coordinateType_; }
  int axisCode() const { return axisCode_; }

  // Adjusts one frame in place: quaternions w, x, y, z and positions in the caller's convention.
  void adjust(float bodyRotation[kBodyJointCount][4], float bodyPosition[kBodyJointCount][3],
              float rightRotation[kHandJointCount][4], float rightPosition[kHandJointCount][3],
              float leftRotation[kHandJointCount][4], float leftPosition[kHandJointCount][3]);
  // Adjusts a frame that is already in the internal frame.
  void adjust(AdjustFrame& frame);

  // The frame's conversions between the caller's arrays and the work record.
  void quatsIn(const float (*in)[4], float (*out)[4], int count) const;   // w,x,y,z -> x,y,z,w
  void quatsOut(const float (*in)[4], float (*out)[4], int count) const;  // x,y,z,w -> w,x,y,z
  void positionsIn(const float (*in)[3], float (*out)[3], int count) const;
  void positionsOut(const float (*in)[3], float (*out)[3], int count) const;

  // Settings. Vectors and angles are in the caller's convention.
  // The performance is turned by the inverse of the offset (Euler degrees x, y, z) about its
  // Hips, from the next frame on; the path turns about where the performer stands, without a jump.
  void setRotationOffset(const float euler[3]);
  void getRotationOffset(float out[3]) const;  // the value last set
  void setLimitInCircle(bool on);
  bool isLimitInCircle() const;
  // A negative radius switches the limit off and keeps the stored radius; any other switches
  // it on with that radius. A new object stores -1.0 (a limit of 1 m).
  void setCircleRadius(float radius);
  float circleRadius() const;
  void setLockPositionXY(bool on);
  bool isLockPositionXY() const;
  // The origin becomes the Hips of the last frame returned (and the offset's height is kept).
  void setCurrentPositionAsOrigin();
  void setPositionToOrigin();
  void setPositionToZero();
  // Moves the Hips to `position` on the floor plane; `axis` picks the one component to set
  // (0, 1, 2 in the caller's axes), any other value all of them.
  void setPosition(const float position[3], int axis);
  // Shifts every later frame by `offset` (its vertical part lifts the performer) and recentres
  // the circle on the next adjusted position.
  void setPositionOffset(const float offset[3]);
  void getPositionOffset(float out[3]) const;

 private:
  void initState();
  void vectorIn(const float in[3], float out[3]) const;
  void vectorOut(const float in[3], float out[3]) const;
  void adjustLocked(AdjustFrame& frame);
  void adjustCore();
  void applyRequests();

  const int coordinateType_;
  const int axisCode_;
  // The inverse of the internal-to-caller quaternion mapping, as where each internal vector
  // component comes from in the caller's quaternion and with which sign.
  int quatInSource_[3];
  float quatInSign_[3];

  mutable std::mutex lock_;  // guards everything below

  bool started_;
  AdjustFrame work_;
  AdjustFrame previousOutput_;
  AdjustFrame previousInput_;
  AdjustFrame turn_;
  bool rotationActive_;
  bool rotationPending_;
  float pendingRotationOffset_[3];  // Euler degrees, internal axes
  float rotationOffset_[3];         // the offset in use
  bool rotationOffsetGiven_;
  float lastHips_[3];
  float positionOffset_[3];
  bool recentre_;
  bool zeroRequest_;
  float origin_[3];
  float originHeightOffset_;
  float circleCentre_[3];
  float circleRadius_;
  bool limitInCircle_;
  bool lockPositionXY_;
  float correction_[3];
  bool originRequest_;
  float shift_[3];
  float target_[3];
  int targetAxis_;
  bool setPositionRequest_;
};

}  // namespace kinolyt
