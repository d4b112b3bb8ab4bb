// What the position-adjust exports do to frames, in the Y-up and Z-up conventions: the caller's
// floor axes, its vertical axis and its rotations, checked against plain rotation matrices and
// hand-worked walks.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "tests/api/pa_exports_frames.h"

namespace kinolyt::test {
namespace {

using Mat3 = std::array<std::array<double, 3>, 3>;

// The right-handed rotation by `degrees` about the caller's axis `axis`.
Mat3 elementaryRotation(int axis, double degrees) {
  // Turns the angle into radians; `axis` is an index into the caller's own axes, so the same
  // matrix serves every convention.
  const double r = degrees * M_PI / 180.0;
  const double c = std::cos(r), s = std::sin(r);
  // Taking the two other axes in cyclic order keeps each rotation right-handed. For axis 2, i = 0
  // and j = 1, the usual turn about z. For axis 1, i = 2 and j = 0, which puts +sin at [0][2] and
  // -sin at [2][0], the usual turn about y.
  const int i = (axis + 1) % 3, j = (axis + 2) % 3;
  // Zero-initialised, so the row and column of `axis` stay 0 apart from the 1 on the diagonal.
  Mat3 m{};
  m[axis][axis] = 1.0;
  m[i][i] = c;
  m[i][j] = -s;
  m[j][i] = s;
  m[j][j] = c;
  return m;
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
  // The += below accumulates into these zeros.
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) m[i][j] += a[i][k] * b[k][j];
  return m;
}

// For a rotation matrix the transpose is its inverse; turnOfOffset relies on this.
Mat3 transpose(const Mat3& a) {
  Mat3 m{};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = a[j][i];
  return m;
}

// Matrix times a float vector, summed in double so the reference adds less rounding than the code
// under test.
std::array<double, 3> rotate(const Mat3& m, const float v[3]) {
  std::array<double, 3> out{};
  for (int i = 0; i < 3; ++i)
    for (int k = 0; k < 3; ++k) out[i] += m[i][k] * v[k];
  return out;
}

// The rotation matrix of a unit quaternion w, x, y, z.
Mat3 quatMatrix(const float q[4]) {
  // Assumes a unit quaternion; jointQuat normalises its output, and the adjusted quaternions are
  // compared through this same matrix.
  const double w = q[0], x = q[1], y = q[2], z = q[3];
  return Mat3{{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
               {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
               {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// How an Euler offset e turns the performance, seen in the caller's own axes: the angles compose
// about the vertical axis, then the second floor axis, then the first, and the performance turns
// by the inverse of that rotation.
Mat3 turnOfOffset(const Convention& c, const float e[3]) {
  // The composition is up, then floorB, then floorA, with each angle taken from e at that axis's
  // index. Example, internal convention {0, 0, 90}: offset is Rz(90), the turn is Rz(-90), and
  // travel (1, 0, 0) becomes (0, -1, 0), as the first test case says.
  const Mat3 offset = multiply(multiply(elementaryRotation(c.up, e[c.up]),
                                        elementaryRotation(c.floorB, e[c.floorB])),
                               elementaryRotation(c.floorA, e[c.floorA]));
  return transpose(offset);
}

void expectNear3(const float* actual, const std::array<double, 3>& expected, double tolerance) {
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << "component " << i;
}

// Registries are destroyed before and after each test, so no object or setting at kIndex outlives
// a test.
class PAMotion : public ::testing::Test {
 protected:
  static constexpr int kIndex = 5;
  void SetUp() override { destroyRegistries(); }
  void TearDown() override { destroyRegistries(); }
  void add(const Convention& c) {
    // Removing first means each case in a loop gets an object added afresh, not one still holding
    // the previous case's settings.
    PARemove(kIndex);
    PAAdd(kIndex, c.coordinateType);
  }
  // Walks the performer through Hips floor positions (a, b) at the given heights and returns
  // the adjusted Hips of each frame.
  std::vector<std::array<float, 3>> walk(const Convention& c,
                                         const std::vector<std::array<float, 3>>& abh) {
    std::vector<std::array<float, 3>> out;
    for (const auto& p : abh) {
      const CallerFrame f = adjusted(kIndex, performerAt(c, p[0], p[1], p[2]));
      // The triple comes out in convention order (floor a, floor b, height), not the caller's x,
      // y, z, so one list of expected values serves both Y up and Z up.
      out.push_back({f.floorA(c), f.floorB(c), f.height(c)});
    }
    return out;
  }
};

TEST_F(PAMotion, WithoutSettingsTheOutputEqualsTheInput) {
  // Type 9 is none of the shown conventions' types 0 to 2; with no setting made, every type must
  // return the frame bit for bit.
  for (int type : {0, 1, 2, 9}) {
    SCOPED_TRACE("type " + std::to_string(type));
    PARemove(kIndex);
    PAAdd(kIndex, type);
    for (float step : {0.0f, 0.37f, -1.5f}) {
      // Frames are built in Y-up axes for every type; with no settings the axes should not matter.
      const CallerFrame in = performerAt(kYUp, 1.0f + step, -2.0f * step, 0.9f + step);
      const CallerFrame out = adjusted(kIndex, in);
      for (int j = 0; j < 63; ++j) {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(jointPosition(out, j)[i], jointPosition(in, j)[i]);
        for (int i = 0; i < 4; ++i)
          EXPECT_EQ(jointQuaternion(out, j)[i], jointQuaternion(in, j)[i]);
      }
    }
  }
}

TEST_F(PAMotion, RotationOffsetTurnsEveryJointAndTheTravelAboutTheHips) {
  struct Case {
    Convention convention;
    float euler[3];  // caller's axes, degrees
  };
  const Case cases[] = {
      {kInternal, {0.0f, 0.0f, 90.0f}},    // walking along +x becomes walking along -y
      {kYUp, {0.0f, 90.0f, 0.0f}},         // a quarter turn about the vertical
      {kZUp, {0.0f, 0.0f, 90.0f}},
      {kYUp, {30.0f, -60.0f, 45.0f}},
      {kZUp, {30.0f, -60.0f, 45.0f}},
      {kInternal, {-20.0f, 75.0f, 160.0f}},
      {kZUp, {90.0f, 0.0f, 0.0f}},         // a tilt about the floor axis
  };
  for (const Case& k : cases) {
    const Convention& c = k.convention;
    SCOPED_TRACE(std::string(c.name) + " offset " + std::to_string(k.euler[0]) + ", " +
                 std::to_string(k.euler[1]) + ", " + std::to_string(k.euler[2]));
    add(c);
    PASetRotationOffset(kIndex, k.euler);
    const Mat3 turn = turnOfOffset(c, k.euler);

    const CallerFrame in0 = performerAt(c, 1.0f, 0.5f, 0.9f);
    const CallerFrame in1 = performerAt(c, 1.25f, 0.75f, 0.95f);
    const CallerFrame out0 = adjusted(kIndex, in0);
    const CallerFrame out1 = adjusted(kIndex, in1);

    // The first frame stands where it stood; the next moves by the turned travel.
    float travel[3];
    // Travel is taken in the caller's x, y, z straight from bodyPos, since `turn` is also in those
    // axes.
    for (int i = 0; i < 3; ++i) travel[i] = in1.bodyPos[0][i] - in0.bodyPos[0][i];
    const auto turnedTravel = rotate(turn, travel);
    for (int i = 0; i < 3; ++i) {
      // The turn pivots on the first frame's Hips. Internal {0, 0, 90}: travel (0.25, 0.25, 0.05)
      // turns to (0.25, -0.25, 0.05), so out1's Hips are (1.25, 0.25, 0.95).
      EXPECT_NEAR(out0.bodyPos[0][i], in0.bodyPos[0][i], 1e-6);
      EXPECT_NEAR(out1.bodyPos[0][i], in0.bodyPos[0][i] + turnedTravel[i], 1e-5);
    }
    for (const CallerFrame* out : {&out0, &out1}) {
      // Joint 0 is skipped because its offset is zero. Every other joint keeps its offset from the
      // adjusted Hips, turned with the performance.
      for (int j = 1; j < 63; ++j) {
        SCOPED_TRACE("joint " + std::to_string(j));
        float offset[3];
        jointOffset(j, offset);
        auto expected = rotate(turn, offset);
        for (int i = 0; i < 3; ++i) expected[i] += out->bodyPos[0][i];
        expectNear3(jointPosition(*out, j), expected, 1e-5);
      }
      for (int j = 0; j < 63; ++j) {
        SCOPED_TRACE("rotation of joint " + std::to_string(j));
        float q[4];
        jointQuat(j, q);
        // The turn multiplies on the left, so each joint's orientation is turned in the caller's
        // world axes, not in the joint's own axes.
        const Mat3 expected = multiply(turn, quatMatrix(q));
        const Mat3 actual = quatMatrix(jointQuaternion(*out, j));
        for (int r = 0; r < 3; ++r)
          for (int col = 0; col < 3; ++col) EXPECT_NEAR(actual[r][col], expected[r][col], 1e-5);
      }
    }
  }
}

TEST_F(PAMotion, ChangingTheRotationOffsetTurnsThePathWithoutAJump) {
  for (const Convention& c : kCallerConventions) {
    SCOPED_TRACE(c.name);
    add(c);
    float previous[3] = {0, 0, 0};
    // Returns how far the adjusted Hips moved since the previous call. `previous` starts at the
    // origin, so only the moves after the first call mean anything.
    auto step = [&](float a) {
      const CallerFrame out = adjusted(kIndex, performerAt(c, a, 0.5f, 0.9f));
      float moved[3];
      for (int i = 0; i < 3; ++i) {
        moved[i] = out.bodyPos[0][i] - previous[i];
        previous[i] = out.bodyPos[0][i];
      }
      return std::array<float, 3>{moved[0], moved[1], moved[2]};
    };
    step(0.0f);
    step(0.25f);

    float quarterTurn[3] = {0, 0, 0};
    // A quarter turn about the vertical. In Z up the turn is Rz(-90), so a step of 0.25 along x
    // comes out as 0.25 along -y.
    quarterTurn[c.up] = 90.0f;
    PASetRotationOffset(kIndex, quarterTurn);
    float travel[3] = {0, 0, 0};
    travel[c.floorA] = 0.25f;
    const auto expected = rotate(turnOfOffset(c, quarterTurn), travel);
    for (float a : {0.5f, 0.75f, 1.0f}) {
      // The frame right after the change moves by one turned step from the last unturned output;
      // it is not carried to where the new rotation would put its absolute position.
      const auto moved = step(a);  // one frame's travel, turned, never a jump
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(moved[i], expected[i], 1e-6) << "a = " << a;
    }
    const float none[3] = {0, 0, 0};
    PASetRotationOffset(kIndex, none);
    const auto straight = step(1.25f);
    EXPECT_NEAR(straight[c.floorA], 0.25f, 1e-6);
    EXPECT_NEAR(straight[c.floorB], 0.0f, 1e-6);
    EXPECT_NEAR(straight[c.up], 0.0f, 1e-6);
  }
}

struct Walk {
  const char* name;
  // NAN cannot come from a real radius; the test reads it as "switch the limit on and leave the
  // default radius".
  float radius;  // NAN: the limit switched on without a radius
  std::vector<std::array<float, 3>> in;        // floor a, floor b, height
  std::vector<std::array<float, 3>> expected;  // adjusted Hips
};

TEST_F(PAMotion, CircleLimitHoldsThePerformerBackAtTheEdge) {
  // Floor values are multiples of 0.25, which floats hold exactly, so EXPECT_EQ is used. In the
  // first walk the Hips stop at 1 and the height of 2 still passes through. Walking back from 1.5
  // to 1.25 moves the held Hips from 1 to 0.75: the overshoot is not handed back.
  const Walk walks[] = {
      {"out along the first floor axis and back",
       1.0f,
       {{0, 0, 1}, {.25f, 0, 1.1f}, {.5f, 0, 1}, {.75f, 0, 1}, {1, 0, 1}, {1.25f, 0, 2},
        {1.5f, 0, 1}, {1.25f, 0, 1}, {1, 0, 1}},
       {{0, 0, 1}, {.25f, 0, 1.1f}, {.5f, 0, 1}, {.75f, 0, 1}, {1, 0, 1}, {1, 0, 2},
        {1, 0, 1}, {.75f, 0, 1}, {.5f, 0, 1}}},
      {"along the second floor axis, limit without a radius is 1 m",
       NAN,
       {{0, -.5f, 1}, {0, -1, 1}, {0, -1.5f, 1}, {0, -1.25f, 1}},
       {{0, -.5f, 1}, {0, -1, 1}, {0, -1, 1}, {0, -.75f, 1}}},
      {"sideways along the edge is held too",
       0.5f,
       {{0, .5f, 1}, {.25f, .5f, 1}, {.5f, .5f, 1}, {.5f, .25f, 1}},
       {{0, .5f, 1}, {0, .5f, 1}, {0, .5f, 1}, {0, .25f, 1}}},
      {"a performer who starts outside may walk in but not farther out",
       1.0f,
       {{3, 0, 1}, {3.25f, 0, 1}, {3, 0, 1}, {2.75f, 0, 1}, {3, 0, 1}, {2, 0, 1}, {1, 0, 1},
        {1.5f, 0, 1}},
       {{3, 0, 1}, {3, 0, 1}, {2.75f, 0, 1}, {2.5f, 0, 1}, {2.5f, 0, 1}, {1.5f, 0, 1},
        {.5f, 0, 1}, {1, 0, 1}}},
  };
  for (const Convention& c : kCallerConventions) {
    for (const Walk& w : walks) {
      SCOPED_TRACE(std::string(c.name) + ": " + w.name);
      add(c);
      // A NAN radius only switches the limit on; any other radius is set directly.
      if (std::isnan(w.radius))
        PALimitMotionInCircle(kIndex, true);
      else
        PASetMotionCircleRadius(kIndex, w.radius);
      const auto out = walk(c, w.in);
      for (size_t k = 0; k < out.size(); ++k) {
        EXPECT_EQ(out[k][0], w.expected[k][0]) << "frame " << k;
        EXPECT_EQ(out[k][1], w.expected[k][1]) << "frame " << k;
        EXPECT_EQ(out[k][2], w.expected[k][2]) << "frame " << k;
      }
    }
  }
}

TEST_F(PAMotion, XYLockHoldsTheFloorPositionWhileTheHeightFollows) {
  for (const Convention& c : kCallerConventions) {
    SCOPED_TRACE(c.name);
    add(c);
    // The walk before the lock leaves the Hips at (0.75, 0.5); the lock holds that floor position.
    auto out = walk(c, {{0.5f, 0.25f, 1}, {0.75f, 0.5f, 1.1f}});
    PALockPositionXY(kIndex, true);
    out = walk(c, {{1.0f, 1.0f, 0.5f}, {-2.0f, 3.0f, 1.5f}});
    EXPECT_EQ(out[0], (std::array<float, 3>{0.75f, 0.5f, 0.5f}));
    EXPECT_EQ(out[1], (std::array<float, 3>{0.75f, 0.5f, 1.5f}));
    PALockPositionXY(kIndex, false);
    // The input moves (0.25, 0.5) from the last locked frame's (-2, 3), so the output moves the
    // same from the held (0.75, 0.5), to (1, 1).
    out = walk(c, {{-1.75f, 3.5f, 1}});  // moves on from the held position
    EXPECT_EQ(out[0], (std::array<float, 3>{1.0f, 1.0f, 1}));
  }
}

TEST_F(PAMotion, ZeroOriginAndOffsetRequests) {
  for (const Convention& c : kCallerConventions) {
    SCOPED_TRACE(c.name);
    add(c);
    walk(c, {{1.5f, 0.75f, 1}});
    PASetPositionToZero(kIndex);
    // After the zero request the first frame lands on the floor origin and the next moves by the
    // input's step: (2.0, 1.5) - (1.75, 1.0) gives (0.25, 0.5).
    auto out = walk(c, {{1.75f, 1.0f, 1.2f}, {2.0f, 1.5f, 1.1f}});
    EXPECT_EQ(out[0], (std::array<float, 3>{0, 0, 1.2f}));
    EXPECT_EQ(out[1], (std::array<float, 3>{0.25f, 0.5f, 1.1f}));  // moves on from zero

    PASetCurrentPositionAsOrigin(kIndex);  // (0.25, 0.5)
    out = walk(c, {{3.0f, 3.0f, 1}});
    // The input moves (1, 1.5) from (2, 1.5), giving (1.25, 2.0).
    EXPECT_EQ(out[0], (std::array<float, 3>{1.25f, 2.0f, 1}));
    PASetPositionToOrigin(kIndex);
    out = walk(c, {{4.0f, 2.0f, 1}, {4.5f, 2.5f, 1}});
    EXPECT_EQ(out[0], (std::array<float, 3>{0.25f, 0.5f, 1}));
    EXPECT_EQ(out[1], (std::array<float, 3>{0.75f, 1.0f, 1}));

    // An offset lifts every frame and shifts it on the floor; the origin keeps the lift it had.
    float offset[3] = {0, 0, 0};
    offset[c.floorA] = 0.5f;
    offset[c.up] = 0.125f;
    PASetPositionOffset(kIndex, offset);
    out = walk(c, {{4.5f, 2.5f, 1}, {4.75f, 2.5f, 1}});
    // The same input as the last frame, shifted 0.5 along floor a and lifted 0.125.
    EXPECT_EQ(out[0], (std::array<float, 3>{1.25f, 1.0f, 1.125f}));
    EXPECT_EQ(out[1], (std::array<float, 3>{1.5f, 1.0f, 1.125f}));
    PASetCurrentPositionAsOrigin(kIndex);  // (1.5, 1.0), lift 0.125
    PASetPositionToZero(kIndex);
    out = walk(c, {{4.75f, 2.5f, 1}});
    EXPECT_EQ(out[0], (std::array<float, 3>{0, 0, 1}));  // zero drops the whole offset
    float read[3];
    PAGetPositionOffset(kIndex, read);
    EXPECT_EQ(read[0], 0.0f);
    EXPECT_EQ(read[1], 0.0f);
    EXPECT_EQ(read[2], 0.0f);
    PASetPositionToOrigin(kIndex);
    out = walk(c, {{5.0f, 2.0f, 1}});
    EXPECT_EQ(out[0], (std::array<float, 3>{1.5f, 1.0f, 1.125f}));
    PAGetPositionOffset(kIndex, read);
    // Going back to the origin brings back the lift stored with it (0.125) but none of the floor
    // offset, which now lives in the origin's position.
    EXPECT_EQ(read[c.floorA], 0.0f);
    EXPECT_EQ(read[c.floorB], 0.0f);
    EXPECT_EQ(read[c.up], 0.125f);
  }
}

TEST_F(PAMotion, PositionOffsetRecentresTheCircle) {
  for (const Convention& c : kCallerConventions) {
    SCOPED_TRACE(c.name);
    add(c);
    PASetMotionCircleRadius(kIndex, 0.5f);
    walk(c, {{0.25f, 0, 1}});
    float offset[3] = {0, 0, 0};
    offset[c.up] = 0.1f;
    PASetPositionOffset(kIndex, offset);
    // The circle now stands at (3, 0): far outside the old one, yet the performer walks freely
    // until it is 0.5 m from there.
    const auto out = walk(c, {{3, 0, 1}, {3.25f, 0, 1}, {3.5f, 0, 1}, {3.75f, 0, 1}});
    // The expected values show free travel from 3 to 3.5, and 3.75 held at 3.5, 0.5 m from 3.
    // Every frame keeps the 0.1 lift.
    EXPECT_EQ(out[0], (std::array<float, 3>{3, 0, 1.1f}));
    EXPECT_EQ(out[1], (std::array<float, 3>{3.25f, 0, 1.1f}));
    EXPECT_EQ(out[2], (std::array<float, 3>{3.5f, 0, 1.1f}));
    EXPECT_EQ(out[3], (std::array<float, 3>{3.5f, 0, 1.1f}));
  }
}

TEST_F(PAMotion, SetPositionSetsTheChosenFloorAxes) {
  // `p` is in the caller's x, y, z and is read through the convention's axis indices.
  const float p[3] = {2.0f, 5.0f, 7.0f};  // the caller's axes
  for (const Convention& c : kCallerConventions) {
    struct Case {
      const char* name;
      int axis;
      float a, b;  // the Hips on the floor after the request
    };
    // On the request frame the Hips move only on the chosen axes. Axes not chosen keep the
    // previous output (0.75, 0.5) and do not follow that frame's input of (1.0, 0.0). Axis 7, like
    // -1, sets both floor axes.
    const Case cases[] = {
        {"first floor axis", c.floorA, p[c.floorA], 0.5f},
        {"second floor axis", c.floorB, 0.75f, p[c.floorB]},
        {"vertical axis: nothing moves", c.up, 0.75f, 0.5f},
        {"all axes (-1)", -1, p[c.floorA], p[c.floorB]},
        {"all axes (7)", 7, p[c.floorA], p[c.floorB]},
    };
    for (const Case& k : cases) {
      SCOPED_TRACE(std::string(c.name) + ": " + k.name);
      add(c);
      walk(c, {{0.25f, 0.25f, 1}, {0.75f, 0.5f, 1}});
      PASetPosition(kIndex, p, k.axis);
      const auto out = walk(c, {{1.0f, 0.0f, 1.5f}, {1.25f, 0.25f, 1.25f}});
      EXPECT_EQ(out[0], (std::array<float, 3>{k.a, k.b, 1.5f}));  // heights are never set
      // The frame after the request moves by the input's step (0.25, 0.25) from the set position.
      EXPECT_EQ(out[1], (std::array<float, 3>{k.a + 0.25f, k.b + 0.25f, 1.25f}));
    }
  }
}

TEST_F(PAMotion, OneRequestPerFrameZeroBeforeOriginBeforeSetPosition) {
  for (const Convention& c : kCallerConventions) {
    SCOPED_TRACE(c.name);
    add(c);
    walk(c, {{1.5f, 1.5f, 1}});
    PASetCurrentPositionAsOrigin(kIndex);  // (1.5, 1.5)
    float p[3] = {0, 0, 0};
    p[c.floorA] = -2.0f;
    p[c.floorB] = -3.0f;
    // The requests are made in the order set position, origin, zero. The frames below take them
    // zero first, then origin, then set position, one per frame.
    PASetPosition(kIndex, p, -1);
    PASetPositionToOrigin(kIndex);
    PASetPositionToZero(kIndex);
    const auto out = walk(c, {{4, 4, 1}, {4, 4, 1}, {4, 4, 1}, {4.25f, 4, 1}});
    EXPECT_EQ(out[0], (std::array<float, 3>{0, 0, 1}));         // zero
    EXPECT_EQ(out[1], (std::array<float, 3>{1.5f, 1.5f, 1}));   // then the origin
    EXPECT_EQ(out[2], (std::array<float, 3>{-2.0f, -3.0f, 1})); // then the set position
    // The queue is empty now, so the Hips just follow the input's 0.25 step along floor a.
    EXPECT_EQ(out[3], (std::array<float, 3>{-1.75f, -3.0f, 1}));  // and nothing more
  }
}

}  // namespace
}  // namespace kinolyt::test
