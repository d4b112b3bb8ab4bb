// The rotation orders of the transformation matrix (kXYZ is 1).
#pragma once

class MTransformationMatrix {
 public:
  enum RotationOrder { kInvalid = 0, kXYZ, kYZX, kZXY, kXZY, kYXZ, kZYX, kLast };
};
