// Recording and baking on the host stand-in: the frame rate by time unit, the scene time the drive
// slot moves the slider to (through a test clock), the stop at the end of the scene's range, and
// the bake's keys in new and reused curves. Samples are put in place as the receive thread would
// append them; the thread itself is exercised end to end in model_driver_test.cpp.
#include <QObject>

#include <cmath>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MDGMessage.h"
#include "platform/maya/MFn.h"
#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MFnBase.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/anim_curves.h"
#include "platform/maya/testing/head_rig.h"
#include "platform/maya/testing/rig_names.h"
#include "plugin/face_slots.h"
#include "tests/plugin/driver_fixture.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;
using test::DriverTest;

constexpr std::int64_t kMs = 1'000'000;
// An arbitrary steady-clock reading at which recordings start.
constexpr std::int64_t kStartNs = 5'000'000'000'000;

// A sample whose every value is told apart by `seed` and its place.
RecordedFrame sampleAt(std::int64_t timeNs, double seed) {
  RecordedFrame sample;
  sample.timeNs = timeNs;
  for (int a = 0; a < 3; ++a) {
    sample.root[a] = seed * 10 + a;
    for (int j = 0; j < kBodyJointCount; ++j) sample.bodyEuler[j][a] = seed + 0.01 * (3 * j + a);
    for (int j = 0; j < kHandJointCount; ++j) {
      sample.rightHandEuler[j][a] = seed + 0.5 + 0.01 * (3 * j + a);
      sample.leftHandEuler[j][a] = seed - 0.5 + 0.01 * (3 * j + a);
    }
    for (int i = 0; i < kMetaHumanControllerCount; ++i) sample.metaHuman[i][a] = a == 2 ? 0 : seed + 0.002 * (3 * i + a);
    for (int i = 0; i < kPanelControllerCount; ++i) sample.panel[i][a] = a == 2 ? 0 : seed - 0.002 * (3 * i + a);
  }
  for (int k = 0; k < kFaceSlotCount; ++k) sample.blend[k] = seed * 0.1 + 0.001 * k;
  return sample;
}

// (frame in `unit`, value) of every key of the curve node.
std::vector<std::pair<double, double>> keysOf(const MObject& curveNode, MTime::Unit unit = MTime::kFilm) {
  MFnAnimCurve curve(curveNode);
  std::vector<std::pair<double, double>> keys;
  for (unsigned int i = 0; i < curve.numKeys(); ++i) keys.emplace_back(curve.time(i).as(unit), curve.value(i));
  return keys;
}

// The curve node feeding a plug, or null.
MObject curveFeeding(const std::string& plugName) {
  MPlug source = Scene::current().findPlug(plugName).source();
  return source.isNull() ? MObject() : source.node();
}

int countNodes(MFn::Type type) {
  int count = 0;
  for (MItDependencyNodes it(type); !it.isDone(); it.next()) ++count;
  return count;
}

class RecordingTest : public DriverTest {
 protected:
  void SetUp() override {
    DriverTest::SetUp();
    useTestClock();
    setClockNs(kStartNs);
    // The window runs the stop as soon as the slot signals it.
    QObject::connect(driver_.get(), &ModelDriver::Signal_StopRecord, driver_.get(), [this] {
      ++stopSignals_;
      driver_->StopRecord();
    });
  }

  // Sets the UI time unit by its MEL name and the slider, then starts a recording at kStartNs.
  void startAt(const char* unitName, double frame) {
    ASSERT_TRUE(MGlobal::executeCommand(MString(std::string("currentUnit -time ") + unitName + ";"))) << unitName;
    ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(frame, MTime::uiUnit())));
    setClockNs(kStartNs);
    driver_->StartRecord();
  }

  // Samples taken `ms` after the start, as the receive thread appends them (seed = place + 1).
  void appendSamples(const std::vector<double>& ms) {
    for (std::size_t i = 0; i < ms.size(); ++i) {
      driver_->recordedFrames.push_back(
          sampleAt(kStartNs + static_cast<std::int64_t>(ms[i] * kMs), static_cast<double>(i + 1)));
    }
  }

  int stopSignals_ = 0;
};

TEST_F(RecordingTest, FrameRateByTimeUnit) {
  // The named rates against the host's own table of units; the NTSC rates as three decimals.
  for (int code = MTime::kGames; code <= MTime::k90FPS; ++code) {
    if (code == MTime::kNTSCFrame || code == MTime::k29_97DF) continue;
    const double exact = MTime::ticksPerSecond() / MTime::ticksPerUnit(static_cast<MTime::Unit>(code));
    EXPECT_NEAR(RecordingFrameRate(code), exact, 5e-4) << code;
    EXPECT_EQ(RecordingFrameRate(code), std::round(exact * 1000) / 1000) << code;
  }
  // Every other code records at 30: 30 fps itself, 29.97 drop frame, the clock units, no unit.
  for (const int code : std::initializer_list<int>{MTime::kNTSCFrame, MTime::k29_97DF, MTime::kHours, MTime::kMinutes, MTime::kSeconds,
                   MTime::kMilliseconds, MTime::kInvalid, MTime::kUserDef, MTime::kLast, -1, 1000}) {
    EXPECT_EQ(RecordingFrameRate(code), 30.0) << code;
  }
}

TEST_F(RecordingTest, TheSlotMovesTheSliderByTheWallClock) {
  struct Case {
    const char* unit;
    double start;
    double elapsedMs;
    double frame;
  };
  const Case cases[] = {
      {"ntsc", 10, 1234.9, 47},     // 10 + 1.234 x 30 = 47.02: whole milliseconds, then rounding
      {"29.97df", 0, 1000, 30},     // drop frame records at 30 a second
      {"29.97df", 0, 60000, 1800},
      {"film", 0, 50, 1},           // 1.2
      {"film", 0, 90, 2},           // 2.16
      {"2fps", 0, 250, 1},          // 0.5: halves away from zero
      {"2fps", -10, 250, -10},      // -9.5
      {"2fps", -10, 749, -9},       // -8.502
      {"59.94fps", 0, 10000, 599},  // 599.4
      {"game", 3, 0, 3},
      {"sec", 0, 1000, 30},         // a clock unit counts 30 of its own units a second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.unit << " from " << c.start << " after " << c.elapsedMs << " ms");
    startAt(c.unit, c.start);
    ASSERT_TRUE(MAnimControl::setMaxTime(MTime(1e6, MTime::uiUnit())));
    setClockNs(kStartNs + static_cast<std::int64_t>(c.elapsedMs * kMs));
    driver_->Slot_RequestDataAndDriveModel();
    const MTime now = MAnimControl::currentTime();
    EXPECT_EQ(now.unit(), MTime::uiUnit());
    EXPECT_EQ(now.value(), c.frame);
    driver_->flags &= ~DriverFlags::Recording;
  }
  EXPECT_EQ(stopSignals_, 0);
}

TEST_F(RecordingTest, PassingTheEndOfTheRangeStopsOnceAndBakes) {
  const maya::testing::CharacterRig rig = maya::testing::buildCharacterRig();
  bindCharacter(rig);
  driver_->flags |= DriverFlags::MotionOn;
  {
    auto lock = driver_->sdk.LockFrame();
    for (int a = 0; a < 3; ++a) {
      driver_->frame->root[a] = 7.0 + a;
      driver_->frame->bodyEuler[0][a] = 0.25 * (a + 1);
    }
  }
  MFnTransform hips(rig.body[0]);
  const MVector restTranslation = hips.getTranslation(MSpace::kTransform);

  // Film, range ending at 100, recording from 99; samples at frames 99, 100 and 101.
  startAt("film", 99);
  ASSERT_TRUE(MAnimControl::setMaxTime(MTime(100.0, MTime::kFilm)));
  appendSamples({0, 42, 84});

  setClockNs(kStartNs + 30 * kMs);  // 99.72: frame 100, inside the range
  driver_->Slot_RequestDataAndDriveModel();
  EXPECT_EQ(MAnimControl::currentTime().value(), 100.0);
  EXPECT_EQ(stopSignals_, 0);
  EXPECT_EQ(hips.getTranslation(MSpace::kTransform).x, 7.0);  // applied

  ASSERT_TRUE(hips.setTranslation(restTranslation, MSpace::kTransform));
  setClockNs(kStartNs + 83 * kMs);  // 100.992: frame 101
  driver_->Slot_RequestDataAndDriveModel();
  EXPECT_EQ(MAnimControl::currentTime().value(), 101.0);  // the slider went there
  EXPECT_EQ(stopSignals_, 1);
  EXPECT_FALSE(driver_->flags.load() & DriverFlags::Recording);
  EXPECT_EQ(hips.getTranslation(MSpace::kTransform).x, restTranslation.x);  // that frame was not applied
  EXPECT_TRUE(driver_->recordedFrames.empty());

  // The bake ran once: three keys per curve, at the samples' frames.
  const MObject rotateX = curveFeeding("Hips.rotateX");
  ASSERT_FALSE(rotateX.isNull());
  const std::vector<std::pair<double, double>> expected = {{99, 1.0}, {100, 2.0}, {101, 3.0}};
  EXPECT_EQ(keysOf(rotateX), expected);

  // Afterwards the check no longer runs, and the slot drives again.
  setClockNs(kStartNs + 500 * kMs);
  driver_->Slot_RequestDataAndDriveModel();
  EXPECT_EQ(stopSignals_, 1);
  EXPECT_EQ(MAnimControl::currentTime().value(), 101.0);
  EXPECT_EQ(hips.getTranslation(MSpace::kTransform).x, 7.0);

  // Moving the slider now plays the baked curves, not the live frame.
  ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(100.0, MTime::kFilm)));
  double rotation[3];
  MTransformationMatrix::RotationOrder order;
  hips.getRotation(rotation, order);
  EXPECT_DOUBLE_EQ(rotation[0], 2.0);
  EXPECT_DOUBLE_EQ(hips.getTranslation(MSpace::kTransform).y, 21.0);  // seed 2: root y = 20 + 1
}

TEST_F(RecordingTest, EveryRecordedFrameIsKeyedAtItsSceneTime) {
  const maya::testing::CharacterRig rig = maya::testing::buildCharacterRig();
  bindCharacter(rig);
  driver_->flags |= DriverFlags::MotionOn;
  struct Case {
    std::vector<double> ms;
    std::vector<double> frames;
  };
  // 24 fps from frame 0: 50 ms is frame 1.2 -> 1, 90 ms is 2.16 -> 2. The last frame is keyed too.
  const Case cases[] = {
      {{}, {}},
      {{0}, {0}},
      {{0, 50}, {0, 1}},
      {{0, 50, 90}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms.size());
    maya::testing::resetHost();
    const maya::testing::CharacterRig fresh = maya::testing::buildCharacterRig();
    driver_->ClearMotionBinding();
    bindCharacter(fresh);
    startAt("film", 0);
    appendSamples(c.ms);
    driver_->StopRecord();
    EXPECT_TRUE(driver_->recordedFrames.empty());

    // Hips translation, 23 body joints and 19 joints per hand; none without frames.
    const int curves = c.ms.empty() ? 0 : 3 + 3 * 23 + 2 * 3 * 19;
    EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToDistance) + countNodes(MFn::kAnimCurveTimeToAngular), curves);
    if (c.ms.empty()) continue;
    struct Probe {
      std::string plug;
      double (*value)(const RecordedFrame&);
    };
    const Probe probes[] = {
        {"Hips.translateY", [](const RecordedFrame& s) { return s.root[1]; }},
        {"LeftUpLeg.rotateY", [](const RecordedFrame& s) { return s.bodyEuler[5][1]; }},
        {"RightHandIndex3.rotateZ", [](const RecordedFrame& s) { return s.rightHandEuler[7][2]; }},
        {"LeftHandPinky3.rotateX", [](const RecordedFrame& s) { return s.leftHandEuler[19][0]; }},
        {"RightHand.rotateZ", [](const RecordedFrame& s) { return s.bodyEuler[18][2]; }},
    };
    for (const Probe& probe : probes) {
      const MObject curve = curveFeeding(probe.plug);
      ASSERT_FALSE(curve.isNull()) << probe.plug;
      std::vector<std::pair<double, double>> expected;
      for (std::size_t i = 0; i < c.frames.size(); ++i) {
        expected.emplace_back(c.frames[i], probe.value(sampleAt(0, static_cast<double>(i + 1))));
      }
      EXPECT_EQ(keysOf(curve), expected) << probe.plug;
    }
  }
}

TEST_F(RecordingTest, ASecondTakeKeysIntoTheCurvesOfTheFirst) {
  const maya::testing::CharacterRig rig = maya::testing::buildCharacterRig();
  // The hips' translation already animated by time-to-linear curves of an earlier session.
  const std::vector<MObject> earlier = maya::testing::addTransformCurves(rig.body[0], true, false, {{500, -1}});
  bindCharacter(rig);
  driver_->flags |= DriverFlags::MotionOn;

  startAt("ntsc", 0);
  appendSamples({0, 100});  // frames 0 and 3
  driver_->StopRecord();
  const int distanceCurves = countNodes(MFn::kAnimCurveTimeToDistance);
  const int angularCurves = countNodes(MFn::kAnimCurveTimeToAngular);
  EXPECT_EQ(distanceCurves, 3);  // no second curve on the hips' translation
  EXPECT_EQ(angularCurves, 3 * 23 + 2 * 3 * 19);
  const std::vector<std::pair<double, double>> firstTake = {{0, 10}, {3, 20}, {500 * 30.0 / 24, -1}};
  EXPECT_EQ(keysOf(earlier[0], MTime::kNTSCFrame), firstTake);
  const MObject wrist = curveFeeding("RightHand.rotateX");

  // The second take, later in the scene: the same curve nodes receive its keys.
  ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(60.0, MTime::kNTSCFrame)));
  setClockNs(kStartNs);
  driver_->StartRecord();
  appendSamples({0, 1000});  // frames 60 and 90
  driver_->StopRecord();
  EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToDistance), distanceCurves);
  EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToAngular), angularCurves);
  EXPECT_EQ(curveFeeding("RightHand.rotateX"), wrist);
  const std::vector<double> xs = {0, 3, 60, 90, 500 * 30.0 / 24};
  std::vector<double> keyFrames;
  for (const auto& key : keysOf(earlier[0], MTime::kNTSCFrame)) keyFrames.push_back(key.first);
  EXPECT_EQ(keyFrames, xs);
  // Once the wrist's curve is found among the existing ones, it takes the hand's value last.
  const std::vector<std::pair<double, double>> wristKeys = {
      {0, sampleAt(0, 1).bodyEuler[18][0]},
      {3, sampleAt(0, 2).bodyEuler[18][0]},
      {60, sampleAt(0, 1).rightHandEuler[0][0]},
      {90, sampleAt(0, 2).rightHandEuler[0][0]},
  };
  EXPECT_EQ(keysOf(wrist, MTime::kNTSCFrame), wristKeys);
}

TEST_F(RecordingTest, BlendShapeCurvesAreFoundByTheTargetNameEndingTheirName) {
  maya::testing::HeadRigOptions options;
  options.meshes = {maya::testing::defaultFaceMeshes()[0]};  // Face: weight[k] is face slot k's target
  options.meshes[0].blendShapeName = "blendShape1";
  const maya::testing::HeadRig head = maya::testing::buildHeadRig(options);
  const MObject blendShape = head.meshes[0].blendShape;
  Scene& scene = Scene::current();
  const std::string jawOpen = maya::testing::faceTargetName(FaceSlot::JawOpen);
  const std::string blink = maya::testing::faceTargetName(FaceSlot::EyeBlinkLeft);
  const std::string mouthClose = maya::testing::faceTargetName(FaceSlot::MouthClose);
  const MObject reused = maya::testing::addAnimCurve(scene.plug(blendShape, jawOpen), MFnAnimCurve::kAnimCurveTU,
                                                     "blendShape1_" + jawOpen, {});
  const MObject misnamed = maya::testing::addAnimCurve(scene.plug(blendShape, blink), MFnAnimCurve::kAnimCurveTU,
                                                       blink + "_blendShape1", {{1, 0.5}});
  std::array<std::string, kFaceSlotCount> targets;
  std::array<std::int32_t, kFaceSlotCount> weights;
  weights.fill(-1);
  for (int k : {FaceSlot::JawOpen, FaceSlot::EyeBlinkLeft, FaceSlot::MouthClose}) {
    targets[k] = maya::testing::faceTargetName(k);
    weights[k] = k;
  }
  bindBlendShape(blendShape, targets, weights);
  driver_->flags |= DriverFlags::ExpressionOn;
  driver_->expressionMode = ExpressionMode::BlendShape;

  startAt("film", 0);
  appendSamples({0, 42, 84});  // frames 0, 1, 2
  driver_->StopRecord();

  auto expectedKeys = [](int slot) {
    std::vector<std::pair<double, double>> keys;
    for (int i = 0; i < 3; ++i) keys.emplace_back(i, sampleAt(0, i + 1).blend[slot]);
    return keys;
  };
  EXPECT_EQ(curveFeeding("blendShape1." + jawOpen), reused);
  EXPECT_EQ(keysOf(reused), expectedKeys(FaceSlot::JawOpen));
  // A curve whose name only starts with the target is not found: it gets none of the take's keys.
  // Keying the target in search of a curve gave it one at the current time, frame 0, with the value
  // the curve itself held there.
  const std::vector<std::pair<double, double>> misnamedKeys = {{0, 0.5}, {1, 0.5}};
  EXPECT_EQ(keysOf(misnamed), misnamedKeys);
  // The target without a curve got one by keying, named after the node and the target.
  const MObject made = scene.findNode("blendShape1_" + mouthClose);
  ASSERT_FALSE(made.isNull());
  EXPECT_EQ(curveFeeding("blendShape1." + mouthClose), made);
  EXPECT_EQ(keysOf(made), expectedKeys(FaceSlot::MouthClose));
  EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToUnitless), 3);
}

TEST_F(RecordingTest, DeletedNodesLeaveEveryBindingAndTheBakeKeysOnlyWhatExists) {
  Scene& scene = Scene::current();
  const maya::testing::CharacterRig character = maya::testing::buildCharacterRig();
  const maya::testing::HeadRig head = maya::testing::buildHeadRig();  // Face, Teeth, Eyes
  const maya::testing::ControllerRig metaHuman = maya::testing::buildMetaHumanControllerRig();
  bindCharacter(character);
  // Face and Teeth both carry jawOpen; Face alone carries eyeBlinkLeft.
  std::array<std::string, kFaceSlotCount> targets;
  targets[FaceSlot::JawOpen] = "jawOpen";
  targets[FaceSlot::EyeBlinkLeft] = "eyeBlinkLeft";
  std::array<std::int32_t, kFaceSlotCount> faceWeights, teethWeights;
  faceWeights.fill(-1);
  teethWeights.fill(-1);
  faceWeights[FaceSlot::JawOpen] = FaceSlot::JawOpen;
  faceWeights[FaceSlot::EyeBlinkLeft] = FaceSlot::EyeBlinkLeft;
  teethWeights[FaceSlot::JawOpen] = 0;
  std::array<std::string, kFaceSlotCount> teethTargets;
  teethTargets[FaceSlot::JawOpen] = "jawOpen";
  bindBlendShape(head.meshes[0].blendShape, targets, faceWeights);
  bindBlendShape(head.meshes[1].blendShape, teethTargets, teethWeights);
  bindMetaHuman(metaHuman);
  const std::string face = MFnDependencyNode(head.meshes[0].blendShape).name().str();
  const std::string teeth = MFnDependencyNode(head.meshes[1].blendShape).name().str();
  constexpr int kLeftEye = 16;  // CTRL_L_eye

  // As the window does: every node the host is about to delete leaves the driver's bindings.
  MStatus status;
  const MCallbackId removed = MDGMessage::addNodeRemovedCallback(
      [](MObject& node, void* driver) { static_cast<ModelDriver*>(driver)->ReleaseDeletedNode(node); }, "dependNode",
      driver_.get(), &status);
  ASSERT_TRUE(status);
  // The teeth's deformer (not the face's), a controller, and the right hand with its fingers.
  ASSERT_TRUE(scene.deleteNode(head.meshes[1].blendShape));
  ASSERT_TRUE(scene.deleteNode(metaHuman.controllers[kLeftEye]));
  ASSERT_TRUE(scene.deleteNode(character.body[kRightHandBodyJoint]));
  MMessage::removeCallback(removed);

  EXPECT_EQ(driver_->blendShapeBindings.size(), 1u);
  EXPECT_EQ(driver_->blendShapeBindings.front().nodeName, face);
  EXPECT_EQ(driver_->metaHumanControllers[kLeftEye], nullptr);
  EXPECT_NE(driver_->metaHumanControllers[kLeftEye + 1], nullptr);
  EXPECT_EQ(driver_->bodyJoints[kRightHandBodyJoint], nullptr);
  EXPECT_NE(driver_->bodyJoints[kRightHandBodyJoint - 1], nullptr);  // the lower arm stays
  for (int j = 0; j < kHandJointCount; ++j) {
    EXPECT_EQ(driver_->rightHandJoints[j], nullptr) << j;
    EXPECT_NE(driver_->leftHandJoints[j], nullptr) << j;
  }
  EXPECT_EQ(driver_->leftHandJoints[0], driver_->bodyJoints[kLeftHandBodyJoint]);

  // Two takes, blend shapes and then controllers, with the motion: no error, and keys on what is
  // left, nothing on what is gone.
  maya::takeHostMessages();
  driver_->flags |= DriverFlags::MotionOn | DriverFlags::ExpressionOn;
  for (const ExpressionMode mode : {ExpressionMode::BlendShape, ExpressionMode::MetaHuman}) {
    driver_->expressionMode = mode;
    startAt("film", 0);
    appendSamples({0, 42});
    driver_->StopRecord();
  }
  for (const maya::HostMessage& message : maya::takeHostMessages()) {
    EXPECT_NE(message.kind, maya::MessageKind::Error) << message.text;
  }
  for (const std::string& plug : {face + ".jawOpen", face + ".eyeBlinkLeft",
                                 MFnDependencyNode(character.body[kRightHandBodyJoint - 1]).name().str() + ".rotateX",
                                 MFnDependencyNode(character.leftHand[5]).name().str() + ".rotateX",
                                 MFnDependencyNode(metaHuman.controllers[kLeftEye + 1]).name().str() + ".translateY"}) {
    const MObject curve = curveFeeding(plug);
    ASSERT_FALSE(curve.isNull()) << plug;
    EXPECT_EQ(MFnAnimCurve(curve).numKeys(), 2u) << plug;
  }
  for (MItDependencyNodes it(MFn::kAnimCurve); !it.isDone(); it.next()) {
    const std::string name = MFnDependencyNode(it.thisNode()).name().str();
    EXPECT_EQ(name.find(teeth), std::string::npos) << name;
  }
}

TEST_F(RecordingTest, MetaHumanCurvesAreFoundByControllerNameAndSuffix) {
  maya::testing::ControllerRigOptions options;
  options.prefix = "face:";
  const maya::testing::ControllerRig rig = maya::testing::buildMetaHumanControllerRig(options);
  Scene& scene = Scene::current();
  // CTRL_C_jaw's translateY curve of an earlier take (reused); a curve named CTRL_L_eye_translateX1
  // elsewhere: its prefix CTRL_L_eye_ would do, but its suffix is "ranslateX1".
  const MObject jawY = maya::testing::addAnimCurve(scene.plug(rig.controllers[21], "translateY"),
                                                   MFnAnimCurve::kAnimCurveTL, "face:CTRL_C_jaw_translateY", {});
  const MObject other = scene.createNode("transform", "other");
  const MObject eyeX1 = maya::testing::addAnimCurve(scene.plug(other, "translateX"), MFnAnimCurve::kAnimCurveTL,
                                                    "CTRL_L_eye_translateX1", {});
  // Only CTRL_L_eye (16) and CTRL_C_jaw (21) bound.
  maya::testing::ControllerRig bound = rig;
  for (std::size_t i = 0; i < bound.controllers.size(); ++i) {
    if (i != 16 && i != 21) bound.controllers[i] = MObject();
  }
  bindMetaHuman(bound);
  driver_->flags |= DriverFlags::ExpressionOn;
  driver_->expressionMode = ExpressionMode::MetaHuman;

  startAt("film", 0);
  appendSamples({0, 42});
  driver_->StopRecord();

  auto keysFrom = [](int controller, int axis) {
    return std::vector<std::pair<double, double>>{{0, sampleAt(0, 1).metaHuman[controller][axis]},
                                                  {1, sampleAt(0, 2).metaHuman[controller][axis]}};
  };
  EXPECT_EQ(keysOf(jawY), keysFrom(21, 1));
  EXPECT_TRUE(keysOf(eyeX1).empty());
  // New curves: both of CTRL_L_eye's, and CTRL_C_jaw's translateX; nothing for anything else.
  for (const auto& [plug, controller, axis] : {std::tuple{"face:CTRL_L_eye.translateX", 16, 0},
                                              std::tuple{"face:CTRL_L_eye.translateY", 16, 1},
                                              std::tuple{"face:CTRL_C_jaw.translateX", 21, 0}}) {
    const MObject curve = curveFeeding(plug);
    ASSERT_FALSE(curve.isNull()) << plug;
    EXPECT_EQ(keysOf(curve), keysFrom(controller, axis)) << plug;
  }
  EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToDistance), 5);
}

TEST_F(RecordingTest, PanelCurvesKeyBothAxesOfTheEyesOnly) {
  const maya::testing::ControllerRig rig = maya::testing::buildPanelControllerRig();
  bindPanel(rig);
  driver_->flags |= DriverFlags::ExpressionOn;
  driver_->expressionMode = ExpressionMode::Panel;
  startAt("film", 0);
  appendSamples({0, 42});
  driver_->StopRecord();

  EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToDistance), 46 + 2);
  for (int i = 0; i < kPanelControllerCount; ++i) {
    const std::string name = maya::testing::kPanelControllerNames[i];
    const std::vector<std::pair<double, double>> y = {{0, sampleAt(0, 1).panel[i][1]}, {1, sampleAt(0, 2).panel[i][1]}};
    EXPECT_EQ(keysOf(curveFeeding(name + ".translateY")), y) << name;
    const MObject x = curveFeeding(name + ".translateX");
    EXPECT_EQ(!x.isNull(), i == 10 || i == 11) << name;
  }
}

TEST_F(RecordingTest, ATakeEndedWithoutABakeNeverJoinsTheNext) {
  const maya::testing::CharacterRig rig = maya::testing::buildCharacterRig();
  bindCharacter(rig);
  driver_->flags |= DriverFlags::MotionOn;
  driver_->sdk.localPort = 0;
  // Two ways a take ends without StopRecord: the window clears the flag, or Disconnect (with the
  // handle open) clears it.
  for (const bool disconnect : {false, true}) {
    SCOPED_TRACE(disconnect ? "Disconnect" : "window");
    maya::testing::resetHost();
    const maya::testing::CharacterRig fresh = maya::testing::buildCharacterRig();
    driver_->ClearMotionBinding();
    bindCharacter(fresh);
    if (disconnect) {
      ASSERT_TRUE(driver_->sdk.Open());
    }

    startAt("film", 0);
    appendSamples({0, 42, 84});
    if (disconnect) {
      driver_->Disconnect();
      EXPECT_FALSE(driver_->sdk.IsOpen());
    } else {
      driver_->flags &= ~DriverFlags::Recording;
    }
    EXPECT_FALSE(driver_->flags.load() & DriverFlags::Recording);
    EXPECT_EQ(driver_->recordedFrames.size(), 3u);  // nothing baked yet

    // The next take starts at frame 50, 10 s later.
    ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(50.0, MTime::kFilm)));
    setClockNs(kStartNs + 10'000 * kMs);
    driver_->StartRecord();
    EXPECT_TRUE(driver_->recordedFrames.empty());
    driver_->recordedFrames.push_back(sampleAt(kStartNs + 10'000 * kMs, 1));
    driver_->StopRecord();
    const std::vector<std::pair<double, double>> keys = {{50, 1.0}};
    EXPECT_EQ(keysOf(curveFeeding("Hips.rotateX")), keys);
  }
}

TEST_F(RecordingTest, OnlyThePartsOnAtBakeTimeAreBaked) {
  const maya::testing::CharacterRig rig = maya::testing::buildCharacterRig();
  const std::vector<MObject> earlier = maya::testing::addTransformCurves(rig.body[0], true, true, {{7, 1}});
  bindCharacter(rig);
  bindMetaHuman(maya::testing::buildMetaHumanControllerRig());
  driver_->expressionMode = ExpressionMode::MetaHuman;
  driver_->flags |= DriverFlags::MotionOn | DriverFlags::ExpressionOn;
  startAt("film", 0);
  appendSamples({0, 42});
  // Motion switched off before the stop: no motion curve is looked at, made or keyed.
  driver_->flags &= ~DriverFlags::MotionOn;
  driver_->StopRecord();
  for (const MObject& curve : earlier) {
    EXPECT_EQ(keysOf(curve).size(), 1u);
  }
  EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToAngular), 3);
  EXPECT_EQ(countNodes(MFn::kAnimCurveTimeToDistance), 3 + 70 + 7);  // hips, then the controllers' curves
}

TEST_F(RecordingTest, EveryFunctionSetIsReleasedOnce) {
  const long before = maya::liveFunctionSetCount();
  bindCharacter(maya::testing::buildCharacterRig());
  bindMetaHuman(maya::testing::buildMetaHumanControllerRig());
  bindPanel(maya::testing::buildPanelControllerRig());
  const maya::testing::HeadRig head = maya::testing::buildHeadRig();
  std::array<std::string, kFaceSlotCount> targets;
  std::array<std::int32_t, kFaceSlotCount> weights;
  for (int k = 0; k < kFaceSlotCount; ++k) {
    targets[k] = maya::testing::faceTargetName(k);
    weights[k] = k;
  }
  bindBlendShape(head.meshes[0].blendShape, targets, weights);
  driver_->flags |= DriverFlags::MotionOn | DriverFlags::ExpressionOn;

  // Each facial target once, then all of them again: the second round finds the curves of the
  // first and replaces the function sets it holds.
  std::vector<long> counts;
  double frame = 0;
  for (int round = 0; round < 2; ++round) {
    for (ExpressionMode mode : {ExpressionMode::BlendShape, ExpressionMode::MetaHuman, ExpressionMode::Panel}) {
      driver_->expressionMode = mode;
      startAt("film", frame += 10);
      appendSamples({0, 42});
      driver_->StopRecord();
    }
    counts.push_back(maya::liveFunctionSetCount());
  }
  EXPECT_EQ(counts[0], counts[1]);
  driver_.reset();
  EXPECT_EQ(maya::liveFunctionSetCount(), before);
}

TEST_F(RecordingTest, ABusyLockSkipsTheFrame) {
  const maya::testing::CharacterRig rig = maya::testing::buildCharacterRig();
  bindCharacter(rig);
  bindPanel(maya::testing::buildPanelControllerRig());
  driver_->flags |= DriverFlags::MotionOn | DriverFlags::ExpressionOn;
  driver_->expressionMode = static_cast<ExpressionMode>(3);  // not a mode: no facial target
  {
    auto lock = driver_->sdk.LockFrame();
    driver_->frame->bodyEuler[3][2] = 0.5;
    driver_->frame->panel[18][1] = 0.75;
  }
  startAt("film", 0);
  auto rotateZ = [&] { return Scene::current().plug(rig.body[3], "rotateZ").asDouble(); };

  driver_->mutex.lock();  // held by a binding operation, say
  driver_->Slot_RequestDataAndDriveModel();
  driver_->mutex.unlock();
  EXPECT_EQ(rotateZ(), 0.0);
  driver_->Slot_RequestDataAndDriveModel();
  EXPECT_EQ(rotateZ(), 0.5);
  EXPECT_EQ(Scene::current().findPlug("JawOpen_ctrl.translateY").asDouble(), 0.0);
  driver_->expressionMode = ExpressionMode::Panel;
  driver_->Slot_RequestDataAndDriveModel();
  EXPECT_EQ(Scene::current().findPlug("JawOpen_ctrl.translateY").asDouble(), 0.75);
}

}  // namespace
}  // namespace kinolyt::plugin
