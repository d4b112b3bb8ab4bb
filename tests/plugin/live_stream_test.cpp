// End to end with the real SDK library and the capture simulator: the plug-in side binds the SDK
// library beside this program, opens handle 0, asks the simulated capture application to connect,
// calibrates its T-pose and converts the frames it receives. The T-pose vectors, the root, the
// face weights and every joint's angles are checked against what the simulator sent, through the
// rotation mathematics of rotation_math.h (not through the plug-in's own conversion code).
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <thread>

#include "plugin/sdk_client.h"
#include "sdk/motion/joint_set.h"
#include "tests/plugin/rotation_math.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace kinolyt::plugin {
namespace {

using namespace std::chrono_literals;
using test::Mat3;

// SDK axes to scene axes: Y up takes (x, y, z) to (-x, z, y); Z up to (-x, -y, z).
const Mat3 kToYUp = {{{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
const Mat3 kToZUp = {{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}};

// Rotations arrive as 16-bit numbers on the wire; positions to the millimetre.
constexpr double kRotationTolerance = 2e-3;
constexpr double kCentimetreTolerance = 1.0;

Mat3 matrixOf(const double q[4]) { return test::quaternionMatrix(q[0], q[1], q[2], q[3]); }

Mat3 fromEuler(const double radians[3]) {
  const double toDegrees = 180.0 / test::kPi;
  return test::multiply(test::rotationZ(radians[2] * toDegrees),
                        test::multiply(test::rotationY(radians[1] * toDegrees), test::rotationX(radians[0] * toDegrees)));
}

// A joint's output angles against the sent local rotation carried into the scene's axes.
void expectJoint(const Mat3& toScene, const Mat3& sdkLocal, const double euler[3], const char* group, int joint) {
  const Mat3 expected = test::multiply(toScene, test::multiply(sdkLocal, test::transpose(toScene)));
  EXPECT_LT(test::maxDifference(fromEuler(euler), expected), kRotationTolerance) << group << " joint " << joint;
}

Mat3 local(const double parent[4], const double child[4]) {
  return test::multiply(test::transpose(matrixOf(parent)), matrixOf(child));
}

class LiveStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(client_.BindLibrary()) << "the SDK library beside this program, with all nine entry points";
    sim::SimulatorOptions options;
    options.protocol = 0;
    options.rate = 100;
    simulator_ = std::make_unique<sim::CaptureSimulator>(options);
    ASSERT_TRUE(simulator_->start()) << simulator_->error();
    client_.ip = "127.0.0.1";
    client_.broadcastPort = simulator_->port();
    client_.localPort = 0;  // any free port
  }

  void TearDown() override {
    if (client_.IsOpen()) {
      client_.Remove();
      client_.Close();
    }
    if (simulator_) simulator_->stop();
    client_.ReleaseLibrary();
  }

  // Connects as the driver does; the calibration is retried a few times so that a slow machine
  // does not fail the test.
  bool connectAndCalibrate() {
    if (!client_.IsOpen() && !client_.Open()) return false;
    client_.SetProtocol(0);
    if (!client_.SendRequestConnect()) return false;
    for (int attempt = 0; attempt < 5; ++attempt) {
      if (client_.CalibrateTpose()) return true;
    }
    return false;
  }

  // Sends `frame` and converts frames until that one has been converted.
  bool receive(int frame) {
    if (!simulator_->sendFrame(frame)) return false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      if (client_.ReceiveFrame() && client_.mocap.isUpdate == 1 && client_.mocap.frameIndex == frame) return true;
      std::this_thread::sleep_for(2ms);
    }
    return false;
  }

  SdkClient client_;
  std::unique_ptr<sim::CaptureSimulator> simulator_;
};

TEST_F(LiveStreamTest, CalibratesAndConvertsWhatTheSimulatorSent) {
  ASSERT_TRUE(connectAndCalibrate());
  client_.ResetPreviousAngles();
  simulator_->stopStreaming();  // from here on only the frames sent below

  // T-pose: bone vectors of the simulator's T-pose, Y up, centimetres.
  const sim::SimTpose tpose = simulator_->performer().tpose(0);
  auto expectBone = [](const double actual[3], const double child[3], const double* parent, const char* group,
                       int joint) {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = child[k] - (parent ? parent[k] : 0.0);
    const double expected[3] = {-100 * d[0], 100 * d[2], 100 * d[1]};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], kCentimetreTolerance) << group << joint;
  };
  const SkeletonFrame& frame = client_.frame;
  expectBone(frame.tposeBody[0], tpose.body[0], nullptr, "body", 0);
  for (int j = 1; j < 23; ++j) expectBone(frame.tposeBody[j], tpose.body[j], tpose.body[kBodyJointParents[j]], "body", j);
  for (int j = 1; j < 20; ++j) {
    expectBone(frame.tposeRightHand[j], tpose.right[j], tpose.right[kHandJointParents[j]], "right", j);
    expectBone(frame.tposeLeftHand[j], tpose.left[j], tpose.left[kHandJointParents[j]], "left", j);
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(frame.root[k], frame.tposeBody[0][k]);

  struct Step {
    int frame;
    char upAxis;
  };
  for (const Step& step : {Step{3, 'y'}, Step{40, 'y'}, Step{77, 'z'}, Step{150, 'z'}}) {
    SCOPED_TRACE(::testing::Message() << "frame " << step.frame << ", up axis " << step.upAxis);
    client_.SetUpAxis(step.upAxis);
    ASSERT_TRUE(receive(step.frame));
    const sim::SingleFrame sent = sim::makeSingleFrame(simulator_->performer(), step.frame, simulator_->options().content);
    const sim::SimTpose at = simulator_->performer().positions(0, step.frame);
    const Mat3& toScene = step.upAxis == 'y' ? kToYUp : kToZUp;

    SkeletonFrame converted;
    client_.CopyFrame(converted);
    double root[3] = {};
    for (int i = 0; i < 3; ++i) {
      for (int k = 0; k < 3; ++k) root[i] += 100.0 * toScene[i][k] * at.body[0][k];
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(converted.root[k], root[k], kCentimetreTolerance);

    expectJoint(toScene, matrixOf(sent.body[0]), converted.bodyEuler[0], "body", 0);
    for (int j = 1; j < 23; ++j) {
      expectJoint(toScene, local(sent.body[kBodyJointParents[j]], sent.body[j]), converted.bodyEuler[j], "body", j);
    }
    expectJoint(toScene, local(sent.body[BodyJoint::RightLowerArm], sent.body[BodyJoint::RightHand]),
                converted.rightHandEuler[0], "right", 0);
    expectJoint(toScene, local(sent.body[BodyJoint::LeftLowerArm], sent.body[BodyJoint::LeftHand]),
                converted.leftHandEuler[0], "left", 0);
    for (int j = 1; j < 20; ++j) {
      expectJoint(toScene, local(sent.right[kHandJointParents[j]], sent.right[j]), converted.rightHandEuler[j], "right", j);
      expectJoint(toScene, local(sent.left[kHandJointParents[j]], sent.left[j]), converted.leftHandEuler[j], "left", j);
    }

    for (int i = 0; i < 52; ++i) EXPECT_NEAR(converted.blend[i], sent.face[i] / 100.0, 1e-6) << "face weight " << i;
  }
}

TEST_F(LiveStreamTest, NoConnectionNoCalibration) {
  // Handle 0 open, but no capture application answers on this port: the calibration gives up.
  simulator_->stop();
  ASSERT_TRUE(client_.Open());
  EXPECT_TRUE(client_.IsOpen());
  const auto started = std::chrono::steady_clock::now();
  EXPECT_FALSE(client_.CalibrateTpose());
  EXPECT_GE(std::chrono::steady_clock::now() - started, 1000ms);
  EXPECT_FALSE(client_.ReceiveFrame());
}

}  // namespace
}  // namespace kinolyt::plugin
