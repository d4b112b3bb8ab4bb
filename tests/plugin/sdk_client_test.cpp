// SdkClient against a scripted SDK: the entry points of its binding are pointed at functions of this
// test, and its tick clock at a counter the scripted T-pose query advances.
#include "plugin/sdk_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "sdk/motion/joint_set.h"

namespace kinolyt::plugin {
namespace {

// What the scripted SDK does and saw.
struct ScriptedSdk {
  std::uint64_t now = 0;          // the tick clock, milliseconds
  std::uint64_t tposeArrives = 0;  // the T-pose query succeeds from this time on
  int tposeQueries = 0;
  float body[23][3] = {};
  float right[20][3] = {};
  float left[20][3] = {};
  int setCalls = 0;
  int setCoordinateType = -1;
  std::string setIp;
  int setPort = 0;
  float setBody[23][3] = {};
  float setLeft[20][3] = {};
  bool recvResult = true;
  MocapData frame{};
  int recvCalls = 0;
};
ScriptedSdk* script = nullptr;

bool scriptedGetTpose(int index, const char* ip, int port, int coordinateType, float body[23][3],
                      float right[20][3], float left[20][3]) {
  ++script->tposeQueries;
  const bool ready = script->now >= script->tposeArrives;
  script->now += 1;  // every query takes a millisecond
  if (!ready || index != 0) return false;
  std::memcpy(body, script->body, sizeof(script->body));
  std::memcpy(right, script->right, sizeof(script->right));
  std::memcpy(left, script->left, sizeof(script->left));
  return true;
}

bool scriptedSetTpose(int index, const char* ip, int port, int coordinateType, const float body[23][3],
                      const float right[20][3], const float left[20][3]) {
  ++script->setCalls;
  script->setIp = ip;
  script->setPort = port;
  script->setCoordinateType = coordinateType;
  std::memcpy(script->setBody, body, sizeof(script->setBody));
  std::memcpy(script->setLeft, left, sizeof(script->setLeft));
  return false;  // a failing hand-back does not matter
}

bool scriptedRecv(int index, const char* ip, int port, MocapData* out) {
  ++script->recvCalls;
  if (!script->recvResult) return false;
  if (script->frame.isUpdate) {
    std::memcpy(out, &script->frame, sizeof(MocapData));
    script->frame.isUpdate = 0;
  } else {
    out->isUpdate = 0;  // as the SDK does when nothing is new: only the first byte
  }
  return true;
}

class SdkClientTest : public ::testing::Test {
 protected:
  void SetUp() override {
    script = &sdk_;
    client_.library.UdpGetRecvInitialTposePosition = scriptedGetTpose;
    client_.library.UdpSetPositionInInitialTpose = scriptedSetTpose;
    client_.library.UdpRecvOriginalMocapData = scriptedRecv;
    client_.tickClock = [] { return script->now; };
    client_.ip = "10.1.2.3";
    client_.broadcastPort = 7001;
  }
  void TearDown() override { script = nullptr; }

  ScriptedSdk sdk_;
  SdkClient client_;
};

TEST_F(SdkClientTest, StartsWithItsDefaults) {
  SdkClient fresh;
  EXPECT_EQ(fresh.broadcastPort, 7000);
  EXPECT_EQ(fresh.localPort, 9999);
  EXPECT_EQ(fresh.coordinateType, 0u);
  EXPECT_EQ(fresh.scale, 100.0);
  EXPECT_EQ(fresh.upAxis, 'y');
  EXPECT_EQ(fresh.eulerOrder, 2);
  EXPECT_EQ(fresh.ip, FirstLocalIpv4Address());
  const auto* bytes = reinterpret_cast<const unsigned char*>(&fresh.mocap);
  for (std::size_t i = 0; i < sizeof(MocapData); ++i) ASSERT_EQ(bytes[i], 0) << i;
  EXPECT_FALSE(fresh.library.IsComplete());

  // The default T-pose and the pose it gives.
  EXPECT_EQ(fresh.frame.tposeBody[0][1], 111.0);
  EXPECT_EQ(fresh.frame.tposeBody[4][2], 12.1);
  EXPECT_EQ(fresh.frame.tposeRightHand[3][2], 2.4);
  EXPECT_EQ(fresh.frame.tposeLeftHand[3][2], 2.5);
  EXPECT_EQ(fresh.frame.tposeLeftHand[19][2], -0.1);
  EXPECT_EQ(fresh.frame.root[1], 111.0);
  EXPECT_EQ(fresh.frame.bodyEuler[10][0], 0.0);
  EXPECT_EQ(fresh.frame.blend[0], 0.0);

  fresh.SetUpAxis('z');
  EXPECT_EQ(fresh.eulerOrder, 3);
  fresh.SetUpAxis('y');
  EXPECT_EQ(fresh.eulerOrder, 2);
}

TEST_F(SdkClientTest, CalibrationWaitsAtMostOneSecond) {
  struct Case {
    std::uint64_t start;
    std::uint64_t arrivesAfter;
    bool calibrated;
  };
  const Case cases[] = {
      {0, 0, true}, {0, 999, true}, {0, 1000, true}, {0, 1001, false}, {5000, 5000, false},
      {0xFFFFFF00u, 999, true}, {0xFFFFFF00u, 1001, false},  // across a 32-bit wrap of the ticks
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arrivesAfter);
    sdk_.now = c.start;
    sdk_.tposeArrives = c.start + c.arrivesAfter;
    sdk_.tposeQueries = 0;
    sdk_.setCalls = 0;
    EXPECT_EQ(client_.CalibrateTpose(), c.calibrated);
    EXPECT_EQ(sdk_.setCalls, c.calibrated ? 1 : 0);
    // One query per millisecond: the last one is made at 1000 ms when the T-pose never comes.
    EXPECT_EQ(sdk_.tposeQueries, static_cast<int>(c.calibrated ? c.arrivesAfter + 1 : 1001));
  }
}

TEST_F(SdkClientTest, CalibrationStoresBoneVectorsInYUpCentimetres) {
  for (int j = 0; j < 23; ++j) {
    for (int k = 0; k < 3; ++k) sdk_.body[j][k] = 0.01f * static_cast<float>((j + 1) * (k + 2));
  }
  for (int j = 0; j < 20; ++j) {
    for (int k = 0; k < 3; ++k) {
      sdk_.right[j][k] = 0.02f * static_cast<float>((j + 3) * (k + 1));
      sdk_.left[j][k] = -0.015f * static_cast<float>((j + 2) * (k + 3));
    }
  }
  // The right hand 30 cm beyond the right lower arm along the SDK's x axis.
  const float lowerArm[3] = {0.1f, 0.0f, 1.3f}, hand[3] = {0.4f, 0.0f, 1.3f};
  std::memcpy(sdk_.body[kinolyt::BodyJoint::RightLowerArm], lowerArm, sizeof(lowerArm));
  std::memcpy(sdk_.body[kinolyt::BodyJoint::RightHand], hand, sizeof(hand));
  client_.frame.bodyEuler[3][1] = 0.7;
  client_.frame.root[0] = 55.0;

  ASSERT_TRUE(client_.CalibrateTpose());
  EXPECT_EQ(sdk_.setIp, "10.1.2.3");
  EXPECT_EQ(sdk_.setPort, 7001);
  EXPECT_EQ(sdk_.setCoordinateType, 0);
  EXPECT_EQ(std::memcmp(sdk_.setBody, sdk_.body, sizeof(sdk_.body)), 0);
  EXPECT_EQ(std::memcmp(sdk_.setLeft, sdk_.left, sizeof(sdk_.left)), 0);

  const SkeletonFrame& frame = client_.frame;
  EXPECT_NEAR(frame.tposeRightHand[0][0], -30.0, 1e-4);
  EXPECT_NEAR(frame.tposeRightHand[0][1], 0.0, 1e-4);
  EXPECT_NEAR(frame.tposeRightHand[0][2], 0.0, 1e-4);

  // Every vector: (-dx, dz, dy) x 100 of the joint minus its parent (parents of the SDK's joint set).
  auto expectVector = [](const double actual[3], const float child[3], const float* parent, const char* what,
                         int joint) {
    double d[3];
    for (int k = 0; k < 3; ++k) d[k] = static_cast<double>(child[k]) - (parent ? parent[k] : 0.0);
    const double expected[3] = {-100.0 * d[0], 100.0 * d[2], 100.0 * d[1]};
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(actual[k], expected[k], 1e-4) << what << " " << joint << " " << k;
  };
  expectVector(frame.tposeBody[0], sdk_.body[0], nullptr, "body", 0);
  for (int j = 1; j < 23; ++j) {
    expectVector(frame.tposeBody[j], sdk_.body[j], sdk_.body[kinolyt::kBodyJointParents[j]], "body", j);
  }
  expectVector(frame.tposeLeftHand[0], sdk_.body[kinolyt::BodyJoint::LeftHand],
               sdk_.body[kinolyt::BodyJoint::LeftLowerArm], "left", 0);
  for (int j = 1; j < 20; ++j) {
    expectVector(frame.tposeRightHand[j], sdk_.right[j], sdk_.right[kinolyt::kHandJointParents[j]], "right", j);
    expectVector(frame.tposeLeftHand[j], sdk_.left[j], sdk_.left[kinolyt::kHandJointParents[j]], "left", j);
  }

  // The pose is reset onto the new T-pose.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(frame.root[k], frame.tposeBody[0][k]);
  EXPECT_EQ(frame.bodyEuler[3][1], 0.0);
}

TEST_F(SdkClientTest, FailedCalibrationLeavesTheFrameAsItWas) {
  sdk_.tposeArrives = 5000;
  client_.frame.bodyEuler[2][2] = 0.25;
  SkeletonFrame before;
  client_.CopyFrame(before);
  EXPECT_FALSE(client_.CalibrateTpose());
  EXPECT_EQ(std::memcmp(&before, &client_.frame, sizeof(SkeletonFrame)), 0);
}

TEST_F(SdkClientTest, ReceiveFrameConvertsOnlyNewFrames) {
  // No frame for this source: false, nothing changes.
  sdk_.recvResult = false;
  SkeletonFrame before;
  client_.CopyFrame(before);
  EXPECT_FALSE(client_.ReceiveFrame());
  EXPECT_EQ(std::memcmp(&before, &client_.frame, sizeof(SkeletonFrame)), 0);

  // A new frame is converted.
  sdk_.recvResult = true;
  std::memset(&sdk_.frame, 0, sizeof(MocapData));
  sdk_.frame.isUpdate = 1;
  for (auto& q : sdk_.frame.bodyQuat) q[0] = 1.0f;
  for (auto& q : sdk_.frame.rightQuat) q[0] = 1.0f;
  for (auto& q : sdk_.frame.leftQuat) q[0] = 1.0f;
  sdk_.frame.bodyPosition[0][0] = 1.0f;
  sdk_.frame.bodyPosition[0][1] = 2.0f;
  sdk_.frame.bodyPosition[0][2] = 3.0f;
  sdk_.frame.faceWeights[8] = 50.0f;
  ASSERT_TRUE(client_.ReceiveFrame());
  EXPECT_DOUBLE_EQ(client_.frame.root[0], -100.0);
  EXPECT_DOUBLE_EQ(client_.frame.root[1], 300.0);
  EXPECT_DOUBLE_EQ(client_.frame.root[2], 200.0);
  EXPECT_DOUBLE_EQ(client_.frame.blend[8], 0.5);

  // Nothing new: true, the frame and the record's weights stay (no second scaling).
  client_.CopyFrame(before);
  EXPECT_TRUE(client_.ReceiveFrame());
  EXPECT_EQ(std::memcmp(&before, &client_.frame, sizeof(SkeletonFrame)), 0);
  EXPECT_EQ(client_.mocap.faceWeights[8], 0.5f);
  EXPECT_EQ(sdk_.recvCalls, 3);
}

// The window changes the up axis while the receive thread converts frames: the change waits while
// a conversion (or a reader) holds the frame, so a conversion never pairs one setting's axis with
// another's Euler order, and the next conversion uses the new pair.
TEST_F(SdkClientTest, UpAxisChangesOnlyBetweenConversions) {
  std::atomic<bool> changed{false};
  std::thread window;
  {
    auto frame = client_.LockFrame();
    window = std::thread([&] {
      client_.SetUpAxis('z');
      changed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(changed) << "the up axis changed while the frame was held";
    EXPECT_EQ(client_.upAxis, 'y');
    EXPECT_EQ(client_.eulerOrder, 2);
  }
  window.join();
  EXPECT_EQ(client_.upAxis, 'z');
  EXPECT_EQ(client_.eulerOrder, 3);

  std::memset(&sdk_.frame, 0, sizeof(MocapData));
  sdk_.frame.isUpdate = 1;
  sdk_.frame.bodyPosition[0][0] = 1.0f;
  sdk_.frame.bodyPosition[0][1] = 2.0f;
  sdk_.frame.bodyPosition[0][2] = 3.0f;
  ASSERT_TRUE(client_.ReceiveFrame());
  EXPECT_DOUBLE_EQ(client_.frame.root[0], -100.0);
  EXPECT_DOUBLE_EQ(client_.frame.root[1], -200.0);
  EXPECT_DOUBLE_EQ(client_.frame.root[2], 300.0);
}

TEST_F(SdkClientTest, ResetPreviousAnglesZeroesOnlyThePreviousAngles) {
  client_.frame.previousBodyEuler[1][1] = 400.0;
  client_.frame.previousRightHandEuler[19][2] = -20.0;
  client_.frame.previousLeftHandEuler[0][0] = 1.0;
  client_.frame.bodyEuler[1][1] = 0.3;
  client_.ResetPreviousAngles();
  EXPECT_EQ(client_.frame.previousBodyEuler[1][1], 0.0);
  EXPECT_EQ(client_.frame.previousRightHandEuler[19][2], 0.0);
  EXPECT_EQ(client_.frame.previousLeftHandEuler[0][0], 0.0);
  EXPECT_EQ(client_.frame.bodyEuler[1][1], 0.3);
}

TEST(SdkClientWithoutLibraryTest, EveryCallFailsWithoutCallingAnything) {
  SdkClient client;
  client.tickClock = [] {
    ADD_FAILURE() << "no T-pose query can succeed without its entry point, so there is nothing to wait for";
    return std::uint64_t{0};
  };
  EXPECT_FALSE(client.IsOpen());
  EXPECT_FALSE(client.Open());
  EXPECT_FALSE(client.SendRequestConnect());
  client.SetProtocol(1);
  client.Remove();
  client.Close();
  EXPECT_FALSE(client.CalibrateTpose());
  EXPECT_FALSE(client.ReceiveFrame());

  client.ip = "192.0.2.1";
  client.ReleaseLibrary();
  EXPECT_TRUE(client.ip.empty());
  client.ReleaseLibrary();  // nothing loaded: no effect
  EXPECT_EQ(client.library.module, nullptr);
}

}  // namespace
}  // namespace kinolyt::plugin
