// The model driver's tests: a fresh host for every test, a driver whose SDK client is bound to the
// SDK library beside the test program, a clock the test sets, and helpers that bind the stand-in's
// rigs by filling the driver's binding fields directly (as the binding operations leave them).
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/testing/character_rig.h"
#include "platform/maya/testing/controller_rigs.h"
#include "platform/maya/testing/host_setup.h"
#include "plugin/model_driver.h"
#include "tests/plugin/event_pump.h"

namespace kinolyt::plugin::test {

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    maya::setMessagePrinting(false);
    maya::testing::ensureHostApplication();
    maya::testing::resetHost();
    driver_ = std::make_unique<ModelDriver>();
  }

  void TearDown() override {
    driver_.reset();
    maya::testing::resetHost();
  }

  // From here on the driver reads the time from clockNs_ (set it with setClockMs).
  void useTestClock() {
    driver_->steadyClock = [this] { return clockNs_.load(); };
  }
  void setClockNs(std::int64_t ns) { clockNs_.store(ns); }

  // Every joint of the rig bound: body joints, and hand joints 1..19 (hand joint 0 is the body's).
  void bindCharacter(const maya::testing::CharacterRig& rig) {
    for (int j = 0; j < kBodyJointCount; ++j) driver_->bodyJoints[j] = new MFnTransform(rig.body[j]);
    driver_->rightHandJoints[0] = driver_->bodyJoints[kRightHandBodyJoint];
    driver_->leftHandJoints[0] = driver_->bodyJoints[kLeftHandBodyJoint];
    for (int j = 1; j < kHandJointCount; ++j) {
      if (!rig.rightHand[j].isNull()) driver_->rightHandJoints[j] = new MFnTransform(rig.rightHand[j]);
      if (!rig.leftHand[j].isNull()) driver_->leftHandJoints[j] = new MFnTransform(rig.leftHand[j]);
    }
  }

  // A binding of `blendShape` with face slot k bound to the target of weight[weightIndex[k]] whose
  // alias is targets[k] (-1 and an empty name: unbound).
  void bindBlendShape(const MObject& blendShape, const std::array<std::string, kFaceSlotCount>& targets,
                      const std::array<std::int32_t, kFaceSlotCount>& weightIndex) {
    BlendShapeBinding binding;
    binding.nodeName = MFnDependencyNode(blendShape).name().str();
    binding.deformer = new MFnBlendShapeDeformer(blendShape);
    binding.targetName = targets;
    binding.weightIndex = weightIndex;
    driver_->blendShapeBindings.push_back(std::move(binding));
  }

  void bindMetaHuman(const maya::testing::ControllerRig& rig) {
    for (std::size_t i = 0; i < rig.controllers.size(); ++i) {
      if (!rig.controllers[i].isNull()) driver_->metaHumanControllers[i] = new MFnTransform(rig.controllers[i]);
    }
  }

  void bindPanel(const maya::testing::ControllerRig& rig) {
    for (std::size_t i = 0; i < rig.controllers.size(); ++i) {
      if (!rig.controllers[i].isNull()) driver_->panelControllers[i] = new MFnTransform(rig.controllers[i]);
    }
  }

  // Runs the host's event loop until `done` holds or the deadline passes; true when done.
  static bool pumpUntil(const std::function<bool()>& done,
                        std::chrono::milliseconds deadline = std::chrono::seconds(20)) {
    return test::pumpUntil(done, deadline);
  }

  // The number of samples collected so far (read as the receive thread appends).
  std::size_t recordedCount() {
    std::lock_guard<std::mutex> lock(driver_->recordedFramesMutex);
    return driver_->recordedFrames.size();
  }

  std::unique_ptr<ModelDriver> driver_;
  std::atomic<std::int64_t> clockNs_{0};
};

}  // namespace kinolyt::plugin::test
