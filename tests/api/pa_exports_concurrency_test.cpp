// One thread adjusts frames while others change every setting of the same object, as a client
// with a frame thread and a user interface does. Run under ThreadSanitizer as well.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <stop_token>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "tests/api/pa_exports_frames.h"

namespace kinolyt::test {
namespace {

constexpr int kIndex = 11;
constexpr int kFrames = 3000;

class PAConcurrency : public ::testing::Test {
 protected:
  void SetUp() override { destroyRegistries(); }
  void TearDown() override { destroyRegistries(); }
};

TEST_F(PAConcurrency, FramesWhileEverySettingChanges) {
  for (const Convention& c : kCallerConventions) {
    SCOPED_TRACE(c.name);
    PAAdd(kIndex, c.coordinateType);
    std::atomic<int> torn{0};

    // The writers are asked to stop and joined when the frames are done, or when an assertion
    // ends the case early.
    std::jthread settings([](std::stop_token stop) {
      for (int k = 0; !stop.stop_requested(); ++k) {
        const float v = static_cast<float>(k % 17) * 0.25f;
        const float vector[3] = {v, -v, 0.5f * v};
        const float angles[3] = {10.0f * v, 10.0f * v, 10.0f * v};
        PASetRotationOffset(kIndex, angles);
        float out[3];
        PAGetRotationOffset(kIndex, out);
        PALimitMotionInCircle(kIndex, k % 3 == 0);
        (void)PAIsLimitMotionInCircle(kIndex);
        PASetMotionCircleRadius(kIndex, k % 5 == 0 ? -1.0f : 2.0f + v);
        (void)PAGetMotionCircleRadius(kIndex);
        PALockPositionXY(kIndex, k % 7 == 0);
        (void)PAIsLockPositionXY(kIndex);
        PASetCurrentPositionAsOrigin(kIndex);
        if (k % 4 == 0) PASetPositionToOrigin(kIndex);
        if (k % 6 == 0) PASetPositionToZero(kIndex);
        PASetPosition(kIndex, vector, k % 4 - 1);
        PASetPositionOffset(kIndex, vector);
        PAGetPositionOffset(kIndex, out);
        std::this_thread::yield();
      }
    });

    // A second writer sets rotation offsets whose three angles are equal, as the first one does,
    // and checks that every offset it reads back is whole too.
    std::jthread triples([&torn](std::stop_token stop) {
      for (int k = 0; !stop.stop_requested(); ++k) {
        const float v = static_cast<float>(k % 13);
        const float same[3] = {v, v, v};
        PASetRotationOffset(kIndex, same);
        float out[3];
        PAGetRotationOffset(kIndex, out);
        if (!(out[0] == out[1] && out[1] == out[2])) torn.fetch_add(1);
        PASetPositionOffset(kIndex, same);
        std::this_thread::yield();
      }
    });

    bool finite = true;
    for (int frame = 0; frame < kFrames; ++frame) {
      const float t = static_cast<float>(frame) * 0.01f;
      CallerFrame f = performerAt(c, std::sin(t), std::cos(t), 1.0f);
      ASSERT_TRUE(PAOnAdjustMotionData(kIndex, f.bodyQuat, f.bodyPos, f.rightQuat, f.rightPos,
                                       f.leftQuat, f.leftPos));
      for (int j = 0; j < 63; ++j)
        for (int i = 0; i < 3; ++i) finite = finite && std::isfinite(jointPosition(f, j)[i]);
    }
    settings.request_stop();
    triples.request_stop();
    settings.join();
    triples.join();
    EXPECT_TRUE(finite);
    EXPECT_EQ(torn.load(), 0);
    PARemove(kIndex);
  }
}

// A set-position target is never taken apart from its request and axis: a writer sets whole
// targets (v, v) on the floor while the frame thread holds the performer still at (10, 10); every
// frame lands the Hips on one whole target, never on a mixture of two.
TEST_F(PAConcurrency, SetPositionTargetTravelsWithItsRequest) {
  for (const Convention& c : kCallerConventions) {
    SCOPED_TRACE(c.name);
    PAAdd(kIndex, c.coordinateType);
    std::jthread writer([&c](std::stop_token stop) {
      for (int k = 0; !stop.stop_requested(); ++k) {
        const float v = static_cast<float>(k % 5 + 1);
        float target[3] = {0, 0, 0};
        target[c.floorA] = v;
        target[c.floorB] = v;
        target[c.up] = -v;
        PASetPosition(kIndex, target, k % 2 == 0 ? -1 : 7);
        std::this_thread::yield();
      }
    });
    int mixtures = 0;
    for (int frame = 0; frame < kFrames; ++frame) {
      const CallerFrame out = adjusted(kIndex, performerAt(c, 10.0f, 10.0f, 1.0f));
      if (out.floorA(c) != out.floorB(c) || out.height(c) != 1.0f) ++mixtures;
    }
    writer.request_stop();
    writer.join();
    EXPECT_EQ(mixtures, 0);
    PARemove(kIndex);
  }
}

}  // namespace
}  // namespace kinolyt::test
