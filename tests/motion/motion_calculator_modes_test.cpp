// The processed path: how each MotionMode moves the root, the floor contact, the stance choice of
// the automatic mode, re-centring, T-pose changes and scale; the as-sent path for comparison.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/motion/motion_calculator_test_support.h"
#include "tests/motion/skeleton_test_support.h"
#include "tools/performer/walk_cycle.h"

namespace kinolyt {
namespace {

using performer::Pose;
using test::Path;
using test::Step;

// The T-pose every solver in this file is built on; the floor height and the rest pose below are
// both taken from it, so heights are measured against its right toe rather than against zero.
const performer::Tpose kT = performer::makeTpose(1.75, 0.25, -0.4);
// The reference floor for the floor-contact table. The T-pose change test expects floorHeight() to
// report this same joint's height for a new T-pose as soon as setTpose is called.
const double kFloor = kT.body[BodyJoint::RightToe][2];
// Starting pose from which the shifted, swung and turned poses in the cases are derived.
const Pose kRest = performer::restPose(kT);

// Turns a braced list of Step literals into a vector, so a case table or a switch branch can
// return one without naming the type.
std::vector<Step> steps(std::initializer_list<Step> list) { return list; }

// Runs the steps through a fresh solver and returns it with the last frame's body.
struct Result {
  // Owned solver, kept after runAll returns so that a test can feed it further frames and read its
  // state.
  std::unique_ptr<MotionCalculator> calculator;
  // Body joint positions written by the last test::run; index 0 is read as the Hips throughout.
  double body[kBodyJointCount][3];
};
// The scale is set before the first frame, so frame 0 is already scaled. Under a follow mode the
// Hips land at root times scale, e.g. (0.3, 0.2, 2.0) at scale 0.5 gives (0.15, 0.1, 1.0).
Result runAll(const std::vector<Step>& list, Path path = Path::Frame, double scale = 1.0) {
  // The body is zero-initialised, so an empty step list returns a fresh solver and all-zero
  // positions.
  Result r{test::makeCalculator(kT), {}};
  r.calculator->setScale(scale);
  // Each step's position in the list is passed as its frame index.
  for (size_t k = 0; k < list.size(); ++k) test::run(*r.calculator, kT, list[k], path, k, r.body);
  return r;
}

// ---- Floor contact ------------------------------------------------------------------------------

enum class Setup {
  Hover,          // frame 1 in mode 1 with the body 0.05 m above the floor, frame 2 in the mode
  HoverLeftMoves, // the same, the left leg swinging in frame 2 (mode 0 then plants the right toe)
  Sunk,           // one frame in the mode, the sent root 0.05 m too low
  RightHeelDown,  // one frame in the mode, the right foot tipped toes-up by 0.3 rad
  LeftHeelDown,   // the same with the left foot
};

// mode and hold apply only to the last step. The Hover setups first run a mode 1 frame with the
// body lifted, so the tested mode starts from a body in the air.
std::vector<Step> setupSteps(Setup setup, int32_t mode, bool hold) {
  // This 0.05 m lift is the lowestAboveFloor that the table expects from the modes that leave a
  // hovering body where it is.
  const Pose up = test::shifted(kRest, 0, 0, 0.05);
  switch (setup) {
    case Setup::Hover:
      return steps({{up, MotionMode::FollowRoot, false}, {up, mode, hold}});
    case Setup::HoverLeftMoves:
      return steps({{up, MotionMode::FollowRoot, false},
                    {test::swungLeg(up, FootSide::Left, 0.3), mode, hold}});
    case Setup::Sunk:
      return steps({{test::shifted(kRest, 0, 0, -0.05), mode, hold}});
    case Setup::RightHeelDown:
      return steps({{test::turned(kRest, BodyJoint::RightFoot, {1, 0, 0}, 0.3), mode, hold}});
    case Setup::LeftHeelDown:
      return steps({{test::turned(kRest, BodyJoint::LeftFoot, {1, 0, 0}, 0.3), mode, hold}});
  }
  // Reached only for a value that is not one of the enumerators listed above.
  return {};
}

// One row of the floor-contact table: a mode, how the frames are set up, and the expected gap
// between the lowest point and kFloor.
struct FloorCase {
  const char* name;
  int32_t mode;
  Setup setup;
  // Carried into the last step; the table expects it to stop the toe modes from lowering a body,
  // but not from lifting a foot out of the floor.
  bool hold;
  double lowestAboveFloor;  // after the last frame
};

// Toe modes put the lowest sole point on the floor (lowering only without the hold); the Hips
// modes only lift a foot out of the floor.
const FloorCase kFloorCases[] = {
    {"mode 1 stays in the air", 1, Setup::Hover, false, 0.05},
    {"mode 8 stays in the air", 8, Setup::Hover, false, 0.05},
    {"mode 9 stays in the air", 9, Setup::Hover, false, 0.05},
    {"mode 0 on the Hips stays in the air", 0, Setup::Hover, false, 0.05},
    {"mode 1 lifts a sunk foot", 1, Setup::Sunk, false, 0.0},
    {"mode 1 lifts a sunk foot despite the hold", 1, Setup::Sunk, true, 0.0},
    {"mode 8 lifts a sunk foot", 8, Setup::Sunk, false, 0.0},
    {"mode 9 lifts a sunk foot", 9, Setup::Sunk, false, 0.0},
    {"mode 0 on the Hips lifts a sunk foot", 0, Setup::Sunk, false, 0.0},
    {"mode 3 lowers onto the floor", 3, Setup::Hover, false, 0.0},
    {"mode 3 with the hold stays up", 3, Setup::Hover, true, 0.05},
    {"mode 4 lowers onto the floor", 4, Setup::Hover, false, 0.0},
    {"mode 4 with the hold stays up", 4, Setup::Hover, true, 0.05},
    {"mode 2 lowers onto the floor", 2, Setup::Hover, false, 0.0},
    {"mode 2 with the hold stays up", 2, Setup::Hover, true, 0.05},
    {"mode 0 on a toe lowers onto the floor", 0, Setup::HoverLeftMoves, false, 0.0},
    {"mode 0 on a toe with the hold stays up", 0, Setup::HoverLeftMoves, true, 0.05},
    {"mode 3 lifts a heel under the floor", 3, Setup::RightHeelDown, false, 0.0},
    {"mode 3 lifts a heel under the floor despite the hold", 3, Setup::RightHeelDown, true, 0.0},
    {"mode 4 lifts a heel under the floor", 4, Setup::LeftHeelDown, false, 0.0},
    {"mode 4 lifts a heel under the floor despite the hold", 4, Setup::LeftHeelDown, true, 0.0},
    {"an unknown mode leaves the body alone", 5, Setup::Hover, false, 0.05},
};

// Every row runs once on each input path, so the Frame and Model inputs must land within 1e-12 of
// the same height.
TEST(MotionCalculatorFloor, ModesByFloorContact) {
  for (Path path : {Path::Frame, Path::Model}) {
    for (const FloorCase& c : kFloorCases) {
      const Result r = runAll(setupSteps(c.setup, c.mode, c.hold), path);
      const std::string where = std::string(c.name) + (path == Path::Frame ? "" : " (model)");
      // Example: Hover in mode 1 keeps the 0.05 m lift, so the gap is 0.05; mode 3 without the
      // hold lowers the body onto the floor, so the gap is 0.
      EXPECT_NEAR(test::lowestPoint(*r.calculator) - kFloor, c.lowestAboveFloor, 1e-12) << where;
      // Only this setup makes mode 0 stand on a toe instead of on the Hips, so only here is
      // stanceUsed expected to be true.
      if (c.setup == Setup::HoverLeftMoves) {
        EXPECT_TRUE(r.calculator->stanceUsed()) << where;
      }
    }
  }
}

// ---- Root movement by mode ----------------------------------------------------------------------

TEST(MotionCalculatorModes, FollowModesMoveTheHipsByTheScaledRootChange) {
  // The three modes that the floor table treats as following the root.
  for (int32_t mode : {1, 8, 9}) {
    for (double scale : {1.0, 2.0, 0.5}) {
      // The z shift sets the sent root height to exactly 2.0 whatever height the rest pose had.
      const Pose first = test::shifted(kRest, 0.3, 0.2, 2.0 - kRest.root[2]);  // root z = 2.0
      const Pose second = test::shifted(first, 0.1, 0.0, 0.0);
      // The first frame alone must put the Hips at the sent root times the scale, component by
      // component.
      Result r = runAll(steps({{first, mode}}), Path::Frame, scale);
      for (int c = 0; c < 3; ++c) {
        EXPECT_DOUBLE_EQ(r.body[0][c], first.root[c] * scale) << "mode " << mode << " x" << scale;
      }
      double before[3];
      // Hips after frame 0, the baseline for the second frame's displacement.
      std::memcpy(before, r.body[0], sizeof before);
      // The second frame moves the sent root 0.1 m along x, so the Hips must move 0.1 × scale,
      // e.g. 0.05 at scale 0.5, with no change in y or z.
      test::run(*r.calculator, kT, {second, mode}, Path::Frame, 1, r.body);
      EXPECT_NEAR(r.body[0][0] - before[0], 0.1 * scale, 1e-12) << "mode " << mode;
      EXPECT_NEAR(r.body[0][1] - before[1], 0.0, 1e-12);
      EXPECT_NEAR(r.body[0][2] - before[2], 0.0, 1e-12);
    }
  }
}

// Poses that change everything above a level right foot and lift the left foot clear.
std::vector<Pose> rightFootPlantedPoses() {
  std::vector<Pose> poses;
  // a runs 0, 0.05 … 0.25. Even at k = 0 the left leg keeps its 0.2 rad offset, so no frame has
  // both feet at rest.
  for (int k = 0; k < 6; ++k) {
    const double a = 0.05 * k;
    Pose p = kRest;
    // The right thigh and shin turn by equal and opposite angles about the same axis.
    performer::store(performer::axisAngle({1, 0, 0}, a), p.body[BodyJoint::RightUpperLeg]);
    performer::store(performer::axisAngle({1, 0, 0}, -a), p.body[BodyJoint::RightLowerLeg]);
    performer::store(performer::axisAngle({1, 0, 0}, a + 0.2), p.body[BodyJoint::LeftUpperLeg]);
    performer::store(performer::axisAngle({1, 0, 0}, a + 0.2), p.body[BodyJoint::LeftLowerLeg]);
    // The spine and the right arm also change each frame, so the Hips must move even though the
    // right toe stays put.
    performer::store(performer::axisAngle({0.2, 1, 0.3}, 0.1 * k), p.body[BodyJoint::Spine1]);
    performer::store(performer::axisAngle({0, 1, 0}, 1.2 - 0.1 * k), p.body[BodyJoint::RightUpperArm]);
    p.root[1] += 0.3 * k;  // ignored by the toe modes
    poses.push_back(p);
  }
  return poses;
}

// Swaps the rotations of the four joints that follow each upper leg, which assumes each leg's four
// joints sit next to each other in BodyJoint order. The rotations are copied as they are, not
// reflected, and the root and all other joints are left unchanged.
Pose mirrored(const Pose& p) {
  // Swap the legs so the left foot is the level one.
  Pose m = p;
  for (int j = 0; j < 4; ++j) {
    std::memcpy(m.body[BodyJoint::RightUpperLeg + j], p.body[BodyJoint::LeftUpperLeg + j], sizeof m.body[0]);
    std::memcpy(m.body[BodyJoint::LeftUpperLeg + j], p.body[BodyJoint::RightUpperLeg + j], sizeof m.body[0]);
  }
  return m;
}

TEST(MotionCalculatorModes, ToeModesKeepThePlantedToeWhileTheBodyMoves) {
  const struct {
    int32_t mode;
    int toe;
    bool mirror;
  } cases[] = {{3, BodyJoint::RightToe, false}, {4, BodyJoint::LeftToe, true}};
  for (const auto& c : cases) {
    auto calculator = test::makeCalculator(kT);
    // Frame 0's toe and Hips positions are the references for every later frame.
    double body[kBodyJointCount][3], firstToe[3] = {}, firstHips[3] = {};
    int k = 0;
    for (const Pose& pose : rightFootPlantedPoses()) {
      test::run(*calculator, kT, {c.mirror ? mirrored(pose) : pose, c.mode}, Path::Frame, k, body);
      if (k == 0) {
        std::memcpy(firstToe, body[c.toe], sizeof firstToe);
        std::memcpy(firstHips, body[0], sizeof firstHips);
      }
      // The planted toe must stay within 1e-12 of its frame 0 position on every frame; on frame 0
      // this holds trivially.
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(body[c.toe][i], firstToe[i], 1e-12) << "frame " << k;
      if (k > 0) {
        // The Hips must also move more than 1 mm, so a solver that froze the whole body would
        // fail.
        EXPECT_GT(test::distance(body[0], firstHips), 0.001) << "frame " << k;
      }
      ++k;
    }
  }
}

// Each row gives the mode of the first frame, the toe that mode 2 must then hold, and the mode
// that mode 2 is expected to resolve to.
TEST(MotionCalculatorModes, ModeTwoKeepsTheFootOfThePreviousFrame) {
  const struct {
    const char* name;
    int32_t previous;
    int toe;
    int32_t effective;
  } cases[] = {
      {"after mode 4", 4, BodyJoint::LeftToe, 4},
      {"after mode 3", 3, BodyJoint::RightToe, 3},
      {"after mode 1", 1, BodyJoint::RightToe, 3},
      {"after mode 0", 0, BodyJoint::RightToe, 3},
      {"after mode 2", 2, BodyJoint::RightToe, 3},
  };
  for (const auto& c : cases) {
    // The other leg swings forward (its foot clear of the floor) and the spine bends.
    const int other = c.toe == BodyJoint::RightToe ? BodyJoint::LeftToe : BodyJoint::RightToe;
    const FootSide swinging = c.toe == BodyJoint::RightToe ? FootSide::Left : FootSide::Right;
    const Pose bent =
        test::turned(test::swungLeg(kRest, swinging, 0.4), BodyJoint::Spine, {1, 0, 0}, 0.3);
    // Frame 0 is the rest pose in the earlier mode, which fixes both toe positions before mode 2
    // is applied.
    Result r = runAll(steps({{kRest, c.previous}}));
    double toe[3], otherToe[3];
    std::memcpy(toe, r.body[c.toe], sizeof toe);
    std::memcpy(otherToe, r.body[other], sizeof otherToe);
    // Frame 1 runs in mode 2. Only a toe mode before it (4) is carried over; modes 1, 0 and 2 all
    // resolve to mode 3, the right toe.
    test::run(*r.calculator, kT, {bent, 2}, Path::Frame, 1, r.body);
    EXPECT_EQ(r.calculator->previousEffectiveMode(), c.effective) << c.name;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(r.body[c.toe][i], toe[i], 1e-12) << c.name;
    // The free toe must move more than 0.1 m, so a frozen body cannot pass.
    EXPECT_GT(test::distance(r.body[other], otherToe), 0.1) << c.name;
  }
}

TEST(MotionCalculatorModes, AnUnknownModeKeepsTheBodyWhileTheHandsFollowTheFingers) {
  auto calculator = test::makeCalculator(kT);
  double first[kBodyJointCount][3];
  // A mode 1 frame at rest gives the reference body positions.
  test::run(*calculator, kT, {kRest, 1}, Path::Frame, 0, first);

  // Fixed seed for a repeatable random pose, whose root is placed at (5, 6, 7).
  std::mt19937 random(3);
  const Pose moved = test::randomPose(random, {5.0, 6.0, 7.0});
  CalculatedFrame out;
  clearCalculatedFrame(out);
  performer::FrameSettings s;
  // The named unknown mode; the floor table uses mode 5 for the same purpose.
  s.mode = performer::kUnknownMotionMode;
  calculator->calculate(performer::makeMotionFrame(moved, s), out);
  // Exact equality: the body keeps the previous frame's positions bit for bit.
  EXPECT_EQ(test::largestDifference(out.bodyPosition, first), 0.0);
  // The fingers hang from the unchanged hand joints with the new rotations.
  Pose expectedPose = moved;
  std::memcpy(expectedPose.body, kRest.body, sizeof expectedPose.body);
  std::memcpy(expectedPose.root, first[0], sizeof expectedPose.root);
  const performer::PosePositions expected = performer::jointPositions(kT, expectedPose);
  EXPECT_LT(test::largestDifference(out.rightPosition, expected.right), 1e-12);
  EXPECT_LT(test::largestDifference(out.leftPosition, expected.left), 1e-12);
}

// ---- Stance choice of the automatic mode --------------------------------------------------------

TEST(MotionCalculatorStance, ChoiceTable) {
  const Pose rightSwings = test::swungLeg(kRest, FootSide::Right, 0.3);
  const Pose leftSwings = test::swungLeg(kRest, FootSide::Left, 0.3);
  const Pose bothSwing = test::swungLeg(test::swungLeg(kRest, FootSide::Right, 0.3), FootSide::Left,
                                        -0.3);
  // Both feet leave their places: the whole pose is lifted 0.1 m on top of the left swing, and the
  // right leg swings too.
  const Pose jump = test::swungLeg(test::shifted(leftSwings, 0, 0, 0.1), FootSide::Right, 0.1);
  // Each row gives a frame sequence and the stance that stanceChoice must report after its last
  // frame.
  const struct {
    const char* name;
    std::vector<Step> list;
    int32_t choice;
  } cases[] = {
      {"first frame: the Hips", steps({{kRest, 0}}), StanceChoice::Hips},
      {"left toe moves: right toe", steps({{kRest, 0}, {leftSwings, 0}}), StanceChoice::RightToe},
      {"right toe moves: left toe", steps({{kRest, 0}, {rightSwings, 0}}), StanceChoice::LeftToe},
      {"both toes faster than the Hips", steps({{kRest, 0}, {test::shifted(bothSwing, 0, 0.01, 0), 0}}),
       StanceChoice::Hips},
      {"a tie keeps the right toe", steps({{kRest, 0}, {leftSwings, 0}, {leftSwings, 0}}),
       StanceChoice::RightToe},
      {"a tie keeps the left toe", steps({{kRest, 0}, {rightSwings, 0}, {rightSwings, 0}}),
       StanceChoice::LeftToe},
      {"airborne with moving feet", steps({{kRest, 0}, {leftSwings, 0}, {jump, 0}}),
       StanceChoice::Hips},
      {"other modes are tracked too", steps({{kRest, 1}, {leftSwings, 3}}), StanceChoice::RightToe},
  };
  // Every row starts on a new solver.
  for (const auto& c : cases) {
    const Result r = runAll(c.list);
    EXPECT_EQ(r.calculator->stanceChoice(), c.choice) << c.name;
  }
}

TEST(MotionCalculatorStance, OnTheHipsTheBodyMovesByTheScaledRawHipsDelta) {
  // Legs swung in opposite directions, so that both toes move faster than the Hips when the root
  // shifts 0.01 m in y.
  const Pose bothSwing = test::swungLeg(test::swungLeg(kRest, FootSide::Right, 0.3), FootSide::Left,
                                        -0.3);
  for (double scale : {1.0, 2.0}) {
    const Pose moved = test::shifted(bothSwing, 0.0, 0.01, 0.0);
    Result r = runAll(steps({{kRest, 0}}), Path::Frame, scale);
    double before[3];
    std::memcpy(before, r.body[0], sizeof before);
    test::run(*r.calculator, kT, {moved, 0}, Path::Frame, 1, r.body);
    // ASSERT, not EXPECT: the displacement check below is only meaningful once the Hips have been
    // chosen.
    ASSERT_EQ(r.calculator->stanceChoice(), StanceChoice::Hips);
    EXPECT_FALSE(r.calculator->stanceUsed());
    // Hips y must move by the raw sent shift times the scale, e.g. 0.02 at scale 2, with no change
    // in x.
    EXPECT_NEAR(r.body[0][1] - before[1], 0.01 * scale, 1e-12) << "scale " << scale;
    EXPECT_NEAR(r.body[0][0] - before[0], 0.0, 1e-12);
  }
}

TEST(MotionCalculatorStance, OnAToeTheToeMovesByTheScaledRawToeDelta) {
  // The body slides 0.1 m sideways turning its Hips a little while the left leg swings: the right
  // toe is the slowest point and slides by the sent displacement times the scale. (The sent root
  // sinks a millimetre so that rounding cannot lift both feet above their T-pose heights, which
  // would read as airborne; the floor contact puts the toe back.)
  Pose slid = test::shifted(test::swungLeg(kRest, FootSide::Left, 0.5), 0.1, 0.0, -0.001);
  // Turning each of these joints by 0.1 rad about z turns the Hips and the right leg together.
  for (int j : {BodyJoint::Hips, BodyJoint::RightUpperLeg, BodyJoint::RightLowerLeg,
                BodyJoint::RightFoot, BodyJoint::RightToe}) {
    slid = test::turned(slid, j, {0, 0, 1}, 0.1);  // the Hips and the right leg turn as one
  }
  // The unscaled x displacement of the sent right toe from the T-pose toe; at scale 2 the output
  // toe is expected to slide twice this far.
  const double sentDelta = performer::jointPositions(kT, slid).body[BodyJoint::RightToe][0] -
                           kT.body[BodyJoint::RightToe][0];
  for (double scale : {1.0, 2.0}) {
    Result r = runAll(steps({{kRest, 0}}), Path::Frame, scale);
    double before[3];
    // Output right toe after frame 0, the baseline for the slide.
    std::memcpy(before, r.body[BodyJoint::RightToe], sizeof before);
    test::run(*r.calculator, kT, {slid, 0}, Path::Frame, 1, r.body);
    ASSERT_EQ(r.calculator->stanceChoice(), StanceChoice::RightToe);
    EXPECT_TRUE(r.calculator->stanceUsed());
    EXPECT_NEAR(r.body[BodyJoint::RightToe][0] - before[0], sentDelta * scale, 1e-12) << scale;
    // (At scale 2 the first frame left the body in the air; the planted toe lands it.)
    EXPECT_NEAR(r.body[BodyJoint::RightToe][2], kFloor, 1e-12) << scale;
  }
}

TEST(MotionCalculatorStance, TheTrackerKeepsTheFirstTposeAndTheSentRootUnscaled) {
  auto calculator = test::makeCalculator(kT);
  // Both the scale and the T-pose change before any frame is sent.
  calculator->setScale(3.0);
  const performer::Tpose taller = performer::makeTpose(2.0);
  calculator->setTpose(taller.body, taller.right, taller.left);
  double body[kBodyJointCount][3];
  const Pose pose = test::shifted(kRest, 0.5, 0.5, 0.0);
  // The frame is built on kT, the T-pose the solver was made with.
  test::run(*calculator, kT, {pose, 1}, Path::Frame, 0, body);
  // The raw frame is the sent motion on the first T-pose.
  const performer::PosePositions expected = performer::jointPositions(kT, pose);
  // The raw frame ignores both the scale of 3 and the taller T-pose: the sent root is unscaled and
  // the bones are kT's.
  EXPECT_LT(test::largestDifference(calculator->rawFrame().bodyPosition, expected.body), 1e-12);
}

// ---- Re-centring, T-pose changes ----------------------------------------------------------------

TEST(MotionCalculatorModes, ARootOfExactlyZeroZeroRecentresTheBodyFirst) {
  // -0.0 compares equal to 0.0, so it counts as exactly zero; an offset of 1e-9 on either axis
  // does not.
  const struct {
    const char* name;
    double x, y;
    bool recentres;
  } cases[] = {{"(0, 0)", 0.0, 0.0, true},
               {"(-0, 0)", -0.0, 0.0, true},
               {"x slightly off", 1e-9, 0.0, false},
               {"y slightly off", 0.0, -1e-9, false}};
  for (double scale : {1.0, 2.0}) {
    for (const auto& c : cases) {
      Pose first = kRest;
      // Frame 0's root (1, 2, 1.05) must differ from zero so that the second frame can be told
      // apart.
      first.root[0] = 1.0, first.root[1] = 2.0, first.root[2] = 1.05;
      Pose second = first;
      second.root[0] = c.x, second.root[1] = c.y;
      Result r = runAll(steps({{first, 1}, {second, 1}}), Path::Frame, scale);
      double expected[3];
      for (int i = 0; i < 3; ++i) {
        // With re-centring the Hips first go to the T-pose Hips and then take the scaled root
        // change. Example: (0, 0) at scale 2 expects x = T-pose Hips x + (0 − 1) × 2, and without
        // re-centring it expects 1 × 2 + (1e-9 − 1) × 2.
        const double start = c.recentres ? kT.body[0][i] : first.root[i] * scale;
        expected[i] = start + (second.root[i] - first.root[i]) * scale;
      }
      // Both roots have z 1.05, so the only height left is the T-pose Hips height.
      if (c.recentres) expected[2] = kT.body[0][2];  // on the T-pose Hips, feet on the floor
      for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(r.body[0][i], expected[i], 1e-12) << c.name << " scale " << scale;
      }
    }
  }
}

TEST(MotionCalculatorModes, ATposeChangeKeepsTheHipsWhereTheyWere) {
  const performer::Tpose taller = performer::makeTpose(1.95, 0.25, -0.4);
  const struct {
    int32_t mode;
    bool keepsHeight;
  } cases[] = {{1, true}, {3, true}, {4, true}, {8, true}, {0, false}};
  for (const auto& c : cases) {
    const Pose pose = test::shifted(kRest, 0.7, -0.3, 0.2);
    // Frame 0 runs in mode 1 wherever the row's mode is, so every row starts from the same Hips.
    Result r = runAll(steps({{pose, 1}}));
    double before[3];
    std::memcpy(before, r.body[0], sizeof before);
    r.calculator->setTpose(taller.body, taller.right, taller.left);
    // Exact equality: the floor follows the new T-pose's right toe as soon as setTpose is called,
    // before any frame.
    EXPECT_EQ(r.calculator->floorHeight(), taller.body[BodyJoint::RightToe][2]);
    // The same pose is sent again, so there is no root change; every mode must keep the Hips' x
    // and y.
    test::run(*r.calculator, kT, {pose, c.mode}, Path::Frame, 1, r.body);
    EXPECT_NEAR(r.body[0][0], before[0], 1e-12) << "mode " << c.mode;
    EXPECT_NEAR(r.body[0][1], before[1], 1e-12) << "mode " << c.mode;
    if (c.keepsHeight) {
      EXPECT_NEAR(r.body[0][2], before[2], 1e-12) << "mode " << c.mode;
    } else {
      // Mode 0 on the Hips: the taller body stands on its own floor.
      EXPECT_NEAR(test::lowestPoint(*r.calculator), r.calculator->floorHeight(), 1e-12);
    }
    // The bones are the taller T-pose's.
    EXPECT_NEAR(test::distance(r.body[BodyJoint::Head], r.body[BodyJoint::Neck]),
                test::distance(taller.body[BodyJoint::Head], taller.body[BodyJoint::Neck]), 1e-12);
  }
}

// A root that is not finite is a frame without root change: the solver fed it gives exactly what a
// solver fed the previous good root in its place gives, every output finite, through a T-pose
// change too.
TEST(MotionCalculatorModes, ANonFiniteRootIsNoRootChangeAndTheNextGoodFrameGoesOn) {
  const performer::Tpose taller = performer::makeTpose(1.95, 0.25, -0.4);
  const performer::WalkCycle walk(kT);
  // Each bad value is placed in x (component 0) or in z (component 2).
  const double bad[] = {std::nan(""), HUGE_VAL, -HUGE_VAL};
  for (int32_t mode : {0, 1, 8, 9}) {
    for (double value : bad) {
      for (int component : {0, 2}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode << ", root component " << component << " = " << value);
        auto spoiled = test::makeCalculator(kT);
        auto reference = test::makeCalculator(kT);
        double previousRoot[3] = {};
        // Walk frames 8 and 9 are spoiled back to back, and frame 15 after the T-pose change at
        // frame 12.
        for (int k = 0; k < 24; ++k) {
          Pose pose;
          walk.pose(k, pose);
          performer::FrameSettings s;
          s.mode = mode;
          s.frameIndex = k;
          MotionFrame in = performer::makeMotionFrame(pose, s);
          MotionFrame same = in;
          if (k == 8 || k == 9 || k == 15) {
            in.rootPosition[component] = value;
            // The reference solver gets the last good root instead, so both solvers should see the
            // same motion.
            std::memcpy(same.rootPosition, previousRoot, sizeof previousRoot);
          }
          // This records the root the reference actually received, so on frame 9 it still holds
          // frame 7's root.
          std::memcpy(previousRoot, same.rootPosition, sizeof previousRoot);
          if (k == 12) {
            spoiled->setTpose(taller.body, taller.right, taller.left);
            reference->setTpose(taller.body, taller.right, taller.left);
          }
          CalculatedFrame a, b;
          clearCalculatedFrame(a);
          clearCalculatedFrame(b);
          spoiled->calculate(in, a);
          reference->calculate(same, b);
          // Comparing bytes demands identical doubles, stricter than a tolerance, for positions,
          // velocities, accelerations and right-hand positions.
          ASSERT_EQ(std::memcmp(a.bodyPosition, b.bodyPosition, sizeof a.bodyPosition), 0) << "frame " << k;
          ASSERT_EQ(std::memcmp(a.bodyVelocity, b.bodyVelocity, sizeof a.bodyVelocity), 0) << "frame " << k;
          ASSERT_EQ(std::memcmp(a.bodyAcceleration, b.bodyAcceleration, sizeof a.bodyAcceleration), 0) << "frame " << k;
          ASSERT_EQ(std::memcmp(a.rightPosition, b.rightPosition, sizeof a.rightPosition), 0) << "frame " << k;
          for (const auto& p : a.bodyPosition) {
            ASSERT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2])) << "frame " << k;
          }
        }
      }
    }
  }
  // A bad root on the very first frame places nothing: the first good root places the Hips.
  auto calculator = test::makeCalculator(kT);
  // Scale 2 makes the expected Hips position differ from the raw root, so the check at the end
  // shows the scale is applied.
  calculator->setScale(2.0);
  Pose pose = test::shifted(kRest, 0.5, -0.25, 0.0);
  MotionFrame in = performer::makeMotionFrame(pose);
  // Only y is spoiled, on the very first frame of a fresh solver.
  in.rootPosition[1] = std::nan("");
  CalculatedFrame out;
  clearCalculatedFrame(out);
  calculator->calculate(in, out);
  for (const auto& p : out.bodyPosition) EXPECT_TRUE(std::isfinite(p[0]) && std::isfinite(p[1]) && std::isfinite(p[2]));
  calculator->calculate(performer::makeMotionFrame(pose), out);
  // The first good frame places the Hips at its root times 2, the same as a first frame would.
  EXPECT_DOUBLE_EQ(out.bodyPosition[0][0], pose.root[0] * 2.0);
  EXPECT_DOUBLE_EQ(out.bodyPosition[0][1], pose.root[1] * 2.0);
}

// ---- The as-sent path ---------------------------------------------------------------------------

TEST(MotionCalculatorOriginal, TheHipsSitExactlyAtTheSentRootWhateverTheModeAndScale) {
  // Fixed seed. The mode list includes 5, 2 and 0 as well, and the as-sent path is expected to
  // treat them all the same.
  std::mt19937 random(17);
  for (int32_t mode : {0, 1, 2, 3, 4, 5, 8, 9}) {
    for (double scale : {1.0, 2.5}) {
      // The root's x varies with the mode, from 0 up to 2.7.
      const Pose pose = test::randomPose(random, {0.3 * mode, -1.25, 0.6});
      const performer::PosePositions expected = performer::jointPositions(kT, pose);
      auto calculator = test::makeCalculator(kT);
      // Set to 2.5 and then ignored: the byte comparison below expects the Hips at the unscaled
      // sent root.
      calculator->setScale(scale);
      performer::FrameSettings s;
      s.mode = mode;
      CalculatedFrame out;
      clearCalculatedFrame(out);
      // The whole body, and both hands, are expected where the sent pose puts them on kT.
      calculator->calculateOriginal(performer::makeMotionFrame(pose, s), out);
      EXPECT_EQ(std::memcmp(out.bodyPosition[0], pose.root, sizeof pose.root), 0) << mode;
      EXPECT_LT(test::largestDifference(out.bodyPosition, expected.body), 1e-12) << mode;
      EXPECT_LT(test::largestDifference(out.rightPosition, expected.right), 1e-12) << mode;
      EXPECT_LT(test::largestDifference(out.leftPosition, expected.left), 1e-12) << mode;

      // The same check on the Model input, made from kT and the same pose, through
      // calculatePlusOriginal.
      performer::ModelSettings m;
      m.mode = mode;
      CalculatedFramePlus plus;
      clearCalculatedFramePlus(plus);
      calculator->calculatePlusOriginal(performer::makeModelFrame(kT, pose, m), plus);
      EXPECT_EQ(std::memcmp(plus.bodyPosition[0], pose.root, sizeof pose.root), 0) << mode;
      EXPECT_LT(test::largestDifference(plus.bodyPosition, expected.body), 1e-12) << mode;
    }
  }
}

}  // namespace
}  // namespace kinolyt
