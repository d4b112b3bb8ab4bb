// The model driver end to end with the real SDK library and the capture simulator on loopback: it
// connects, its receive thread converts the frames and the drive slot applies them on this (the
// host's main) thread to a character, a blend-shape node and the two facial controller rigs; what
// arrives is checked against the simulator's own frames through rotation_math.h. Recording through
// the receive thread, the thread's lifecycle, and the SDK calls of failing connects and of a
// destruction (through stand-in entry points). Run under ThreadSanitizer as well.
#include <dirent.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/head_rig.h"
#include "platform/maya/testing/rig_names.h"
#include "platform/os/thread_start.h"
#include "plugin/face_slots.h"
#include "sdk/motion/joint_set.h"
#include "tests/plugin/driver_fixture.h"
#include "tests/plugin/rotation_math.h"
#include "tools/capture_simulator/capture_simulator.h"

// Qt is not built with ThreadSanitizer: its queued delivery of the frame signal synchronises
// through locks of its own that the sanitizer cannot see, so the memory calls Qt makes on both
// threads (allocating and moving its lists of posted events) would read as races. The calls Qt
// makes are left out; the driver's own data is checked all the same.
extern "C" __attribute__((visibility("default"))) const char* __tsan_default_suppressions() {
  return "called_from_lib:libQt5Core.so.5\n";
}

namespace kinolyt::plugin {
namespace {

using maya::Scene;
using test::Mat3;

// SDK axes to scene axes with Y up: (x, y, z) -> (-x, z, y).
const Mat3 kToYUp = {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
// Rotations arrive as 16-bit numbers on the wire; positions to the millimetre; weights as bytes.
constexpr double kRotationTolerance = 2e-3;
constexpr double kCentimetreTolerance = 1.0;
constexpr double kWeightTolerance = 1e-6;

Mat3 matrixOf(const double q[4]) { return test::quaternionMatrix(q[0], q[1], q[2], q[3]); }

// The rotation of (rotateX, rotateY, rotateZ) radians in order XYZ.
Mat3 fromEuler(const double radians[3]) {
  const double toDegrees = 180.0 / test::kPi;
  return test::multiply(test::rotationZ(radians[2] * toDegrees),
                        test::multiply(test::rotationY(radians[1] * toDegrees), test::rotationX(radians[0] * toDegrees)));
}

// A joint's local rotation as the simulator sent it, carried into the scene's axes.
Mat3 sceneLocal(const double parent[4], const double child[4]) {
  const Mat3 local = test::multiply(test::transpose(matrixOf(parent)), matrixOf(child));
  return test::multiply(kToYUp, test::multiply(local, test::transpose(kToYUp)));
}

Mat3 jointRotation(const MObject& joint) {
  double rotation[3];
  MTransformationMatrix::RotationOrder order;
  MFnTransform(joint).getRotation(rotation, order);
  return fromEuler(rotation);
}

int threadCount() {
  int count = 0;
  if (DIR* tasks = opendir("/proc/self/task")) {
    while (dirent* entry = readdir(tasks)) count += entry->d_name[0] != '.';
    closedir(tasks);
  }
  return count;
}

// Calls of each SDK entry point, through stand-ins that answer as configured.
struct FakeSdk {
  static inline int isOpen, open, setProtocol, request, getTpose, setTpose, receive, remove, close;
  static inline bool opened, openSucceeds, requestSucceeds, tposeAvailable;

  static void reset() {
    isOpen = open = setProtocol = request = getTpose = setTpose = receive = remove = close = 0;
    opened = false;
    openSucceeds = requestSucceeds = tposeAvailable = true;
  }
  static void install(SdkClient& sdk) {
    sdk.library.UdpIsOpen = [](int) { return ++isOpen, opened; };
    sdk.library.UdpOpen = [](int, int) { return ++open, opened = openSucceeds; };
    sdk.library.SetProtocol = [](int, int) { ++setProtocol; };
    sdk.library.UdpSendRequestConnect = [](int, const char*, int) { return ++request, requestSucceeds; };
    sdk.library.UdpGetRecvInitialTposePosition = [](int, const char*, int, int, float[23][3], float[20][3],
                                                    float[20][3]) { return ++getTpose, tposeAvailable; };
    sdk.library.UdpSetPositionInInitialTpose = [](int, const char*, int, int, const float[23][3],
                                                  const float[20][3], const float[20][3]) { return ++setTpose, true; };
    sdk.library.UdpRecvOriginalMocapData = [](int, const char*, int, MocapData*) { return ++receive, false; };
    sdk.library.UdpRemove = [](int, const char*, int) { return ++remove, true; };
    sdk.library.UdpClose = [](int) {
      ++close;
      opened = false;
    };
  }
};

class ModelDriverTest : public test::DriverTest {
 protected:
  void startSimulator() {
    sim::SimulatorOptions options;
    options.protocol = 0;
    options.rate = 100;
    simulator_ = std::make_unique<sim::CaptureSimulator>(options);
    ASSERT_TRUE(simulator_->start()) << simulator_->error();
    driver_->sdk.ip = "127.0.0.1";
    driver_->sdk.broadcastPort = simulator_->port();
    driver_->sdk.localPort = 0;  // any free port
  }

  void TearDown() override {
    driver_.reset();  // disconnects before the simulator goes
    if (simulator_) simulator_->stop();
    test::DriverTest::TearDown();
  }

  // Connect as the window's button does, a few times over so that a slow machine's late T-pose
  // does not fail the test (a failed connect leaves the handle open and changes nothing else).
  bool connect() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (driver_->Connect(0)) return true;
    }
    return false;
  }

  // Sends `frame` and runs the event loop until the bound body and hand joints hold its rotations.
  // The frame is sent again now and then: a streamed frame still under way when the stream was
  // stopped may arrive after it and take its place.
  bool driveFrame(int frame) {
    const sim::SingleFrame sent = sim::makeSingleFrame(simulator_->performer(), frame, simulator_->options().content);
    auto nextSend = std::chrono::steady_clock::now();
    return pumpUntil([&] {
      if (std::chrono::steady_clock::now() >= nextSend) {
        simulator_->sendFrame(frame);
        nextSend += std::chrono::milliseconds(250);
      }
      return worstJointError(sent) < kRotationTolerance;
    });
  }

  // The largest difference between a bound joint's rotation and what the simulator sent.
  double worstJointError(const sim::SingleFrame& sent) const {
    double worst = test::maxDifference(jointRotation(rig_.body[0]), test::multiply(kToYUp, test::multiply(
                                                                         matrixOf(sent.body[0]), test::transpose(kToYUp))));
    for (int j = 1; j < kBodyJointCount; ++j) {
      worst = std::fmax(worst, test::maxDifference(jointRotation(rig_.body[j]),
                                                   sceneLocal(sent.body[kBodyJointParents[j]], sent.body[j])));
    }
    for (int j = 1; j < kHandJointCount; ++j) {
      if (driver_->rightHandJoints[j] != nullptr) {
        worst = std::fmax(worst, test::maxDifference(jointRotation(rig_.rightHand[j]),
                                                     sceneLocal(sent.right[kHandJointParents[j]], sent.right[j])));
      }
      if (driver_->leftHandJoints[j] != nullptr) {
        worst = std::fmax(worst, test::maxDifference(jointRotation(rig_.leftHand[j]),
                                                     sceneLocal(sent.left[kHandJointParents[j]], sent.left[j])));
      }
    }
    return worst;
  }

  void setExpressionMode(ExpressionMode mode) {
    QMutexLocker locker(&driver_->mutex);  // as the window changes it
    driver_->expressionMode = mode;
  }

  std::unique_ptr<sim::CaptureSimulator> simulator_;
  maya::testing::CharacterRig rig_;
};

TEST_F(ModelDriverTest, DrivesWhatIsBoundWithTheFramesTheCaptureApplicationSends) {
  startSimulator();
  rig_ = maya::testing::buildCharacterRig();
  bindCharacter(rig_);
  // Left index 2 stays unbound: it is never driven.
  delete driver_->leftHandJoints[6];
  driver_->leftHandJoints[6] = nullptr;
  const maya::testing::HeadRig head = maya::testing::buildHeadRig();
  const MObject face = head.meshes[0].blendShape;  // weight[k] is face slot k's target
  std::array<std::string, kFaceSlotCount> targets;
  std::array<std::int32_t, kFaceSlotCount> weights;
  for (int k = 0; k < kFaceSlotCount; ++k) {
    targets[k] = maya::testing::faceTargetName(k);
    weights[k] = k == FaceSlot::TongueOut ? -1 : 51 - k;  // reversed, the last slot unbound
  }
  bindBlendShape(face, targets, weights);
  bindMetaHuman(maya::testing::buildMetaHumanControllerRig());
  bindPanel(maya::testing::buildPanelControllerRig());
  driver_->flags |= DriverFlags::MotionOn | DriverFlags::ExpressionOn;

  ASSERT_TRUE(connect());
  EXPECT_EQ(driver_->flags.load(), DriverFlags::Connected | DriverFlags::MotionOn | DriverFlags::ExpressionOn);
  EXPECT_TRUE(driver_->receiveThread.joinable());

  // The performer walks: the legs follow the stream, frame after frame.
  std::vector<double> swing;
  EXPECT_TRUE(pumpUntil([&] {
    double rotation[3];
    MTransformationMatrix::RotationOrder order;
    MFnTransform(rig_.body[1]).getRotation(rotation, order);
    if (swing.empty() || swing.back() != rotation[0]) swing.push_back(rotation[0]);
    return swing.size() >= 10;
  }));
  simulator_->stopStreaming();  // from here on only the frames sent below

  Scene& scene = Scene::current();
  auto translation = [&](const std::string& node) {
    const MObject object = scene.findNode(node);
    return MFnTransform(object).getTranslation(MSpace::kTransform);
  };
  struct Step {
    int frame;
    ExpressionMode mode;
  };
  for (const Step& step : {Step{3, ExpressionMode::BlendShape}, Step{40, ExpressionMode::MetaHuman},
                           Step{77, ExpressionMode::Panel}}) {
    SCOPED_TRACE(::testing::Message() << "frame " << step.frame);
    setExpressionMode(step.mode);
    ASSERT_TRUE(driveFrame(step.frame));
    const sim::SingleFrame sent = sim::makeSingleFrame(simulator_->performer(), step.frame, simulator_->options().content);
    double weight[kFaceSlotCount];
    for (int k = 0; k < kFaceSlotCount; ++k) weight[k] = sent.face[k] / 100.0;

    // The hips take the root; the unbound joint keeps its rest rotation.
    const sim::SimTpose at = simulator_->performer().positions(0, step.frame);
    const MVector hips = MFnTransform(rig_.body[0]).getTranslation(MSpace::kTransform);
    EXPECT_NEAR(hips.x, -100 * at.body[0][0], kCentimetreTolerance);
    EXPECT_NEAR(hips.y, 100 * at.body[0][2], kCentimetreTolerance);
    EXPECT_NEAR(hips.z, 100 * at.body[0][1], kCentimetreTolerance);
    double rest[3];
    MTransformationMatrix::RotationOrder order;
    MFnTransform(rig_.leftHand[6]).getRotation(rest, order);
    EXPECT_EQ(rest[0], 0.0);
    EXPECT_EQ(rest[1], 0.0);
    EXPECT_EQ(rest[2], 0.0);

    switch (step.mode) {
      case ExpressionMode::BlendShape: {
        MFnBlendShapeDeformer deformer(face);
        for (int k = 0; k < FaceSlot::TongueOut; ++k) {
          EXPECT_NEAR(deformer.weight(51 - k), weight[k], kWeightTolerance) << "slot " << k;
        }
        EXPECT_EQ(deformer.weight(0), 0.0f);  // weight[0] takes the unbound slot
        break;
      }
      case ExpressionMode::MetaHuman: {
        const MVector jaw = translation("CTRL_C_jaw");
        EXPECT_NEAR(jaw.x, weight[FaceSlot::JawRight] - weight[FaceSlot::JawLeft], kWeightTolerance);
        EXPECT_NEAR(jaw.y, weight[FaceSlot::JawOpen], kWeightTolerance);
        const MVector eye = translation("CTRL_L_eye");
        EXPECT_NEAR(eye.x, weight[FaceSlot::EyeLookOutLeft] - weight[FaceSlot::EyeLookInLeft], kWeightTolerance);
        EXPECT_NEAR(eye.y, weight[FaceSlot::EyeLookUpLeft] - weight[FaceSlot::EyeLookDownLeft], kWeightTolerance);
        EXPECT_NEAR(translation("CTRL_C_tongue_inOut").y, -weight[FaceSlot::TongueOut], kWeightTolerance);
        break;
      }
      case ExpressionMode::Panel: {
        for (int i : {0, 9, 12, 45}) {
          const int slot = i < 10 ? i : i + 6;
          EXPECT_NEAR(translation(maya::testing::kPanelControllerNames[i]).y, weight[slot], kWeightTolerance) << i;
        }
        const MVector eye = translation("EyeRight_ctrl");
        EXPECT_NEAR(eye.x, weight[FaceSlot::EyeLookOutRight] - weight[FaceSlot::EyeLookInRight], kWeightTolerance);
        EXPECT_NEAR(eye.y, weight[FaceSlot::EyeLookUpRight] - weight[FaceSlot::EyeLookDownRight], kWeightTolerance);
        break;
      }
    }
  }

  // Reconnecting (before a rebind, say) keeps the receive thread and the state.
  const std::thread::id receiver = driver_->receiveThread.get_id();
  bool reconnected = false;
  for (int attempt = 0; attempt < 5 && !reconnected; ++attempt) reconnected = driver_->Reconnect();
  EXPECT_TRUE(reconnected);
  EXPECT_EQ(driver_->receiveThread.get_id(), receiver);
  EXPECT_EQ(driver_->flags.load(), DriverFlags::Connected | DriverFlags::MotionOn | DriverFlags::ExpressionOn);
  simulator_->stopStreaming();
  EXPECT_TRUE(driveFrame(150));

  driver_->Disconnect();
  EXPECT_EQ(driver_->flags.load(), DriverFlags::MotionOn | DriverFlags::ExpressionOn);
  EXPECT_FALSE(driver_->receiveThread.joinable());
  EXPECT_FALSE(driver_->sdk.IsOpen());
  EXPECT_TRUE(pumpUntil([&] { return simulator_->removeRequests() > 0; }));
}

TEST_F(ModelDriverTest, RecordingStopsAtTheEndOfTheRangeThenLiveDriveGoesOn) {
  startSimulator();
  rig_ = maya::testing::buildCharacterRig();
  bindCharacter(rig_);
  driver_->flags |= DriverFlags::MotionOn;
  int stops = 0;
  QObject::connect(driver_.get(), &ModelDriver::Signal_StopRecord, driver_.get(), [&] {
    ++stops;
    driver_->StopRecord();  // as the window's stop slot does
  });
  ASSERT_TRUE(connect());
  simulator_->stopStreaming();
  ASSERT_TRUE(driveFrame(20));
  const int threadsConnected = threadCount();

  // Film from frame 1 with the range ending at 13: half a second. No new frame arrives meanwhile;
  // every pass is sampled all the same.
  ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(1.0, MTime::kFilm)));
  ASSERT_TRUE(MAnimControl::setMaxTime(MTime(13.0, MTime::kFilm)));
  driver_->StartRecord();
  ASSERT_TRUE(pumpUntil([&] { return !(driver_->flags.load() & DriverFlags::Recording); }));
  EXPECT_EQ(stops, 1);
  const double end = MAnimControl::currentTime().value();
  EXPECT_GT(end, 13.0);
  EXPECT_EQ(driver_->flags.load(), DriverFlags::Connected | DriverFlags::MotionOn);
  EXPECT_TRUE(driver_->receiveThread.joinable());
  EXPECT_EQ(threadCount(), threadsConnected);  // the old receive thread ended, one new one runs
  EXPECT_EQ(recordedCount(), 0u);

  // The held frame is in every key, from the start to where the slider stopped.
  SkeletonFrame held;
  driver_->sdk.CopyFrame(held);
  const MObject spine = Scene::current().findPlug("Spine2.rotateY").source().node();
  MFnAnimCurve keys(spine);
  ASSERT_GT(keys.numKeys(), 1u);
  for (unsigned int i = 0; i < keys.numKeys(); ++i) {
    EXPECT_EQ(keys.value(i), held.bodyEuler[11][1]);
    EXPECT_GE(keys.time(i).value(), 1.0);
    EXPECT_LE(keys.time(i).value(), end + 24);  // samples taken until the thread was joined
  }
  EXPECT_EQ(stops, 1);

  // Live driving goes on after the bake.
  EXPECT_TRUE(driveFrame(90));

  // A recording still running when the driver goes is baked, and the connection removed.
  const unsigned int keysBefore = keys.numKeys();
  ASSERT_TRUE(MAnimControl::setMaxTime(MTime(1e6, MTime::kFilm)));
  ASSERT_TRUE(MAnimControl::setCurrentTime(MTime(100.0, MTime::kFilm)));
  driver_->StartRecord();
  ASSERT_TRUE(pumpUntil([&] { return recordedCount() >= 3; }));
  driver_.reset();
  EXPECT_GT(keys.numKeys(), keysBefore);
  EXPECT_TRUE(pumpUntil([&] { return simulator_->removeRequests() > 0; }));
}

TEST_F(ModelDriverTest, AFailedConnectSaysWhyAndLeavesNoHandleOpen) {
  struct Case {
    const char* name;
    const char* ip;
    bool entryMissing, openSucceeds, requestSucceeds, tposeAvailable;
    int isOpen, setProtocol, request, getTpose, remove, close;
    ConnectFailure failure;
  };
  const Case cases[] = {
      // Before any SDK call: a library without all its entry points, an address the SDK cannot use.
      {"an entry point missing", "127.0.0.1", true, true, true, true, 0, 0, 0, 0, 0, 0, ConnectFailure::NoSdkLibrary},
      {"an address with five parts", "127.0.0.1.5", false, true, true, true, 0, 0, 0, 0, 0, 0, ConnectFailure::BadAddress},
      {"a host name", "localhost", false, true, true, true, 0, 0, 0, 0, 0, 0, ConnectFailure::BadAddress},
      {"an empty address", "", false, true, true, true, 0, 0, 0, 0, 0, 0, ConnectFailure::BadAddress},
      {"UdpOpen fails", "127.0.0.1", false, false, true, true, 1, 0, 0, 0, 0, 0, ConnectFailure::LocalPortUnavailable},
      {"the request fails", "127.0.0.1", false, true, false, true, 1, 1, 1, 0, 0, 1, ConnectFailure::RequestNotSent},
      {"no T-pose within a second", "127.0.0.1", false, true, true, false, 1, 1, 1, 3, 1, 1, ConnectFailure::NoTpose},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeSdk::reset();
    FakeSdk::install(driver_->sdk);
    if (c.entryMissing) driver_->sdk.library.UdpRecvOriginalMocapData = nullptr;
    driver_->sdk.ip = c.ip;
    FakeSdk::openSucceeds = c.openSucceeds;
    FakeSdk::requestSucceeds = c.requestSucceeds;
    FakeSdk::tposeAvailable = c.tposeAvailable;
    std::uint64_t ticks = 0;
    driver_->sdk.tickClock = [&ticks] { return ticks += 400; };  // a second passes in three polls

    ConnectFailure failure = ConnectFailure::None;
    EXPECT_FALSE(driver_->Connect(1, &failure));
    EXPECT_EQ(failure, c.failure);
    EXPECT_EQ(driver_->flags.load(), 0u);
    EXPECT_FALSE(driver_->receiveThread.joinable());
    EXPECT_FALSE(FakeSdk::opened);  // no receiver is left on the port the fields named
    EXPECT_EQ(FakeSdk::isOpen, c.isOpen);
    EXPECT_EQ(FakeSdk::open, c.isOpen);
    EXPECT_EQ(FakeSdk::setProtocol, c.setProtocol);
    EXPECT_EQ(FakeSdk::request, c.request);
    EXPECT_EQ(FakeSdk::getTpose, c.getTpose);
    EXPECT_EQ(FakeSdk::remove, c.remove);
    EXPECT_EQ(FakeSdk::close, c.close);
    EXPECT_EQ(FakeSdk::receive + FakeSdk::setTpose, 0);
    FakeSdk::opened = false;
  }
}

TEST_F(ModelDriverTest, AReceiveThreadThatCannotStartIsReportedAndLeavesTheDriverDisconnected) {
  FakeSdk::reset();
  FakeSdk::install(driver_->sdk);
  driver_->sdk.ip = "127.0.0.1";
  auto errors = [] {
    int count = 0;
    for (const maya::HostMessage& message : maya::takeHostMessages()) {
      count += message.kind == maya::MessageKind::Error &&
               message.text.find("receive thread could not be started") != std::string::npos;
    }
    return count;
  };
  maya::takeHostMessages();

  // At connect: false, not connected, no thread, one error shown.
  os::failThreadStarts(1);
  ConnectFailure failure = ConnectFailure::None;
  EXPECT_FALSE(driver_->Connect(0, &failure));
  EXPECT_EQ(failure, ConnectFailure::NoReceiveThread);
  EXPECT_EQ(driver_->flags.load(), 0u);
  EXPECT_FALSE(driver_->receiveThread.joinable());
  EXPECT_EQ(errors(), 1);
  EXPECT_FALSE(FakeSdk::opened);
  EXPECT_EQ(FakeSdk::remove, 1);
  EXPECT_EQ(FakeSdk::close, 1);

  // After a bake: the take is baked, live driving cannot go on, the driver says so.
  ASSERT_TRUE(driver_->Connect(0));
  EXPECT_TRUE(driver_->receiveThread.joinable());
  driver_->StartRecord();
  os::failThreadStarts(1);
  driver_->StopRecord();
  os::failThreadStarts(0);
  EXPECT_EQ(driver_->flags.load(), 0u);
  EXPECT_FALSE(driver_->receiveThread.joinable());
  EXPECT_EQ(errors(), 1);
  driver_->Disconnect();
  EXPECT_EQ(FakeSdk::close, 2);
}

TEST_F(ModelDriverTest, DestroyingAnIdleDriverOnlyAsksWhetherTheHandleIsOpen) {
  FakeSdk::reset();
  FakeSdk::install(driver_->sdk);
  maya::testing::buildCharacterRig();
  driver_->flags |= DriverFlags::MotionOn;
  driver_.reset();
  EXPECT_EQ(FakeSdk::isOpen, 1);
  EXPECT_EQ(FakeSdk::open + FakeSdk::setProtocol + FakeSdk::request + FakeSdk::getTpose + FakeSdk::setTpose +
                FakeSdk::receive + FakeSdk::remove + FakeSdk::close,
            0);
  // Nothing was baked.
  EXPECT_TRUE(Scene::current().nodes(maya::FnKind::AnimCurve).empty());
}

}  // namespace
}  // namespace kinolyt::plugin
