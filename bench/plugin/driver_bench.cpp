// The model driver on the host stand-in (offscreen), without a capture application: the converted
// frame is filled in place and the slot is called as the queued frame signal would call it.
//
//   BM_DriveSlot/<bound>   one slot call: 0 the character (23 body joints, 38 finger joints),
//                          1 the character and three blend-shape nodes (71 weights), 2 the character
//                          and the 70 MetaHuman controllers, 3 the character and the 46 panel
//                          controllers, 4 as 2 while recording: the slot also moves the time slider,
//                          which re-evaluates the 263 curves an earlier take left in the scene
//   BM_BakeOneMinute/<n>   the bake of one minute at 60 samples a second (3,600 samples, 30 fps
//                          scene: 1,800 key times) into the 186 motion curves of the 192 targets:
//                          0 curves made by the bake, 1 the curves of an earlier take found again
//                          (their 1,800 earlier keys stay)
#include <benchmark/benchmark.h>

#include <memory>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/testing/character_rig.h"
#include "platform/maya/testing/controller_rigs.h"
#include "platform/maya/testing/head_rig.h"
#include "platform/maya/testing/host_setup.h"
#include "plugin/model_driver.h"

namespace {

using namespace kinolyt;
namespace DriverFlags = plugin::DriverFlags;
using plugin::ModelDriver;
using plugin::RecordedFrame;

constexpr std::int64_t kMs = 1'000'000;
constexpr int kSamplesPerMinute = 3600;

void bindCharacter(ModelDriver& driver, const maya::testing::CharacterRig& rig) {
  driver.ClearMotionBinding();
  for (int j = 0; j < plugin::kBodyJointCount; ++j) driver.bodyJoints[j] = new MFnTransform(rig.body[j]);
  driver.rightHandJoints[0] = driver.bodyJoints[plugin::kRightHandBodyJoint];
  driver.leftHandJoints[0] = driver.bodyJoints[plugin::kLeftHandBodyJoint];
  for (int j = 1; j < plugin::kHandJointCount; ++j) {
    driver.rightHandJoints[j] = new MFnTransform(rig.rightHand[j]);
    driver.leftHandJoints[j] = new MFnTransform(rig.leftHand[j]);
  }
}

template <std::size_t N>
void bindControllers(std::array<MFnTransform*, N>& targets, const maya::testing::ControllerRig& rig) {
  for (std::size_t i = 0; i < N; ++i) targets[i] = new MFnTransform(rig.controllers[i]);
}

void fillFrame(ModelDriver& driver, double seed) {
  auto lock = driver.sdk.LockFrame();
  plugin::SkeletonFrame& frame = *driver.frame;
  for (int a = 0; a < 3; ++a) {
    frame.root[a] = seed + a;
    for (auto& joint : frame.bodyEuler) joint[a] = seed * 0.01 + a;
    for (auto& joint : frame.rightHandEuler) joint[a] = seed * 0.02 + a;
    for (auto& joint : frame.leftHandEuler) joint[a] = seed * 0.03 + a;
  }
  for (double& weight : frame.blend) weight = seed * 0.001;
}

RecordedFrame sampleAt(std::int64_t timeNs, double seed) {
  RecordedFrame sample{};
  sample.timeNs = timeNs;
  for (int a = 0; a < 3; ++a) {
    sample.root[a] = seed + a;
    for (auto& joint : sample.bodyEuler) joint[a] = seed * 0.01 + a;
    for (auto& joint : sample.rightHandEuler) joint[a] = seed * 0.02 + a;
    for (auto& joint : sample.leftHandEuler) joint[a] = seed * 0.03 + a;
  }
  return sample;
}

struct Host {
  Host() {
    maya::setMessagePrinting(false);
    maya::testing::ensureHostApplication();
    maya::testing::resetHost();
  }
  ~Host() { maya::testing::resetHost(); }
};

// Records one minute of samples from the current time and bakes it (the clock is the driver's).
void recordMinute(ModelDriver& driver, std::int64_t& clockNs) {
  driver.StartRecord();
  for (int i = 0; i < kSamplesPerMinute; ++i) {
    driver.recordedFrames.push_back(sampleAt(clockNs + i * 1000 * kMs / 60, i));
  }
}

void BM_DriveSlot(benchmark::State& state) {
  Host host;
  auto driver = std::make_unique<ModelDriver>();
  std::int64_t clockNs = 1'000'000 * kMs;
  driver->steadyClock = [&clockNs] { return clockNs; };
  const int bound = static_cast<int>(state.range(0));
  bindCharacter(*driver, maya::testing::buildCharacterRig());
  driver->flags |= DriverFlags::MotionOn;
  if (bound == 1) {
    for (const auto& mesh : maya::testing::buildHeadRig().meshes) {
      plugin::BlendShapeBinding binding;
      binding.deformer = new MFnBlendShapeDeformer(mesh.blendShape);
      binding.weightIndex.fill(-1);
      MFnBlendShapeDeformer deformer(mesh.blendShape);
      for (unsigned int k = 0; k < deformer.numWeights() && k < plugin::kFaceSlotCount; ++k) {
        binding.weightIndex[k] = static_cast<std::int32_t>(k);
      }
      driver->blendShapeBindings.push_back(std::move(binding));
    }
    driver->expressionMode = plugin::ExpressionMode::BlendShape;
  } else if (bound == 2 || bound == 4) {
    bindControllers(driver->metaHumanControllers, maya::testing::buildMetaHumanControllerRig());
    driver->expressionMode = plugin::ExpressionMode::MetaHuman;
  } else if (bound == 3) {
    bindControllers(driver->panelControllers, maya::testing::buildPanelControllerRig());
    driver->expressionMode = plugin::ExpressionMode::Panel;
  }
  if (bound != 0) driver->flags |= DriverFlags::ExpressionOn;
  if (bound == 4) {
    // An earlier take's curves in the scene, then a new recording.
    MAnimControl::setMaxTime(MTime(1e9, MTime::uiUnit()));
    recordMinute(*driver, clockNs);
    driver->StopRecord();
    driver->StartRecord();
  }
  fillFrame(*driver, 1.0);
  for (auto _ : state) {
    clockNs += 16 * kMs;
    driver->Slot_RequestDataAndDriveModel();
  }
  driver->flags &= ~DriverFlags::Recording;
}
BENCHMARK(BM_DriveSlot)->DenseRange(0, 4)->Unit(benchmark::kMicrosecond);

void BM_BakeOneMinute(benchmark::State& state) {
  Host host;
  auto driver = std::make_unique<ModelDriver>();
  std::int64_t clockNs = 1'000'000 * kMs;
  driver->steadyClock = [&clockNs] { return clockNs; };
  driver->flags |= DriverFlags::MotionOn;
  std::size_t keys = 0;
  for (auto _ : state) {
    state.PauseTiming();
    maya::testing::resetHost();
    MAnimControl::setCurrentTime(MTime(0.0, MTime::kNTSCFrame));
    MTime::setUIUnit(MTime::kNTSCFrame);
    bindCharacter(*driver, maya::testing::buildCharacterRig());
    if (state.range(0) == 1) {
      recordMinute(*driver, clockNs);
      driver->BakeRecording();
      MAnimControl::setCurrentTime(MTime(3600.0, MTime::kNTSCFrame));
    }
    recordMinute(*driver, clockNs);
    state.ResumeTiming();
    driver->BakeRecording();
    state.PauseTiming();
    keys = 0;
    for (MFnAnimCurve* curve : driver->motionCurves) keys += curve != nullptr ? curve->numKeys() : 0;
    state.ResumeTiming();
  }
  state.counters["keys_in_slots"] = static_cast<double>(keys);
  state.counters["samples"] = kSamplesPerMinute;
}
BENCHMARK(BM_BakeOneMinute)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
