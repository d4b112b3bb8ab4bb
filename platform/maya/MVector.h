// A 3D vector of doubles.
#pragma once

#include <cmath>

class MVector {
 public:
  MVector() = default;
  MVector(double xValue, double yValue, double zValue) : x(xValue), y(yValue), z(zValue) {}
  explicit MVector(const double values[3]) : x(values[0]), y(values[1]), z(values[2]) {}

  // Euclidean length: (3, 4, 0) gives 5.
  double length() const { return std::sqrt(x * x + y * y + z * z); }
  MVector operator+(const MVector& o) const { return {x + o.x, y + o.y, z + o.z}; }
  MVector operator-(const MVector& o) const { return {x - o.x, y - o.y, z - o.z}; }
  MVector operator*(double s) const { return {x * s, y * s, z * s}; }
  // Exact comparison with no tolerance; vectors reached by different arithmetic can differ in the
  // last bits.
  bool operator==(const MVector& o) const { return x == o.x && y == o.y && z == o.z; }

  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
