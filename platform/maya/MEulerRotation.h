// Three rotation angles in radians and the order they apply in.
#pragma once

class MEulerRotation {
 public:
  enum RotationOrder { kXYZ = 0, kYZX, kZXY, kXZY, kYXZ, kZYX };

  MEulerRotation() = default;
  MEulerRotation(double xAngle, double yAngle, double zAngle, RotationOrder rotationOrder = kXYZ)
      : x(xAngle), y(yAngle), z(zAngle), order(rotationOrder) {}

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  RotationOrder order = kXYZ;
};
