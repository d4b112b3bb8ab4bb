// What the solver writes: copied fields, solved positions of body and hands, and derivatives
// checked against known motion (a constant-rate spin, a uniform translation).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/motion/motion_calculator_test_support.h"
#include "tests/motion/skeleton_test_support.h"
#include "tools/performer/walk_cycle.h"

namespace kinolyt {
namespace {

using performer::Pose;

const performer::Tpose kT = performer::makeTpose(1.8, -0.6, 0.9);
const Pose kRest = performer::restPose(kT);

// Compares every element exactly against 0.0, so a negative zero still counts as zero but any
// rounding residue does not; it takes any array of rows, such as [n][3] or [n][4].
template <class Frame>
bool allZero(const Frame& f) {
  for (const auto& row : f) {
    for (double v : row) {
      if (v != 0.0) return false;
    }
  }
  return true;
}

// Accepts both CalculatedFrame and CalculatedFramePlus because it only reads the nine derivative
// arrays by name: angular velocity, acceleration and velocity for body, right hand and left hand.
template <class Out>
bool derivativesZero(const Out& out) {
  return allZero(out.bodyAngularVelocity) && allZero(out.bodyAcceleration) &&
         allZero(out.bodyVelocity) && allZero(out.rightAngularVelocity) &&
         allZero(out.rightAcceleration) && allZero(out.rightVelocity) &&
         allZero(out.leftAngularVelocity) && allZero(out.leftAcceleration) &&
         allZero(out.leftVelocity);
}

TEST(MotionCalculatorOutput, IdentityRotationsReproduceTheTposeOnEveryPath) {
  // Paths 0 and 1 feed a MotionFrame through calculate and calculateOriginal; paths 2 and 3 feed a
  // ModelFrame through calculatePlus and calculatePlusOriginal. Each path gets a fresh calculator.
  for (int path = 0; path < 4; ++path) {
    auto c = test::makeCalculator(kT);
    CalculatedFramePlus out;  // the joint fields sit where CalculatedFrame has them
    clearCalculatedFramePlus(out);
    if (path < 2) {
      CalculatedFrame single;
      clearCalculatedFrame(single);
      const MotionFrame in = performer::makeMotionFrame(kRest);
      path == 0 ? c->calculate(in, single) : c->calculateOriginal(in, single);
      // The single-frame paths write a CalculatedFrame, so only their three position arrays are
      // copied across to share the checks below.
      std::memcpy(out.bodyPosition, single.bodyPosition, sizeof out.bodyPosition);
      std::memcpy(out.rightPosition, single.rightPosition, sizeof out.rightPosition);
      std::memcpy(out.leftPosition, single.leftPosition, sizeof out.leftPosition);
    } else {
      const ModelFrame in = performer::makeModelFrame(kT, kRest);
      path == 2 ? c->calculatePlus(in, out) : c->calculatePlusOriginal(in, out);
    }
    // A tolerance of 1e-15 means the rest pose must give the T-pose positions to within rounding,
    // not merely approximately.
    EXPECT_LT(test::largestDifference(out.bodyPosition, kT.body), 1e-15) << "path " << path;
    EXPECT_LT(test::largestDifference(out.rightPosition, kT.right), 1e-15) << "path " << path;
    EXPECT_LT(test::largestDifference(out.leftPosition, kT.left), 1e-15) << "path " << path;
  }
}

TEST(MotionCalculatorOutput, TheFirstFrameHasZeroDerivativesAndTheSecondDoesNot) {
  const performer::WalkCycle walk(kT);
  const auto frames = performer::walkFrames(walk, 10, 2);
  const auto models = performer::walkModelFrames(walk, 10, 2);
  // Each path needs its own calculator because the derivatives come from history kept between
  // calls; sharing one would mix frames from different inputs.
  auto processed = test::makeCalculator(kT), asSent = test::makeCalculator(kT);
  auto plus = test::makeCalculator(kT), plusAsSent = test::makeCalculator(kT);
  CalculatedFrame a, b;
  CalculatedFramePlus c, d;
  for (int k = 0; k < 2; ++k) {
    processed->calculate(frames[k], a);
    asSent->calculateOriginal(frames[k], b);
    plus->calculatePlus(models[k], c);
    plusAsSent->calculatePlusOriginal(models[k], d);
    // The first call has no earlier frame, so every derivative must be exactly zero; on the second
    // call the walk has moved, so at least one value must be nonzero.
    const bool first = k == 0;
    EXPECT_EQ(derivativesZero(a), first);
    EXPECT_EQ(derivativesZero(b), first);
    EXPECT_EQ(derivativesZero(c), first);
    EXPECT_EQ(derivativesZero(d), first);
  }
}

TEST(MotionCalculatorOutput, AConstantSpinGivesItsRateInTheJointsOwnFrame) {
  // The Head, the right forearm and a left finger joint spin at constant rates about axes fixed
  // in their own frames; every other joint keeps its rotation.
  const double rate = 100.0;
  const struct {
    int group;  // 0 body, 1 right hand, 2 left hand
    int joint;
    performer::Vec3 axis;
    double radPerSecond;
  } spins[] = {{0, BodyJoint::Head, {0, 0, 1}, 3.0},
               {0, BodyJoint::RightLowerArm, {1, 1, 0}, 6.0},
               {2, HandJoint::IndexFinger2, {0, 1, 0}, 9.0}};
  // The spins are composed on the right of a non-identity base rotation, so a rate reported in the
  // parent or world frame would point along a rotated axis and fail the check.
  const performer::Quat base = performer::axisAngle({1, -2, 0.5}, 0.7);
  auto c = test::makeCalculator(kT);
  CalculatedFrame out;
  clearCalculatedFrame(out);
  // Frame 0 is only the reference, because there is no earlier rotation; frames 1 to 3 all see the
  // same per-frame angle, so each must report the same rate.
  for (int frame = 0; frame < 4; ++frame) {
    Pose pose = kRest;
    for (const auto& s : spins) {
      // This is a pointer to the rows of the chosen [n][4] rotation array, so group[s.joint]
      // writes into the pose itself.
      double(*group)[4] = s.group == 0 ? pose.body : s.group == 1 ? pose.right : pose.left;
      const performer::Quat q = performer::multiply(
          base, performer::axisAngle(s.axis, s.radPerSecond * frame / rate));
      performer::store(q, group[s.joint]);
    }
    performer::FrameSettings settings;
    settings.frameRate = rate;
    c->calculate(performer::makeMotionFrame(pose, settings), out);
    if (frame == 0) continue;
    for (const auto& s : spins) {
      const double(*w)[3] = s.group == 0 ? out.bodyAngularVelocity
                                          : s.group == 1 ? out.rightAngularVelocity
                                                         : out.leftAngularVelocity;
      const double len = performer::length(s.axis);
      // The solver reports 2 r sin(w / 2r) along the unit axis, and dividing by len here
      // normalises the raw axis. For the forearm, 200 sin(0.03) is about 5.9991, and dividing by
      // sqrt 2 gives about 4.2420 for each of x and y.
      const double expected = 2.0 * rate * std::sin(s.radPerSecond / rate / 2.0) / len;
      EXPECT_NEAR(w[s.joint][0], expected * s.axis.x, 1e-9) << "joint " << s.joint;
      EXPECT_NEAR(w[s.joint][1], expected * s.axis.y, 1e-9) << "joint " << s.joint;
      EXPECT_NEAR(w[s.joint][2], expected * s.axis.z, 1e-9) << "joint " << s.joint;
    }
    // The Neck and the right hand's IndexFinger2 keep their rest rotation on every frame, so their
    // rates must be exactly zero.
    EXPECT_EQ(out.bodyAngularVelocity[BodyJoint::Neck][0], 0.0);
    EXPECT_EQ(out.rightAngularVelocity[HandJoint::IndexFinger2][1], 0.0);
  }
}

TEST(MotionCalculatorOutput, AUniformTranslationGivesEveryJointTheSameVelocity) {
  const double rate = 30.0;
  // At 30 frames per second these steps give velocities of 0.6, -0.3 and 0.15 metres per second on
  // every joint, hands included.
  const double step[3] = {0.02, -0.01, 0.005};  // metres per frame
  std::mt19937 random(23);
  const Pose posed = test::randomPose(random, {0.0, 0.0, 3.0});  // well above the floor
  auto c = test::makeCalculator(kT);
  CalculatedFrame out;
  for (int frame = 0; frame < 4; ++frame) {
    const Pose pose = test::shifted(posed, step[0] * frame, step[1] * frame, step[2] * frame);
    performer::FrameSettings s;
    s.frameRate = rate;
    c->calculate(performer::makeMotionFrame(pose, s), out);
    if (frame == 0) continue;
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < kBodyJointCount; ++j) {
        EXPECT_NEAR(out.bodyVelocity[j][i], step[i] * rate, 1e-9) << j;
        // Acceleration is only checked from frame 2 on. On frame 1 it is formed from the first
        // frame's zero velocity, which would give 0.6 * 30 = 18 in x. The looser 1e-6 allows for
        // rounding in the second difference, which is scaled by rate squared (900).
        if (frame > 1) {
          EXPECT_NEAR(out.bodyAcceleration[j][i], 0.0, 1e-6) << j;
        }
      }
      for (int j = 0; j < kHandJointCount; ++j) {
        EXPECT_NEAR(out.rightVelocity[j][i], step[i] * rate, 1e-9) << j;
        EXPECT_NEAR(out.leftVelocity[j][i], step[i] * rate, 1e-9) << j;
      }
    }
    // The rotations never change, so pure translation must leave angular velocity exactly zero.
    EXPECT_TRUE(allZero(out.bodyAngularVelocity));
  }
}

TEST(MotionCalculatorOutput, AQuaternionSignFlipIsNoMotion) {
  std::mt19937 random(29);
  const Pose pose = test::randomPose(random, {0.0, 0.0, 3.0});
  Pose flipped = pose;
  // Negating all four components gives the same rotation, so the second frame below describes no
  // motion at all.
  const auto negate = [](auto& rotations) {
    for (auto& q : rotations) {
      for (double& v : q) v = -v;
    }
  };
  negate(flipped.body);
  negate(flipped.right);
  negate(flipped.left);
  auto c = test::makeCalculator(kT);
  CalculatedFrame out;
  c->calculate(performer::makeMotionFrame(pose), out);
  // The second frame's calculate is compared against the first, so a solver that treated q and -q
  // as different would report a spin of about 180 degrees per frame.
  c->calculate(performer::makeMotionFrame(flipped), out);
  EXPECT_TRUE(allZero(out.bodyAngularVelocity));
  EXPECT_TRUE(allZero(out.rightAngularVelocity));
  EXPECT_TRUE(allZero(out.leftAngularVelocity));
  EXPECT_EQ(out.bodyRotation[3][0], flipped.body[3][0]);  // rotations pass as sent
}

TEST(MotionCalculatorOutput, AFrameRateOfZeroOrLessDerivesAtSixty) {
  // NaN is listed because the name's "zero or less" test must also catch it; each bad rate is
  // expected to behave like 60.
  const double rates[] = {0.0, -25.0, std::numeric_limits<double>::quiet_NaN()};
  for (double rate : rates) {
    for (int path = 0; path < 2; ++path) {
      auto c = test::makeCalculator(kT);
      CalculatedFrame out;
      for (int frame = 0; frame < 2; ++frame) {
        performer::FrameSettings s;
        s.frameRate = rate;
        // The root moves 0.01 m in x per frame and is lifted 1 m. At 60 that gives 0.01 * 60 = 0.6
        // m/s, and an acceleration of (0.6 - 0) * 60 = 36 from the zero first-frame velocity.
        const Pose pose = test::shifted(kRest, 0.01 * frame, 0.0, 1.0);
        const MotionFrame in = performer::makeMotionFrame(pose, s);
        path == 0 ? c->calculate(in, out) : c->calculateOriginal(in, out);
      }
      EXPECT_NEAR(out.bodyVelocity[BodyJoint::Head][0], 0.6, 1e-9) << "rate " << rate;
      EXPECT_NEAR(out.bodyAcceleration[BodyJoint::Head][0], 36.0, 1e-6) << "rate " << rate;
      // rawFrame carries the derived velocity only after calculate; after calculateOriginal its
      // joint-0 x velocity is expected to stay 0.0.
      EXPECT_NEAR(c->rawFrame().bodyVelocity[0][0], path == 0 ? 0.6 : 0.0, 1e-9);
    }
    // The model path as well (its rate is an integer).
    auto c = test::makeCalculator(kT);
    CalculatedFramePlus out;
    for (int frame = 0; frame < 2; ++frame) {
      performer::ModelSettings s;
      // NaN is mapped to 0 before the integer cast, since converting NaN to int32_t is undefined;
      // -25 and 0 pass through as they are.
      s.frameRate = std::isnan(rate) ? 0 : static_cast<int32_t>(rate);
      c->calculatePlus(performer::makeModelFrame(kT, test::shifted(kRest, 0.01 * frame, 0, 1), s), out);
    }
    EXPECT_NEAR(out.bodyVelocity[BodyJoint::Head][0], 0.6, 1e-9) << "model rate " << rate;
  }
}

TEST(MotionCalculatorOutput, AHandLeftEmptyCollapsesOntoTheBodysHandJoint) {
  Pose pose = kRest;
  // All-zero quaternions stand for an absent left hand.
  std::memset(pose.left, 0, sizeof pose.left);
  auto c = test::makeCalculator(kT);
  CalculatedFrame out;
  for (int frame = 0; frame < 2; ++frame) c->calculate(performer::makeMotionFrame(pose), out);
  for (int j = 0; j < kHandJointCount; ++j) {
    // Every left-hand joint must land exactly on the body's LeftHand joint; the right hand, left
    // at rest, must still match the T-pose.
    EXPECT_EQ(test::distance(out.leftPosition[j], out.bodyPosition[BodyJoint::LeftHand]), 0.0);
  }
  EXPECT_TRUE(allZero(out.leftAngularVelocity));
  EXPECT_LT(test::largestDifference(out.rightPosition, kT.right), 1e-15);
}

TEST(MotionCalculatorOutput, SingleFramesCopyTheirFieldsAndLeaveTheGesturesToTheOwner) {
  const performer::WalkCycle walk(kT);
  performer::FrameSettings s;
  s.mode = MotionMode::KeepPlantedFoot;
  s.jointState = 3;
  s.battery = 0.42;
  s.frameRate = 90.0;
  s.frameIndex = 1234;
  MotionFrame in = performer::makeMotionFrame(walk.pose(7), s);
  // isUpdate is overwritten after the builder runs, so the check below shows the value is copied
  // from the input rather than set by the solver.
  in.isUpdate = 0;
  for (int path = 0; path < 2; ++path) {
    auto c = test::makeCalculator(kT);
    CalculatedFrame out;
    clearCalculatedFrame(out);
    // These gesture values are set before the call and must survive it, because the single-frame
    // paths do not write gestures.
    out.leftGesture = 11;
    out.rightGesture = 12;
    path == 0 ? c->calculate(in, out) : c->calculateOriginal(in, out);
    EXPECT_EQ(out.isUpdate, 0);
    EXPECT_EQ(out.frameIndex, 1234);
    EXPECT_EQ(out.battery, 0.42);
    EXPECT_EQ(out.frameRate, 90.0);
    EXPECT_EQ(out.mode, MotionMode::KeepPlantedFoot);  // as received, not the settled mode
    // The jointState of 3 is expected in the per-joint state arrays; body joint 5 and left-hand
    // joint 19 are spot checks.
    EXPECT_EQ(out.bodyState[5], 3);
    EXPECT_EQ(out.leftState[19], 3);
    // memcmp requires a bit-for-bit copy, so any renormalising or re-signing of rotations or face
    // data would fail.
    EXPECT_EQ(std::memcmp(out.bodyRotation, in.bodyRotation, sizeof out.bodyRotation), 0);
    EXPECT_EQ(std::memcmp(out.rightRotation, in.rightRotation, sizeof out.rightRotation), 0);
    EXPECT_EQ(std::memcmp(out.leftRotation, in.leftRotation, sizeof out.leftRotation), 0);
    EXPECT_EQ(std::memcmp(out.faceValues, in.faceValues, sizeof out.faceValues), 0);
    EXPECT_EQ(std::memcmp(out.faceRotations, in.faceRotations, sizeof out.faceRotations), 0);
    EXPECT_EQ(out.faceFlagA, in.faceFlagA);
    EXPECT_EQ(out.leftGesture, 11);
    EXPECT_EQ(out.rightGesture, 12);
  }
}

TEST(MotionCalculatorOutput, ModelFramesCopyTheirHeaderPartsExtrasAndGestures) {
  performer::ModelSettings s;
  s.modelId = 7;
  s.mode = MotionMode::FollowRoot9;
  s.frameRate = 120;
  s.frameIndex = 55;
  s.blockValue = -123456;
  s.rightGesture = 4;
  s.leftGesture = 9;
  std::mt19937 random(31);
  ModelFrame in = performer::makeModelFrame(kT, test::randomPose(random, {1, 2, 3}), s);
  in.rightPresent = 0;
  // This left-hand rotation has squared length 0.25 + 0.25 + 0.0625 + 0.5625 = 1.125, so the
  // memcmp below shows part transforms are passed through without normalising.
  in.leftPart = {1, {0.1, 0.2, 0.3}, {0.5, -0.5, 0.25, -0.75}};
  for (int path = 0; path < 2; ++path) {
    auto c = test::makeCalculator(kT);
    CalculatedFramePlus out;
    clearCalculatedFramePlus(out);
    path == 0 ? c->calculatePlus(in, out) : c->calculatePlusOriginal(in, out);
    EXPECT_EQ(out.isUpdate, 1);
    EXPECT_EQ(out.modelId, 7);
    EXPECT_EQ(out.frameIndex, 55);
    EXPECT_EQ(out.frameRate, 120);
    EXPECT_EQ(out.blockValue, -123456);
    EXPECT_EQ(out.mode, MotionMode::FollowRoot9);
    EXPECT_EQ(out.bodyPresent, 1);
    EXPECT_EQ(out.rightPresent, 0);
    EXPECT_EQ(out.rightGesture, 4);
    EXPECT_EQ(out.leftGesture, 9);
    EXPECT_EQ(std::memcmp(out.extraFlags, in.extraFlags, sizeof out.extraFlags), 0);
    EXPECT_EQ(std::memcmp(out.extraPositions, in.extraPositions, sizeof out.extraPositions), 0);
    EXPECT_EQ(std::memcmp(out.extraRotations, in.extraRotations, sizeof out.extraRotations), 0);
    // The matching input part is picked by comparing addresses with the three output members.
    for (const auto* part : {&out.bodyPart, &out.rightPart, &out.leftPart}) {
      const PartTransform& want =
          part == &out.bodyPart ? in.bodyPart : part == &out.rightPart ? in.rightPart : in.leftPart;
      EXPECT_EQ(part->flag, want.flag);
      EXPECT_EQ(std::memcmp(part->position, want.position, sizeof want.position), 0);
      EXPECT_EQ(std::memcmp(part->rotation, want.rotation, sizeof want.rotation), 0);
    }
    EXPECT_EQ(out.leftPart.rotation[0], 0.5);
    EXPECT_EQ(out.leftPart.rotation[3], -0.75);
  }
}

}  // namespace
}  // namespace kinolyt
