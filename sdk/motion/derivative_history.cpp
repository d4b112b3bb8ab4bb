#include "sdk/motion/derivative_history.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kinolyt {

double derivativeRate(double frameRate) {
  return std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : kDefaultFrameRate;
}

bool invert3x3(double (&m)[3][3]) {
  // Works on a flat copy; rows are swapped into place as the pivots are found and the columns
  // swapped back at the end.
  double a[9] = {m[0][0], m[0][1], m[0][2], m[1][0], m[1][1], m[1][2], m[2][0], m[2][1], m[2][2]};
  int rowOf[3], colOf[3];
  bool used[3] = {false, false, false};
  bool ok = true;
  for (int step = 0; step < 3 && ok; ++step) {
    double largest = -1.0;
    int row = 0, col = 0;
    for (int r = 0; r < 3; ++r) {
      if (used[r]) continue;
      for (int c = 0; c < 3; ++c) {
        if (used[c]) continue;
        const double v = std::fabs(a[3 * r + c]);
        if (v > largest) {
          largest = v;
          row = r;
          col = c;
        }
      }
    }
    used[col] = true;
    if (row != col) {
      for (int c = 0; c < 3; ++c) std::swap(a[3 * row + c], a[3 * col + c]);
    }
    rowOf[step] = row;
    colOf[step] = col;
    double* pivotRow = a + 3 * col;
    if (pivotRow[col] == 0.0) {
      ok = false;
      break;
    }
    const double inverse = 1.0 / pivotRow[col];
    pivotRow[col] = 1.0;
    pivotRow[0] *= inverse;
    pivotRow[1] *= inverse;
    pivotRow[2] *= inverse;
    for (int r = 0; r < 3; ++r) {
      if (r == col) continue;
      double* other = a + 3 * r;
      const double factor = other[col];
      other[col] = 0.0;
      other[0] -= pivotRow[0] * factor;
      other[1] -= pivotRow[1] * factor;
      other[2] -= pivotRow[2] * factor;
    }
  }
  if (ok) {
    for (int step = 2; step >= 0; --step) {
      if (rowOf[step] == colOf[step]) continue;
      for (int r = 0; r < 3; ++r) std::swap(a[3 * r + rowOf[step]], a[3 * r + colOf[step]]);
    }
  }
  for (int i = 0; i < 9; ++i) m[i / 3][i % 3] = a[i];
  return ok;
}

void angularVelocity(double frameRate, const double (&q0)[4], const double (&q1)[4],
                     double (&out)[3]) {
  const double rate = derivativeRate(frameRate);
  // q and -q are one rotation: difference against the earlier one on q1's side.
  const double dot = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
  const double sign = dot < 0.0 ? -1.0 : 1.0;
  const double a = sign * q0[0], b = sign * q0[1], c = sign * q0[2], d = sign * q0[3];
  const double delta[4] = {q1[0] - a, q1[1] - b, q1[2] - c, q1[3] - d};
  // q0 (x) (0, w) = G w with G's rows (-b, -c, -d), (a, -d, c), (d, a, -b), (-c, b, a). The
  // least-squares solution is w = 2 rate (G'G)^-1 G' delta. The columns of G are orthogonal and
  // each has the squared length n = |q0|^2, so G'G = n I and the solution is 2 rate G' delta / n;
  // G'G is singular exactly when n is 0 (q0 all zero), where the result is (0, 0, 0).
  const double n = a * a + b * b + c * c + d * d;
  if (n == 0.0) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  const double k = 2.0 * rate / n;
  out[0] = k * (-b * delta[0] + a * delta[1] + d * delta[2] - c * delta[3]);
  out[1] = k * (-c * delta[0] - d * delta[1] + a * delta[2] + b * delta[3]);
  out[2] = k * (-d * delta[0] + c * delta[1] - b * delta[2] + a * delta[3]);
}

void updateDerivatives(DerivativeHistory& h, double frameRate, int count,
                       const double (*rotations)[4], const double (*positions)[3],
                       double (*angular)[3], double (*acceleration)[3], double (*velocity)[3]) {
  if (count > kBodyJointCount) count = kBodyJointCount;
  if (count <= 0) return;
  const double rate = derivativeRate(frameRate);
  if (!h.primed) {
    h.primed = true;
    std::memcpy(h.previousRotations, rotations, sizeof(double[4]) * count);
    std::memcpy(h.previousPositions, positions, sizeof(double[3]) * count);
    std::memset(h.previousVelocities, 0, sizeof h.previousVelocities);
  }
  for (int j = 0; j < count; ++j) {
    for (int c = 0; c < 3; ++c) {
      const double v = (positions[j][c] - h.previousPositions[j][c]) * rate;
      acceleration[j][c] = (v - h.previousVelocities[j][c]) * rate;
      velocity[j][c] = v;
      h.previousVelocities[j][c] = v;
      h.previousPositions[j][c] = positions[j][c];
    }
    angularVelocity(rate, h.previousRotations[j], rotations[j], angular[j]);
    std::memcpy(h.previousRotations[j], rotations[j], sizeof h.previousRotations[j]);
  }
}

}  // namespace kinolyt
