// PositionAdjust: the position-adjustment object of one handle index.
#pragma once

namespace kinolyt {

class PositionAdjust {
 public:
  PositionAdjust() = default;
  ~PositionAdjust() = default;
  PositionAdjust(const PositionAdjust&) = delete;
  PositionAdjust& operator=(const PositionAdjust&) = delete;
};

}  // namespace kinolyt
