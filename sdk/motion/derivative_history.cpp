#include "sdk/motion/derivative_history.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace kinolyt {

double derivativeRate(double frameRate) {
  return std::isfinite(frameRate) && frameRate > 0.0 ? frameRate : kDefaultFrameRate;
}

bool invert3x3(double (&m)[3][3]) {
  constexpr int n = 3;
  int rowOf[n] = {}, colOf[n] = {};
  bool used[n] = {};
  for (int step = 0; step < n; ++step) {
    double largest = -1.0;
    int row = 0, col = 0;
    for (int r = 0; r < n; ++r) {
      if (used[r]) continue;
      for (int c = 0; c < n; ++c) {
        if (used[c]) continue;
        if (std::fabs(m[r][c]) > largest) {
          largest = std::fabs(m[r][c]);
          row = r;
          col = c;
        }
      }
    }
    used[col] = true;
    if (row != col) std::swap(m[row], m[col]);
    rowOf[step] = row;
    colOf[step] = col;
    if (m[col][col] == 0.0) return false;
    const double inverse = 1.0 / m[col][col];
    m[col][col] = 1.0;
    for (double& v : m[col]) v *= inverse;
    for (int r = 0; r < n; ++r) {
      if (r == col) continue;
      const double factor = m[r][col];
      m[r][col] = 0.0;
      for (int c = 0; c < n; ++c) m[r][c] -= m[col][c] * factor;
    }
  }
  for (int step = n - 1; step >= 0; --step) {
    if (rowOf[step] == colOf[step]) continue;
    for (auto& r : m) std::swap(r[rowOf[step]], r[colOf[step]]);
  }
  return true;
}

void angularVelocity(double frameRate, const double (&q0)[4], const double (&q1)[4],
                     double (&out)[3]) {
  const double rate = derivativeRate(frameRate);
  // q and -q are one rotation: difference against the earlier one on q1's side.
  const double dot = q0[0] * q1[0] + q0[1] * q1[1] + q0[2] * q1[2] + q0[3] * q1[3];
  const double sign = dot < 0.0 ? -1.0 : 1.0;
  const double a = sign * q0[0], b = sign * q0[1], c = sign * q0[2], d = sign * q0[3];
  const double delta[4] = {q1[0] - a, q1[1] - b, q1[2] - c, q1[3] - d};
  // q0 (x) (0, w) = G w.
  const double g[4][3] = {{-b, -c, -d}, {a, -d, c}, {d, a, -b}, {-c, b, a}};
  double normal[3][3];
  double projected[3];
  for (int i = 0; i < 3; ++i) {
    projected[i] = 0.0;
    for (int k = 0; k < 4; ++k) projected[i] += g[k][i] * delta[k];
    for (int j = 0; j < 3; ++j) {
      normal[i][j] = 0.0;
      for (int k = 0; k < 4; ++k) normal[i][j] += g[k][i] * g[k][j];
    }
  }
  if (!invert3x3(normal)) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  for (int i = 0; i < 3; ++i) {
    out[i] = 2.0 * rate *
             (normal[i][0] * projected[0] + normal[i][1] * projected[1] + normal[i][2] * projected[2]);
  }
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
