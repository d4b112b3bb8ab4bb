// The generated skeleton's layout: the node table and the node sets of the modes, the file's axes,
// the bind translations and End nodes derived from a T-pose, the local Euler angles (checked by
// rebuilding each rotation from its angles with plain matrix arithmetic) and the unwrapping rule.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>
#include <string>

#include "sdk/fbx/fbx_node_names.h"
#include "sdk/fbx/fbx_skeleton_layout.h"
#include "tests/files/import_test_support.h"

namespace kinolyt {
namespace {

using Mat = std::array<std::array<double, 3>, 3>;

// Plain 3x3 product, m[r][c] summing a[r][k] * b[k][c]; m starts zeroed so each sum starts at 0.
Mat multiply(const Mat& a, const Mat& b) {
  Mat m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      for (int k = 0; k < 3; ++k) m[r][c] += a[r][k] * b[k][c];
  return m;
}

// For a rotation the transpose is its inverse, which turns a parent's rotation into the step from
// parent to child.
Mat transpose(const Mat& a) {
  Mat m{};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[r][c] = a[c][r];
  return m;
}

// The rotation of a unit quaternion (w, x, y, z).
Mat rotationOf(const double q[4]) {
  // The rotation matrix of the quaternion; it is orthogonal only for unit length, which the
  // callers provide.
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
           {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
           {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// Rz(a[0]) * Ry(a[1]) * Rx(a[2]), degrees.
Mat fromAngles(const float a[3]) {
  // Applied to a column vector the X rotation acts first, then Y, then Z, so a[0] is the last turn
  // applied.
  const double k = 3.14159265358979323846 / 180.0;
  const double cz = std::cos(a[0] * k), sz = std::sin(a[0] * k);
  const double cy = std::cos(a[1] * k), sy = std::sin(a[1] * k);
  const double cx = std::cos(a[2] * k), sx = std::sin(a[2] * k);
  const Mat rz{{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
  const Mat ry{{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
  const Mat rx{{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
  return multiply(rz, multiply(ry, rx));
}

// The quaternion in the file's axes, written out here: a point (x, y, z) goes to (-x, z, y), a
// proper rotation, so the vector part moves the same way.
void inFileAxes(const double q[4], double out[4]) {
  // Example: (0.5, 0.1, 0.2, 0.3) becomes (0.5, -0.1, 0.3, 0.2), the same values the quaternion
  // test expects from the exporter.
  out[0] = q[0];
  out[1] = -q[1];
  out[2] = q[3];
  out[3] = q[2];
}

// Compares element by element and labels each failure with its row and column.
void expectSame(const Mat& a, const Mat& b, double tolerance, const std::string& what) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(a[r][c], b[r][c], tolerance) << what << " [" << r << "][" << c << "]";
}

// All node names are distinct, the body and hand lookups agree with the joint name tables, and the
// listed indexes pin where End nodes and fingers sit.
TEST(FbxNodeTable, NamesSetsAndIndexes) {
  const FbxNodeNames names;
  std::set<std::string> unique;
  for (int i = 0; i < kFbxNodeCount; ++i) unique.insert(names[i]);
  EXPECT_EQ(unique.size(), size_t{kFbxNodeCount});
  for (int j = 0; j < kBodyJointCount; ++j) EXPECT_EQ(names[fbxBodyNode(j)], kBodyJointNames[j]);
  for (int k = 0; k < kHandJointCount; ++k) {
    EXPECT_EQ(names[fbxHandNode(HandSide::Right, k)], kRightHandJointNames[k]);
    EXPECT_EQ(names[fbxHandNode(HandSide::Left, k)], kLeftHandJointNames[k]);
  }
  const struct {
    int index;
    const char* name;
  } fixed[] = {{5, "RightToeEnd"},         {10, "LeftToeEnd"},  {17, "HeadEnd"},  {22, "RightHandEnd"},
               {27, "LeftHandEnd"},        {28, "RightThumbFinger"}, {31, "RightThumbFingerEnd"},
               {51, "RightPinkyFingerEnd"}, {52, "LeftThumbFinger"},  {75, "LeftPinkyFingerEnd"}};
  for (const auto& f : fixed) EXPECT_STREQ(names[f.index], f.name);
  EXPECT_EQ(fbxHandEndNode(HandSide::Left, 4), 75);
  EXPECT_EQ(fbxBodyEndNode(FbxBodyEnd::Head), 17);

  // Per mode: the node count, whether a hand End node (22 or 27) is present and whether a first
  // finger node (28 or 52) is; mode 1 has 28 nodes with hand ends and no fingers, while modes 0
  // and 6 have no nodes.
  const struct {
    int mode;
    int count;
    bool handEnds;
    bool fingers;
  } modes[] = {{1, 28, true, false}, {2, 74, false, true}, {3, 74, false, true}, {4, 25, false, true},
               {5, 25, false, true}, {0, 0, false, false}, {6, 0, false, false}};
  for (const auto& m : modes) {
    SCOPED_TRACE(m.mode);
    int count = 0;
    for (int i = 0; i < kFbxNodeCount; ++i) count += fbxNodeInMode(i, m.mode) ? 1 : 0;
    EXPECT_EQ(count, m.count);
    EXPECT_EQ(fbxNodeInMode(22, m.mode) || fbxNodeInMode(27, m.mode), m.handEnds);
    EXPECT_EQ(fbxNodeInMode(28, m.mode) || fbxNodeInMode(52, m.mode), m.fingers);
  }
  // Mode 4 holds the node of the body's RightHand joint but not the LeftHand's, and mode 5 has no
  // Hips node.
  EXPECT_TRUE(fbxNodeInMode(fbxBodyNode(BodyJoint::RightHand), 4));
  EXPECT_FALSE(fbxNodeInMode(fbxBodyNode(BodyJoint::LeftHand), 4));
  EXPECT_FALSE(fbxNodeInMode(fbxBodyNode(BodyJoint::Hips), 5));
}

TEST(FbxSkeletonLayout, PositionsAndQuaternionsInFileAxes) {
  // Worked: (0.1, 0.2, 0.9) m gives (-10, 90, 20) cm, x negated, file Y from internal z and file Z
  // from internal y.
  const double hips[1][3] = {{0.1, 0.2, 0.9}};
  double out[1][3];
  positionsToFbxAxes(hips, out, 1);
  EXPECT_DOUBLE_EQ(out[0][0], -10.0);
  EXPECT_DOUBLE_EQ(out[0][1], 90.0);
  EXPECT_DOUBLE_EQ(out[0][2], 20.0);
  float key[3];
  positionToFbxAxes(hips[0], key);
  EXPECT_FLOAT_EQ(key[0], -10.0f);
  EXPECT_FLOAT_EQ(key[1], 90.0f);
  EXPECT_FLOAT_EQ(key[2], 20.0f);

  // The double and float variants must both give (0.5, -0.1, 0.3, 0.2).
  const double q[1][4] = {{0.5, 0.1, 0.2, 0.3}};
  double qd[1][4];
  quatsToFbxAxesD(q, qd, 1);
  const float qf[1][4] = {{0.5f, 0.1f, 0.2f, 0.3f}};
  float qo[1][4];
  quatsToFbxAxes(qf, qo, 1);
  const double expected[4] = {0.5, -0.1, 0.3, 0.2};
  for (int c = 0; c < 4; ++c) {
    EXPECT_DOUBLE_EQ(qd[0][c], expected[c]);
    EXPECT_FLOAT_EQ(qo[0][c], static_cast<float>(expected[c]));
  }
  // Stored components are divided by 10000: 9999 gives 0.9999, -1 gives -0.0001 and -10000 gives
  // -1.
  const int16_t stored[1][4] = {{9999, -1, 10000, -10000}};
  float converted[1][4];
  storedQuatsToFloats(stored, converted, 1);
  EXPECT_FLOAT_EQ(converted[0][0], 0.9999f);
  EXPECT_FLOAT_EQ(converted[0][1], -0.0001f);
  EXPECT_FLOAT_EQ(converted[0][3], -1.0f);
}

TEST(FbxSkeletonLayout, BindTranslationsAndEndNodesFromTheTpose) {
  const performer::Tpose& t = test::performerTpose();
  double body[kBodyJointCount][3], right[kHandJointCount][3];
  for (int j = 0; j < kBodyJointCount; ++j)
    for (int c = 0; c < 3; ++c) body[j][c] = t.body[j][c];
  for (int k = 0; k < kHandJointCount; ++k)
    for (int c = 0; c < 3; ++c) right[k][c] = t.right[k][c];
  double offsets[kBodyJointCount][3], ends[kFbxBodyEnds][3];
  bodyTposeToFbxOffsets(body, offsets, ends);
  // Worked: a difference of (0.1, 0, 0.2) m at scale 1 on all axes gives (-10, 20, 0) cm.
  auto bone = [](const double* a, const double* b, double scale, int axis) {
    // (a - b) * scale along one internal axis (all axes when axis < 0), in file axes.
    double d[3];
    for (int c = 0; c < 3; ++c) d[c] = (axis < 0 || axis == c) ? (a[c] - b[c]) * scale : 0.0;
    return std::array<double, 3>{-100.0 * d[0], 100.0 * d[2], 100.0 * d[1]};
  };
  // The root has no parent, so its bind translation is zero.
  EXPECT_EQ(offsets[0][0], 0.0);
  EXPECT_EQ(offsets[0][1], 0.0);
  EXPECT_EQ(offsets[0][2], 0.0);
  // Each other joint's translation is its position minus its parent's, in file axes and
  // centimetres.
  for (int j = 1; j < kBodyJointCount; ++j) {
    const auto e = bone(body[j], body[kBodyJointParents[j]], 1.0, -1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(offsets[j][c], e[c], 1e-9) << kBodyJointNames[j];
  }
  // Each body End node takes one internal axis of the parent-to-joint vector, scaled; the Head
  // end, for instance, is the internal z difference of joints 14 and 13 times 2.0, landing on file
  // Y.
  const struct {
    int end, joint, parent, axis;
    double factor;
  } bodyEnds[] = {{FbxBodyEnd::RightToe, 4, 3, 1, 0.2},  {FbxBodyEnd::LeftToe, 8, 7, 1, 0.2}, {FbxBodyEnd::Head, 14, 13, 2, 2.0},
                  {FbxBodyEnd::RightHand, 18, 17, 0, 0.3}, {FbxBodyEnd::LeftHand, 22, 21, 0, 0.3}};
  for (const auto& e : bodyEnds) {
    const auto expected = bone(body[e.joint], body[e.parent], e.factor, e.axis);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(ends[e.end][c], expected[c], 1e-9) << "body end " << e.end;
  }

  // Only the right hand is checked; for its root only the first component is compared.
  double hand[kHandJointCount][3], fingerEnds[kFbxHandEnds][3];
  handTposeToFbxOffsets(right, hand, fingerEnds);
  EXPECT_EQ(hand[0][0], 0.0);
  for (int k = 1; k < kHandJointCount; ++k) {
    const auto e = bone(right[k], right[kHandJointParents[k]], 1.0, -1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(hand[k][c], e[c], 1e-9) << kRightHandJointNames[k];
  }
  const struct {
    int joint, parent;
    double factor;
  } handEnds[] = {{3, 2, 0.858}, {7, 6, 0.882}, {11, 10, 0.882}, {15, 14, 0.882}, {19, 18, 0.882}};
  for (int f = 0; f < kFbxHandEnds; ++f) {
    const auto expected = bone(right[handEnds[f].joint], right[handEnds[f].parent], handEnds[f].factor, -1);
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(fingerEnds[f][c], expected[c], 1e-9) << "finger end " << f;
  }
}

TEST(FbxSkeletonLayout, KnownRotationsGiveTheirAngles) {
  // A quaternion holds half its angle, so sin and cos of 15 degrees give a turn of 30.
  const double s = std::sin(3.14159265358979323846 / 12), c = std::cos(3.14159265358979323846 / 12);  // 30 degrees
  const struct {
    double q[4];  // internal axes
    float angles[3];  // about file Z, Y, X
  } cases[] = {
      {{1, 0, 0, 0}, {0, 0, 0}},
      {{c, 0, 0, s}, {0, 30, 0}},   // about the internal up axis: the file's Y
      {{c, s, 0, 0}, {0, 0, -30}},  // about north (internal x): the file's -X
      {{c, 0, s, 0}, {30, 0, 0}},   // about west (internal y): the file's Z
  };
  for (const auto& tc : cases) {
    double body[kBodyJointCount][4];
    // Every joint gets the same quaternion, so each child's rotation relative to its parent is the
    // identity.
    for (auto& q : body) std::copy(tc.q, tc.q + 4, q);
    float angles[kBodyJointCount][3];
    bodyLocalEulerD(body, angles);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(angles[0][a], tc.angles[a], 1e-4) << "root angle " << a;
    // Every child turned exactly as its parent has no rotation of its own.
    for (int j = 1; j < kBodyJointCount; ++j)
      for (int a = 0; a < 3; ++a) EXPECT_NEAR(angles[j][a], 0.0f, 1e-4) << kBodyJointNames[j];
  }
}

TEST(FbxSkeletonLayout, LocalAnglesRebuildEveryJointsRotationRelativeToItsParent) {
  // A fixed seed makes a failing round reproducible; normalised Gaussian 4-vectors give random
  // unit quaternions.
  std::mt19937 random(20260914);
  std::normal_distribution<double> gauss;
  for (int round = 0; round < 50; ++round) {
    double body[kBodyJointCount][4], hand[kHandJointCount][4];
    float bodyF[kBodyJointCount][4], handF[kHandJointCount][4];
    auto randomUnit = [&](double q[4], float qf[4]) {
      double n = 0;
      for (int c = 0; c < 4; ++c) {
        q[c] = gauss(random);
        n += q[c] * q[c];
      }
      // The float quaternion is rounded from the normalised double one, so both variants describe
      // the same rotation up to float rounding.
      for (int c = 0; c < 4; ++c) qf[c] = static_cast<float>(q[c] /= std::sqrt(n));
    };
    for (int j = 0; j < kBodyJointCount; ++j) randomUnit(body[j], bodyF[j]);
    for (int k = 0; k < kHandJointCount; ++k) randomUnit(hand[k], handF[k]);
    float bodyD[kBodyJointCount][3], bodyS[kBodyJointCount][3], handD[kHandJointCount][3], handS[kHandJointCount][3];
    bodyLocalEulerD(body, bodyD);
    bodyLocalEuler(bodyF, bodyS);
    handLocalEulerD(hand, handD);
    handLocalEuler(handF, handS);
    // The parent tables are taken as auto because the body and hand tables differ in length.
    auto check = [&](const double (*q)[4], const float (*anglesD)[3], const float (*anglesS)[3], const auto& parents, int n,
                     const char* what) {
      for (int j = 0; j < n; ++j) {
        double own[4], parent[4];
        inFileAxes(q[j], own);
        Mat expected = rotationOf(own);
        // The expected local rotation is R(parent) transposed times R(own), both in file axes; the
        // root keeps its own rotation.
        if (j > 0) {
          inFileAxes(q[parents[j]], parent);
          expected = multiply(transpose(rotationOf(parent)), expected);
        }
        const std::string label = std::string(what) + " joint " + std::to_string(j);
        // The double path must agree within 1e-5, the float path within 2e-3.
        expectSame(fromAngles(anglesD[j]), expected, 1e-5, label + " (double)");
        expectSame(fromAngles(anglesS[j]), expected, 2e-3, label + " (float)");
      }
    };
    check(body, bodyD, bodyS, kBodyJointParents, kBodyJointCount, "body");
    check(hand, handD, handS, kHandJointParents, kHandJointCount, "hand");
  }
}

// The angle moves by whole turns to lie within half a turn of the previous key: 170 then -175
// gives 185, 720 then 5 gives 725, and at exactly 180 from 0 the value goes to the other side, 180
// to -180 and -180 to 180.
TEST(FbxSkeletonLayout, UnwrappingKeepsAnglesWithinHalfATurnOfThePreviousKey) {
  const struct {
    float previous, angle, unwrapped;
  } cases[] = {
      {170, -175, 185}, {0, 180, -180}, {0, -180, 180}, {350, -5, 355}, {720, 5, 725},
      {10, 20, 20},     {-170, 175, -185}, {0, 179.5f, 179.5f}, {185, -175, 185},
  };
  for (const auto& c : cases) {
    // The same value in all three components checks that each one is unwrapped.
    float angles[1][3] = {{c.angle, c.angle, c.angle}};
    const float previous[1][3] = {{c.previous, c.previous, c.previous}};
    unwrapAnglesToPrevious(angles, previous, 1);
    for (int a = 0; a < 3; ++a) EXPECT_FLOAT_EQ(angles[0][a], c.unwrapped) << c.previous << " -> " << c.angle;
  }
}

}  // namespace
}  // namespace kinolyt
