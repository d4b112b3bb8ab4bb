// Helpers shared by the skeleton and motion solver tests.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "tools/performer/performer_math.h"
#include "tools/performer/pose.h"

namespace kinolyt::test {

inline double distance(const double (&a)[3], const double (&b)[3]) {
  return std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) +
                   (a[2] - b[2]) * (a[2] - b[2]));
}

// Largest component difference of two position arrays.
template <int N>
double largestDifference(const double (&a)[N][3], const double (&b)[N][3]) {
  double worst = 0.0;
  for (int j = 0; j < N; ++j) {
    for (int c = 0; c < 3; ++c) worst = std::fmax(worst, std::fabs(a[j][c] - b[j][c]));
  }
  return worst;
}

// A seeded random unit quaternion.
inline performer::Quat randomRotation(std::mt19937& random) {
  std::normal_distribution<double> n(0.0, 1.0);
  performer::Quat q{n(random), n(random), n(random), n(random)};
  const double len = std::sqrt(q.w * q.w + q.x * q.x + q.y * q.y + q.z * q.z);
  return {q.w / len, q.x / len, q.y / len, q.z / len};
}

// A pose with every rotation random (unit), root as given.
inline performer::Pose randomPose(std::mt19937& random, const double (&root)[3]) {
  performer::Pose p{};
  for (int c = 0; c < 3; ++c) p.root[c] = root[c];
  for (auto& q : p.body) performer::store(randomRotation(random), q);
  for (auto& q : p.right) performer::store(randomRotation(random), q);
  for (auto& q : p.left) performer::store(randomRotation(random), q);
  return p;
}

}  // namespace kinolyt::test
