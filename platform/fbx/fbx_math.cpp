/*
 * Implements the kit's vector math: quaternion algebra, matrix products, building and taking apart
 * affine matrices, the 4x4 inverse, Euler rotation matrices and time conversions. Rotations are
 * worked out as column-vector 3x3 matrices and stored transposed; rotationPart undoes that, so
 * GetQ, GetR and GetS all read the upper 3x3 with each row's scale divided out. The setters SetR
 * and SetQ keep the translation but rebuild the whole 3x3 at unit scale, so any scaling must be
 * set afterwards with SetS. ComposeSphericalXYZ and DecomposeSphericalXYZ go through an FbxAMatrix
 * rather than their own formulas.
 */
#include "platform/fbx/fbx_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kinolyt::fbx {
namespace {

constexpr double kDegToRad = 3.141592653589793 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.141592653589793;

// Standard product of two stored (row-vector) matrices: the result applies a, then b.
void multiply(const double a[4][4], const double b[4][4], double out[4][4]) {
  // The product is built in a temporary, so out may be the same array as a or b.
  double r[4][4];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j] + a[i][3] * b[3][j];
  std::memcpy(out, r, sizeof(r));
}

// Column-vector rotation matrix of a unit quaternion, stored transposed (row-vector form).
void quaternionToStored(const FbxQuaternion& q, double m[4][4]) {
  double x = q[0], y = q[1], z = q[2], w = q[3];
  double n = x * x + y * y + z * z + w * w;
  // Using 2/n rather than 2 turns a quaternion that is not unit length into a pure rotation; an
  // all-zero quaternion gives s = 0, and the 3x3 comes out as the identity.
  double s = n > 0 ? 2.0 / n : 0.0;
  double xx = x * x * s, yy = y * y * s, zz = z * z * s;
  double xy = x * y * s, xz = x * z * s, yz = y * z * s;
  double wx = w * x * s, wy = w * y * s, wz = w * z * s;
  // Column-vector matrix R; stored m = R^T.
  double R[3][3] = {{1 - yy - zz, xy - wz, xz + wy}, {xy + wz, 1 - xx - zz, yz - wx}, {xz - wy, yz + wx, 1 - xx - yy}};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = R[j][i];
}

FbxQuaternion quaternionFromColumnMatrix(const double R[3][3]) {
  double trace = R[0][0] + R[1][1] + R[2][2];
  double x, y, z, w;
  // The branch with the largest of the trace and the diagonal keeps s well away from zero.
  // Example: the identity has trace 3, so s = 4, w = 1 and x = y = z = 0.
  if (trace > 0) {
    double s = std::sqrt(trace + 1.0) * 2;
    w = 0.25 * s;
    x = (R[2][1] - R[1][2]) / s;
    y = (R[0][2] - R[2][0]) / s;
    z = (R[1][0] - R[0][1]) / s;
  } else if (R[0][0] > R[1][1] && R[0][0] > R[2][2]) {
    double s = std::sqrt(1.0 + R[0][0] - R[1][1] - R[2][2]) * 2;
    w = (R[2][1] - R[1][2]) / s;
    x = 0.25 * s;
    y = (R[0][1] + R[1][0]) / s;
    z = (R[0][2] + R[2][0]) / s;
  } else if (R[1][1] > R[2][2]) {
    double s = std::sqrt(1.0 + R[1][1] - R[0][0] - R[2][2]) * 2;
    w = (R[0][2] - R[2][0]) / s;
    x = (R[0][1] + R[1][0]) / s;
    y = 0.25 * s;
    z = (R[1][2] + R[2][1]) / s;
  } else {
    double s = std::sqrt(1.0 + R[2][2] - R[0][0] - R[1][1]) * 2;
    w = (R[1][0] - R[0][1]) / s;
    x = (R[0][2] + R[2][0]) / s;
    y = (R[1][2] + R[2][1]) / s;
    z = 0.25 * s;
  }
  // q and -q are the same rotation; forcing w >= 0 always returns one of the two.
  if (w < 0) {
    x = -x;
    y = -y;
    z = -z;
    w = -w;
  }
  return {x, y, z, w};
}

// The rotation part of a stored matrix as a column-vector matrix, with scaling removed.
void rotationPart(const FbxMatrix& M, double R[3][3]) {
  double s[3];
  for (int i = 0; i < 3; ++i) {
    s[i] = std::sqrt(M.m[i][0] * M.m[i][0] + M.m[i][1] * M.m[i][1] + M.m[i][2] * M.m[i][2]);
    // A zero-length row gets scale 1, which avoids dividing by zero; that row of R stays zero.
    if (s[i] == 0) s[i] = 1;
  }
  double det = M.m[0][0] * (M.m[1][1] * M.m[2][2] - M.m[1][2] * M.m[2][1]) -
               M.m[0][1] * (M.m[1][0] * M.m[2][2] - M.m[1][2] * M.m[2][0]) +
               M.m[0][2] * (M.m[1][0] * M.m[2][1] - M.m[1][1] * M.m[2][0]);
  // A negative determinant means a mirror. Folding it into the first scale keeps R a proper
  // rotation. Example: scale (-1,1,1) gives det -1, so s[0] = -1, and dividing row 0 by it
  // restores +1.
  if (det < 0) s[0] = -s[0];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[j][i] = M.m[i][j] / s[i];
}

}  // namespace

FbxQuaternion FbxQuaternion::operator*(const FbxQuaternion& o) const {
  double x1 = mData[0], y1 = mData[1], z1 = mData[2], w1 = mData[3];
  double x2 = o[0], y2 = o[1], z2 = o[2], w2 = o[3];
  return {w1 * x2 + x1 * w2 + y1 * z2 - z1 * y2, w1 * y2 - x1 * z2 + y1 * w2 + z1 * x2,
          w1 * z2 + x1 * y2 - y1 * x2 + z1 * w2, w1 * w2 - x1 * x2 - y1 * y2 - z1 * z2};
}

FbxQuaternion FbxQuaternion::Inverse() const {
  double n = mData[0] * mData[0] + mData[1] * mData[1] + mData[2] * mData[2] + mData[3] * mData[3];
  // A zero quaternion returns its conjugate, itself, instead of dividing by zero. The divisor is
  // the squared norm, so non-unit quaternions invert correctly.
  if (n == 0) n = 1;
  return {-mData[0] / n, -mData[1] / n, -mData[2] / n, mData[3] / n};
}

void FbxQuaternion::Normalize() {
  double n = std::sqrt(mData[0] * mData[0] + mData[1] * mData[1] + mData[2] * mData[2] + mData[3] * mData[3]);
  // A zero quaternion is left as it is.
  if (n > 0)
    for (double& v : mData) v /= n;
}

void FbxQuaternion::ComposeSphericalXYZ(const FbxVector4& euler) {
  FbxAMatrix m;
  m.SetR(euler);
  *this = m.GetQ();
}

FbxVector4 FbxQuaternion::DecomposeSphericalXYZ() const {
  FbxAMatrix m;
  m.SetQ(*this);
  return m.GetR();
}

void FbxMatrix::SetIdentity() {
  std::memset(m, 0, sizeof(m));
  for (int i = 0; i < 4; ++i) m[i][i] = 1.0;
}

void FbxMatrix::SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) {
  // The rotation is always in XYZ order. The scale multiplies rows, so in row-vector form it
  // applies before the rotation.
  FbxAMatrix rot = rotationMatrix(FbxDouble3(r[0], r[1], r[2]), EFbxRotationOrder::eEulerXYZ);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = rot.m[i][j] * s[i];
  m[0][3] = m[1][3] = m[2][3] = 0;
  m[3][0] = t[0];
  m[3][1] = t[1];
  m[3][2] = t[2];
  m[3][3] = 1;
}

FbxMatrix FbxMatrix::operator*(const FbxMatrix& o) const {
  FbxMatrix r;
  // Passing o first computes o*this in storage, so p * result applies o and then this.
  multiply(o.m, m, r.m);
  return r;
}

// A bitwise comparison: 0.0 and -0.0 compare unequal.
bool FbxMatrix::operator==(const FbxMatrix& o) const { return std::memcmp(m, o.m, sizeof(m)) == 0; }

FbxVector4 FbxAMatrix::GetT() const { return {m[3][0], m[3][1], m[3][2], 1.0}; }

FbxVector4 FbxAMatrix::GetS() const {
  FbxVector4 s;
  for (int i = 0; i < 3; ++i) s[i] = std::sqrt(m[i][0] * m[i][0] + m[i][1] * m[i][1] + m[i][2] * m[i][2]);
  double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
               m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // The mirror sign goes to the x scale, the same choice as rotationPart.
  if (det < 0) s[0] = -s[0];
  s[3] = 1.0;
  return s;
}

FbxQuaternion FbxAMatrix::GetQ() const {
  double R[3][3];
  rotationPart(*this, R);
  return quaternionFromColumnMatrix(R);
}

FbxVector4 FbxAMatrix::GetR() const {
  double R[3][3];
  rotationPart(*this, R);
  // R = Rz * Ry * Rx.
  double sy = std::clamp(-R[2][0], -1.0, 1.0);
  double x, y, z;
  y = std::asin(sy);
  // Near y = ±90° the X and Z angles cannot be told apart, so z is set to 0 and the whole
  // remaining turn goes to x.
  if (std::fabs(sy) < 0.9999999) {
    x = std::atan2(R[2][1], R[2][2]);
    z = std::atan2(R[1][0], R[0][0]);
  } else {
    x = std::atan2(-R[1][2], R[1][1]);
    z = 0;
  }
  return {x * kRadToDeg, y * kRadToDeg, z * kRadToDeg, 0.0};
}

void FbxAMatrix::SetT(const FbxVector4& t) {
  m[3][0] = t[0];
  m[3][1] = t[1];
  m[3][2] = t[2];
}

void FbxAMatrix::SetR(const FbxVector4& r) {
  FbxVector4 t = GetT();
  // SetTRS rewrites row 3 as well, so the translation is read first; the earlier scale is lost.
  FbxMatrix::SetTRS(t, r, FbxVector4(1, 1, 1));
}

void FbxAMatrix::SetQ(const FbxQuaternion& q) {
  FbxVector4 t = GetT();
  // SetTQS starts from the identity, so the translation must be saved before the call.
  SetTQS(t, q, FbxVector4(1, 1, 1));
}

void FbxAMatrix::SetS(const FbxVector4& s) {
  FbxVector4 t = GetT();
  // The rotation is captured before the reset. The old scale, and any shear, are replaced by s.
  FbxQuaternion q = GetQ();
  SetTQS(t, q, s);
}

void FbxAMatrix::SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s) {
  // Clears column 3 and row 3; quaternionToStored writes only the 3x3.
  SetIdentity();
  quaternionToStored(q, m);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] *= s[i];
  SetT(t);
}

FbxAMatrix FbxAMatrix::Inverse() const {
  // General 4x4 inverse by Gauss-Jordan elimination with partial pivoting.
  double a[4][8];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      a[i][j] = m[i][j];
      a[i][j + 4] = (i == j) ? 1.0 : 0.0;
    }
  for (int c = 0; c < 4; ++c) {
    int pivot = c;
    for (int r = c + 1; r < 4; ++r)
      if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
    // A singular matrix returns the identity; no error is signalled.
    if (a[pivot][c] == 0) return FbxAMatrix();
    if (pivot != c)
      for (int j = 0; j < 8; ++j) std::swap(a[c][j], a[pivot][j]);
    double inv = 1.0 / a[c][c];
    for (int j = 0; j < 8; ++j) a[c][j] *= inv;
    for (int r = 0; r < 4; ++r) {
      if (r == c) continue;
      double f = a[r][c];
      if (f != 0)
        for (int j = 0; j < 8; ++j) a[r][j] -= f * a[c][j];
    }
  }
  FbxAMatrix out;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) out.m[i][j] = a[i][j + 4];
  return out;
}

FbxVector4 FbxAMatrix::MultT(const FbxVector4& p) const {
  FbxVector4 r;
  // Row 3 is added with an implied w of 1; p[3] is ignored.
  for (int j = 0; j < 3; ++j) r[j] = p[0] * m[0][j] + p[1] * m[1][j] + p[2] * m[2][j] + m[3][j];
  r[3] = 1.0;
  return r;
}

FbxAMatrix rotationMatrix(const FbxDouble3& deg, EFbxRotationOrder order) {
  auto axis = [](int a, double degrees) {
    FbxAMatrix r;
    double c = std::cos(degrees * kDegToRad), s = std::sin(degrees * kDegToRad);
    // i and j are the other two axes in cyclic order: a = 0 gives 1 and 2, a = 2 gives 0 and 1.
    int i = (a + 1) % 3, j = (a + 2) % 3;
    // Column-vector rotation about axis a, stored transposed.
    r.m[i][i] = c;
    r.m[j][j] = c;
    // The column-vector matrix has s at [j][i], so the transposed storage puts it at [i][j].
    r.m[i][j] = s;
    r.m[j][i] = -s;
    return r;
  };
  FbxAMatrix rx = axis(0, deg[0]), ry = axis(1, deg[1]), rz = axis(2, deg[2]);
  // (a * b) applies b first.
  switch (order) {
    // For XZY, X applies first, then Z, then Y; because a*b applies b first, the product reads
    // ry*rz*rx.
    case EFbxRotationOrder::eEulerXZY: return ry * rz * rx;
    case EFbxRotationOrder::eEulerYZX: return rx * rz * ry;
    case EFbxRotationOrder::eEulerYXZ: return rz * rx * ry;
    case EFbxRotationOrder::eEulerZXY: return ry * rx * rz;
    case EFbxRotationOrder::eEulerZYX: return rx * ry * rz;
    // The default covers eEulerXYZ, and also eSphericXYZ.
    default: return rz * ry * rx;
  }
}

void FbxTime::SetSecondDouble(double seconds) {
  double t = seconds * static_cast<double>(kTicksPerSecond);
  // The negated tests also catch NaN, which becomes -9.2e18. Both bounds stay inside the int64
  // range, so llround cannot overflow.
  if (!(t > -9.2e18)) t = -9.2e18;
  if (!(t < 9.2e18)) t = 9.2e18;
  ticks_ = std::llround(t);
}

double FbxTime::GetFrameRate(EMode mode) {
  switch (mode) {
    case eFrames120: return 120;
    case eFrames100: return 100;
    case eFrames60: return 60;
    case eFrames50: return 50;
    case eFrames48: return 48;
    case eFrames30:
    case eFrames30Drop: return 30;
    case eNTSCDropFrame:
    case eNTSCFullFrame: return 30000.0 / 1001.0;
    case ePAL: return 25;
    case eFrames24: return 24;
    case eFrames1000: return 1000;
    case eFilmFullFrame: return 24000.0 / 1001.0;
    case eFrames96: return 96;
    case eFrames72: return 72;
    case eFrames59dot94: return 60000.0 / 1001.0;
    // eDefaultMode, eCustom and any unlisted value give 0.
    default: return 0;
  }
}

FbxTime::EMode FbxTime::ConvertFrameRateToTimeMode(double frameRate, double tolerance) {
  // The first mode within tolerance wins. The tolerance is relative to the standard rate, so at
  // 1e-6 a rate of 23.9 stays far outside eFrames24 and returns eCustom.
  for (EMode mode : {eFrames120, eFrames100, eFrames60, eFrames50, eFrames48, eFrames30, ePAL, eFrames24, eFrames96,
                     eFrames72, eNTSCFullFrame, eFrames59dot94, eFilmFullFrame}) {
    const double standard = GetFrameRate(mode);
    if (std::abs(frameRate - standard) <= standard * tolerance) return mode;
  }
  return eCustom;
}

}  // namespace kinolyt::fbx
