// The conversion of SDK frames into scene frames. The main check is mathematical: for random world
// rotations, each joint's output angles, put together in the scene's rotation order XYZ
// (Rz Ry Rx for column vectors), give the joint's rotation relative to its parent carried into the
// scene's axes, M L M^T, with M the change of axes from the SDK's Z-up frame to the scene.
#include "plugin/frame_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "sdk/motion/joint_set.h"
#include "tests/plugin/rotation_math.h"

namespace kinolyt::plugin {
namespace {

using test::Mat3;

// SDK axes to scene axes: Y up takes (x, y, z) to (-x, z, y); Z up to (-x, -y, z).
const Mat3 kToYUp = {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
const Mat3 kToZUp = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};

Mat3 matrixOf(const float q[4]) { return test::quaternionMatrix(q[0], q[1], q[2], q[3]); }

Mat3 local(const float parent[4], const float child[4]) {
  return test::multiply(test::transpose(matrixOf(parent)), matrixOf(child));
}

Mat3 fromEuler(const double radians[3]) {
  const double toDegrees = 180.0 / test::kPi;
  return test::multiply(test::rotationZ(radians[2] * toDegrees),
                        test::multiply(test::rotationY(radians[1] * toDegrees), test::rotationX(radians[0] * toDegrees)));
}

MocapData identityFrame() {
  MocapData mocap;
  std::memset(&mocap, 0, sizeof(mocap));
  mocap.isUpdate = 1;
  for (auto& q : mocap.bodyQuat) q[0] = 1.0f;
  for (auto& q : mocap.rightQuat) q[0] = 1.0f;
  for (auto& q : mocap.leftQuat) q[0] = 1.0f;
  return mocap;
}

void setRandom(float q[4], std::mt19937& random) {
  const auto unit = test::randomUnitQuaternion(random);
  for (int k = 0; k < 4; ++k) q[k] = static_cast<float>(unit[k]);
}

SkeletonFrame initialFrame() {
  SkeletonFrame frame;
  frame.Init();
  return frame;
}

TEST(FrameConversionTest, OutputAnglesRebuildTheLocalRotationsInSceneAxes) {
  std::mt19937 random(2024);
  for (char upAxis : {'y', 'z'}) {
    SCOPED_TRACE(upAxis);
    const Mat3& toScene = upAxis == 'y' ? kToYUp : kToZUp;
    ConversionSettings settings;
    settings.upAxis = upAxis;
    settings.eulerOrder = EulerOrderForUpAxis(upAxis);
    SkeletonFrame frame = initialFrame();
    for (int trial = 0; trial < 40; ++trial) {
      MocapData mocap = identityFrame();
      for (auto& q : mocap.bodyQuat) setRandom(q, random);
      for (auto& q : mocap.rightQuat) setRandom(q, random);
      for (auto& q : mocap.leftQuat) setRandom(q, random);
      ConvertFrame(mocap, settings, frame);

      auto expectJoint = [&](const Mat3& sdkLocal, const double euler[3], const char* group, int joint) {
        const Mat3 expected = test::multiply(toScene, test::multiply(sdkLocal, test::transpose(toScene)));
        EXPECT_LT(test::maxDifference(fromEuler(euler), expected), 2e-5) << group << " joint " << joint;
      };
      const auto& bodyParents = kinolyt::kBodyJointParents;
      const auto& handParents = kinolyt::kHandJointParents;
      expectJoint(matrixOf(mocap.bodyQuat[0]), frame.bodyEuler[0], "body", 0);
      for (int j = 1; j < 23; ++j) {
        expectJoint(local(mocap.bodyQuat[bodyParents[j]], mocap.bodyQuat[j]), frame.bodyEuler[j], "body", j);
      }
      expectJoint(local(mocap.bodyQuat[kinolyt::BodyJoint::RightLowerArm], mocap.bodyQuat[kinolyt::BodyJoint::RightHand]),
                  frame.rightHandEuler[0], "right hand", 0);
      expectJoint(local(mocap.bodyQuat[kinolyt::BodyJoint::LeftLowerArm], mocap.bodyQuat[kinolyt::BodyJoint::LeftHand]),
                  frame.leftHandEuler[0], "left hand", 0);
      for (int j = 1; j < 20; ++j) {
        expectJoint(local(mocap.rightQuat[handParents[j]], mocap.rightQuat[j]), frame.rightHandEuler[j], "right hand", j);
        expectJoint(local(mocap.leftQuat[handParents[j]], mocap.leftQuat[j]), frame.leftHandEuler[j], "left hand", j);
      }
      // Each stored previous angle is the output angle in degrees.
      EXPECT_NEAR(frame.previousBodyEuler[5][1] * test::kPi / 180.0, frame.bodyEuler[5][1], 1e-12);
      EXPECT_NEAR(frame.previousLeftHandEuler[19][2] * test::kPi / 180.0, frame.leftHandEuler[19][2], 1e-12);
    }
  }
}

TEST(FrameConversionTest, RootIsTheHipsPositionInSceneAxesAndCentimetres) {
  struct Case {
    char upAxis;
    double expected[3];
  };
  for (const Case& c : {Case{'y', {-100, 300, 200}}, Case{'z', {-100, -200, 300}}}) {
    MocapData mocap = identityFrame();
    mocap.bodyPosition[0][0] = 1;
    mocap.bodyPosition[0][1] = 2;
    mocap.bodyPosition[0][2] = 3;
    mocap.bodyPosition[1][0] = 9;  // only the hips count
    ConversionSettings settings;
    settings.upAxis = c.upAxis;
    settings.eulerOrder = EulerOrderForUpAxis(c.upAxis);
    SkeletonFrame frame = initialFrame();
    ConvertFrame(mocap, settings, frame);
    for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(frame.root[k], c.expected[k]) << c.upAxis << k;
  }
}

TEST(FrameConversionTest, IdentityRotationsGiveZeroAngles) {
  for (char upAxis : {'y', 'z'}) {
    MocapData mocap = identityFrame();
    ConversionSettings settings;
    settings.upAxis = upAxis;
    settings.eulerOrder = EulerOrderForUpAxis(upAxis);
    SkeletonFrame frame = initialFrame();
    ConvertFrame(mocap, settings, frame);
    for (int j = 0; j < 23; ++j) {
      for (int k = 0; k < 3; ++k) EXPECT_EQ(frame.bodyEuler[j][k], 0.0);
    }
    for (int j = 0; j < 20; ++j) {
      for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(frame.rightHandEuler[j][k], 0.0);
        EXPECT_EQ(frame.leftHandEuler[j][k], 0.0);
      }
    }
  }
}

// A hips turn about one scene axis, made in the SDK's axes: in a Y-up scene a turn by t about the
// SDK's x axis is rotateX = -t; in a Z-up scene a turn about the SDK's z axis is rotateZ = t. Both
// are outer angles of the order XYZ, so the whole circle reaches them without a flip.
TEST(FrameConversionTest, AnglesUnwrapFromFrameToFrameAndRestartAfterAReset) {
  const double toRadians = test::kPi / 180.0;
  for (char upAxis : {'y', 'z'}) {
    SCOPED_TRACE(upAxis);
    const int sceneAxis = upAxis == 'y' ? 0 : 2;
    auto hipsTurn = [&](double sceneDegrees) {
      MocapData mocap = identityFrame();
      const double sdkDegrees = upAxis == 'y' ? -sceneDegrees : sceneDegrees;
      const double half = sdkDegrees * test::kPi / 360.0;
      mocap.bodyQuat[0][0] = static_cast<float>(std::cos(half));
      mocap.bodyQuat[0][upAxis == 'y' ? 1 : 3] = static_cast<float>(std::sin(half));
      return mocap;
    };
    ConversionSettings settings;
    settings.upAxis = upAxis;
    settings.eulerOrder = EulerOrderForUpAxis(upAxis);
    SkeletonFrame frame = initialFrame();

    const double turns[] = {170, 179, -179, -100, -10, 80, 170, -170};
    const double unwrapped[] = {170, 179, 181, 260, 350, 440, 530, 550};
    for (std::size_t i = 0; i < std::size(turns); ++i) {
      MocapData mocap = hipsTurn(turns[i]);
      ConvertFrame(mocap, settings, frame);
      EXPECT_NEAR(frame.bodyEuler[0][sceneAxis], unwrapped[i] * toRadians, 1e-5) << turns[i];
      EXPECT_NEAR(frame.previousBodyEuler[0][sceneAxis], unwrapped[i], 1e-4);
    }

    frame.ResetPreviousAngles();
    MocapData mocap = hipsTurn(-170);
    ConvertFrame(mocap, settings, frame);
    EXPECT_NEAR(frame.bodyEuler[0][sceneAxis], -170 * toRadians, 1e-5);
  }
}

TEST(FrameConversionTest, FaceWeightsAreScaledInTheRecordAndStored) {
  MocapData mocap = identityFrame();
  for (int k = 0; k < 52; ++k) mocap.faceWeights[k] = static_cast<float>(k);
  mocap.faceWeights[24] = 50.0f;
  SkeletonFrame frame = initialFrame();
  ConvertFrame(mocap, ConversionSettings{}, frame);
  EXPECT_DOUBLE_EQ(frame.blend[24], 0.5);
  EXPECT_EQ(mocap.faceWeights[24], 0.5f);
  for (int k = 0; k < 52; ++k) EXPECT_EQ(frame.blend[k], static_cast<double>(mocap.faceWeights[k]));
  EXPECT_DOUBLE_EQ(frame.metaHuman[21][1], 0.5);  // CTRL_C_jaw follows JawOpen
  EXPECT_DOUBLE_EQ(frame.panel[18][1], 0.5);      // JawOpen_ctrl
}

TEST(FrameConversionTest, AnUnknownEulerOrderGivesZeroAnglesBeforeUnwrapping) {
  std::mt19937 random(3);
  MocapData mocap = identityFrame();
  for (auto& q : mocap.bodyQuat) setRandom(q, random);
  ConversionSettings settings;
  settings.eulerOrder = 9;
  SkeletonFrame frame = initialFrame();
  frame.previousBodyEuler[3][0] = 350.0;  // unwraps to the nearest whole turn: 360
  ConvertFrame(mocap, settings, frame);
  EXPECT_DOUBLE_EQ(frame.bodyEuler[3][0], 2 * test::kPi);
  EXPECT_EQ(frame.bodyEuler[4][1], 0.0);
}

}  // namespace
}  // namespace kinolyt::plugin
