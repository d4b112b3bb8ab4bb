// Value types of the FBX kit: vectors, quaternions, matrices and time. Quaternions are stored
// x, y, z, w; matrices are row-major with the translation in row 3 (points are row vectors
// multiplied on the left, as FBX files store them); Euler angles are in degrees.
#pragma once

#include <compare>
#include <cstdint>

namespace kinolyt::fbx {

using FbxDouble = double;
using FbxFloat = float;
using FbxBool = bool;
using FbxInt = int;
using FbxLongLong = int64_t;

struct FbxDouble3 {
  double mData[3] = {0, 0, 0};
  FbxDouble3() = default;
  FbxDouble3(double x, double y, double z) : mData{x, y, z} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
  bool operator==(const FbxDouble3&) const = default;
};

struct FbxVector4 {
  double mData[4] = {0, 0, 0, 0};
  FbxVector4() = default;
  FbxVector4(double x, double y, double z, double w = 0.0) : mData{x, y, z, w} {}
  FbxVector4(const FbxDouble3& v) : mData{v[0], v[1], v[2], 0.0} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
  bool operator==(const FbxVector4&) const = default;
};

class FbxQuaternion {
 public:
  FbxQuaternion() : mData{0, 0, 0, 1} {}
  FbxQuaternion(double x, double y, double z, double w) : mData{x, y, z, w} {}
  double& operator[](int i) { return mData[i]; }
  double operator[](int i) const { return mData[i]; }
  // The Hamilton product: (a * b) rotates by b first, then by a.
  FbxQuaternion operator*(const FbxQuaternion& o) const;
  FbxQuaternion Conjugate() const { return {-mData[0], -mData[1], -mData[2], mData[3]}; }
  FbxQuaternion Inverse() const;
  void Normalize();
  // Sets the rotation of Euler angles in degrees in XYZ order (X applied first).
  void ComposeSphericalXYZ(const FbxVector4& euler);
  FbxVector4 DecomposeSphericalXYZ() const;
  double mData[4];
};

// Euler rotation orders; the first axis is applied first.
enum class EFbxRotationOrder : int {
  eEulerXYZ = 0,
  eEulerXZY = 1,
  eEulerYZX = 2,
  eEulerYXZ = 3,
  eEulerZXY = 4,
  eEulerZYX = 5,
  eSphericXYZ = 6,
};
inline constexpr EFbxRotationOrder eEulerXYZ = EFbxRotationOrder::eEulerXYZ;
inline constexpr EFbxRotationOrder eEulerXZY = EFbxRotationOrder::eEulerXZY;
inline constexpr EFbxRotationOrder eEulerYZX = EFbxRotationOrder::eEulerYZX;
inline constexpr EFbxRotationOrder eEulerYXZ = EFbxRotationOrder::eEulerYXZ;
inline constexpr EFbxRotationOrder eEulerZXY = EFbxRotationOrder::eEulerZXY;
inline constexpr EFbxRotationOrder eEulerZYX = EFbxRotationOrder::eEulerZYX;
inline constexpr EFbxRotationOrder eSphericXYZ = EFbxRotationOrder::eSphericXYZ;

// A 4x4 matrix of doubles, row-major, row vectors (p' = p * M); translation in row 3.
class FbxMatrix {
 public:
  FbxMatrix() { SetIdentity(); }
  FbxMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) { SetTRS(t, r, s); }
  void SetIdentity();
  // Translation, Euler rotation (degrees, XYZ order) and scaling.
  void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s);
  double Get(int row, int column) const { return m[row][column]; }
  void Set(int row, int column, double v) { m[row][column] = v; }
  double* operator[](int row) { return m[row]; }
  const double* operator[](int row) const { return m[row]; }
  // this applied after o: p * o * this.
  FbxMatrix operator*(const FbxMatrix& o) const;
  bool operator==(const FbxMatrix& o) const;
  double m[4][4];
};

// An affine matrix (translation, rotation, scaling, shear) with the FBX SDK's accessors.
class FbxAMatrix : public FbxMatrix {
 public:
  FbxAMatrix() = default;
  FbxAMatrix(const FbxMatrix& o) : FbxMatrix(o) {}
  FbxAMatrix(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) : FbxMatrix(t, r, s) {}
  FbxVector4 GetT() const;
  FbxVector4 GetR() const;  // Euler degrees, XYZ order
  FbxQuaternion GetQ() const;
  FbxVector4 GetS() const;
  void SetT(const FbxVector4& t);
  void SetR(const FbxVector4& r);  // keeps translation, drops scaling
  void SetQ(const FbxQuaternion& q);
  void SetS(const FbxVector4& s);
  void SetTRS(const FbxVector4& t, const FbxVector4& r, const FbxVector4& s) { FbxMatrix::SetTRS(t, r, s); }
  void SetTQS(const FbxVector4& t, const FbxQuaternion& q, const FbxVector4& s);
  FbxAMatrix Inverse() const;
  FbxAMatrix operator*(const FbxAMatrix& o) const { return FbxAMatrix(FbxMatrix::operator*(o)); }
  FbxVector4 MultT(const FbxVector4& point) const;  // transforms a point
};

// Rotation matrix of Euler angles (degrees) applied in the given order.
FbxAMatrix rotationMatrix(const FbxDouble3& degrees, EFbxRotationOrder order);

// Time in ticks: 46,186,158,000 per second.
class FbxTime {
 public:
  static constexpr int64_t kTicksPerSecond = 46186158000LL;
  enum EMode {
    eDefaultMode = 0,
    eFrames120 = 1,
    eFrames100 = 2,
    eFrames60 = 3,
    eFrames50 = 4,
    eFrames48 = 5,
    eFrames30 = 6,
    eFrames30Drop = 7,
    eNTSCDropFrame = 8,
    eNTSCFullFrame = 9,
    ePAL = 10,
    eFrames24 = 11,
    eFrames1000 = 12,
    eFilmFullFrame = 13,
    eCustom = 14,
    eFrames96 = 15,
    eFrames72 = 16,
    eFrames59dot94 = 17,
  };
  constexpr FbxTime(int64_t ticks = 0) : ticks_(ticks) {}
  void Set(int64_t ticks) { ticks_ = ticks; }
  int64_t Get() const { return ticks_; }
  void SetSecondDouble(double seconds);
  double GetSecondDouble() const { return static_cast<double>(ticks_) / static_cast<double>(kTicksPerSecond); }
  auto operator<=>(const FbxTime&) const = default;
  // Frames per second of a time mode (0 for eDefaultMode and eCustom).
  static double GetFrameRate(EMode mode);
  // The standard time mode whose rate is within `tolerance` (relative) of a frame rate, or eCustom
  // when there is none (drop-frame modes and 1000 frames per second are never chosen).
  static EMode ConvertFrameRateToTimeMode(double frameRate, double tolerance = 1e-6);

 private:
  int64_t ticks_;
};

class FbxTimeSpan {
 public:
  FbxTimeSpan() = default;
  FbxTimeSpan(FbxTime start, FbxTime stop) : start_(start), stop_(stop) {}
  void Set(FbxTime start, FbxTime stop) {
    start_ = start;
    stop_ = stop;
  }
  FbxTime GetStart() const { return start_; }
  FbxTime GetStop() const { return stop_; }

 private:
  FbxTime start_, stop_;
};

}  // namespace kinolyt::fbx
