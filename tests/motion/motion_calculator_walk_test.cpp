// The solver on the performer's walk: in the automatic mode the planted toe stays put while the
// body travels, whatever the scale; in the follow modes the Hips travel the scaled root path.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/motion/motion_calculator_test_support.h"
#include "tests/motion/skeleton_test_support.h"
#include "tools/performer/walk_cycle.h"

namespace kinolyt {
namespace {

const performer::Tpose kT = performer::makeTpose(1.7, 0.5, 0.5);

TEST(MotionCalculatorWalk, TheAutomaticModePlantsTheStillToeAndTravelsWithTheLegs) {
  const performer::WalkCycle walk(kT, {.frameRate = 60.0});
  const int count = 200;  // three cycles
  const auto frames = performer::walkFrames(walk, 0, count, {.mode = MotionMode::Automatic});
  for (double scale : {1.0, 0.5}) {
    auto c = test::makeCalculator(kT);
    c->setScale(scale);
    CalculatedFrame out, previous;
    int plantedFrames = 0;
    double offset[3] = {};
    for (int k = 0; k < count; ++k) {
      c->calculate(frames[k], out);
      const performer::PosePositions sent = performer::jointPositions(kT, walk.pose(k));
      if (k == 0) {
        for (int i = 0; i < 3; ++i) offset[i] = out.bodyPosition[0][i] - sent.body[0][i];
      } else {
        const int32_t choice = c->stanceChoice();
        ASSERT_NE(choice, StanceChoice::Hips) << "frame " << k;
        const int toe = choice == StanceChoice::RightToe ? BodyJoint::RightToe : BodyJoint::LeftToe;
        const performer::Foot foot =
            choice == StanceChoice::RightToe ? performer::Foot::kRight : performer::Foot::kLeft;
        // The tracker plants a foot that the walk has on the floor, and it does not slide.
        ASSERT_TRUE(walk.planted(foot, k) && walk.planted(foot, k - 1)) << "frame " << k;
        EXPECT_LT(test::distance(out.bodyPosition[toe], previous.bodyPosition[toe]), 1e-9);
        ++plantedFrames;
      }
      // The solved body is the sent motion moved by one constant offset, at any scale.
      for (int j = 0; j < kBodyJointCount; ++j) {
        for (int i = 0; i < 3; ++i) {
          ASSERT_NEAR(out.bodyPosition[j][i], sent.body[j][i] + offset[i], 1e-9)
              << "scale " << scale << " frame " << k << " joint " << j;
        }
      }
      std::memcpy(&previous, &out, sizeof out);
    }
    EXPECT_EQ(plantedFrames, count - 1);
    // Three cycles of travel along +Y.
    const double travelled = out.bodyPosition[0][1] - (kT.body[0][1] * scale);
    EXPECT_NEAR(travelled, walk.speed() * (count - 1) / 60.0, 0.05) << "scale " << scale;
  }
}

TEST(MotionCalculatorWalk, FollowModesMoveTheHipsAlongTheScaledRoot) {
  const performer::WalkCycle walk(kT, {.frameRate = 50.0, .headingRadians = 0.6});
  const int count = 60;
  for (int32_t mode : {1, 8, 9}) {
    for (double scale : {2.0, 0.5}) {
      const auto frames = performer::walkFrames(walk, 0, count, {.mode = mode});
      auto c = test::makeCalculator(kT);
      c->setScale(scale);
      CalculatedFrame out;
      for (int k = 0; k < count; ++k) {
        c->calculate(frames[k], out);
        // Horizontally exact. A body scaled up stays in the air on the scaled root; one scaled
        // down is lifted out of the floor and keeps whatever lift it got.
        EXPECT_NEAR(out.bodyPosition[0][0], frames[k].rootPosition[0] * scale, 1e-9);
        EXPECT_NEAR(out.bodyPosition[0][1], frames[k].rootPosition[1] * scale, 1e-9);
        if (scale > 1.0) {
          EXPECT_NEAR(out.bodyPosition[0][2], frames[k].rootPosition[2] * scale, 1e-9);
        } else {
          EXPECT_GE(test::lowestPoint(*c), c->floorHeight() - 1e-12);
        }
      }
    }
  }
}

}  // namespace
}  // namespace kinolyt
