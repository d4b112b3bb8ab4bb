// The live stream end to end over loopback: capture simulators send the walking (and gesturing)
// performers, the receiver's source threads decode, solve, classify and store, and the records
// are read as the exports read them. What the records hold is checked against what the
// simulator sent and against the performer's own forward kinematics, after the documented
// conversions.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "sdk/stream/mocap_records.h"
#include "sdk/stream/udp_data_read.h"
#include "tests/stream/caller_convention.h"
#include "tests/stream/wait_until.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using sim::CaptureSimulator;
using sim::SdkFrame;
using sim::SimulatorOptions;

// Upper bound for the simulator to see the receiver's connect answer.
constexpr auto kWait = 10s;
// Joint positions rebuilt from 16-bit rotations (1e-4) and millimetre T-poses.
constexpr double kPositionTolerance = 0.01;
// Allows for rotations carried as 16-bit values, which resolve to about 1e-4.
constexpr double kQuatTolerance = 0.0002;

// The key under which the receiver files a source's records: the loopback address and the
// simulator's port, both in network byte order.
SourceKey keyOf(const CaptureSimulator& source) {
  return SourceKey{htonl(INADDR_LOOPBACK), htons(source.port())};
}

// The gesture id the classifier reports for a held gesture: the class itself, 25 for class 0.
int gestureId(int gesture) { return gesture == 0 ? 25 : gesture; }

// Positions of a record in the caller's convention against internal positions.
template <size_t N>
void expectPositions(const char* group, const test::SignedAxes& axes, const double (&expected)[N][3],
                     const float (&got)[N][3], double tolerance = kPositionTolerance) {
  // Each expected internal position is mapped into the caller's convention with toCaller, then
  // compared component by component. A failure names the group, the joint and the component.
  for (size_t j = 0; j < N; ++j) {
    double inCaller[3];
    test::toCaller(axes, expected[j], inCaller);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(got[j][k], inCaller[k], tolerance) << group << " joint " << j << " component " << k;
    }
  }
}

template <size_t N>
void expectQuats(const char* group, const test::SignedAxes& axes, const double (&expected)[N][4],
                 const float (&got)[N][4]) {
  // quatToCaller keeps w and negates the vector part for reflecting mappings, so the expected
  // quaternion already carries the handedness flip.
  for (size_t j = 0; j < N; ++j) {
    double inCaller[4];
    test::quatToCaller(axes, expected[j], inCaller);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[j][k], inCaller[k], kQuatTolerance) << group << " joint " << j;
  }
}

// A record's joint positions relative to its Hips, back in the internal convention.
template <size_t N>
void relativeToHips(const test::SignedAxes& axes, const float (&hipsCaller)[3], const float (&in)[N][3],
                    double (&out)[N][3]) {
  // Hips and every joint go back to the internal convention through fromCaller, and the Hips are
  // then subtracted. This removes the root's travel and leaves only the skeleton's shape to
  // compare.
  double hips[3];
  test::fromCaller(axes, hipsCaller, hips);
  for (size_t j = 0; j < N; ++j) {
    test::fromCaller(axes, in[j], out[j]);
    for (int k = 0; k < 3; ++k) out[j][k] -= hips[k];
  }
}

// One receiver per test. openReceiver must run before source(), because the simulator's target
// port is read from `port`.
class LiveStream : public testing::Test {
 protected:
  void openReceiver(int protocol) {
    receiver.setProtocol(protocol);
    // Opening on port 0 binds any free port; boundPort reports which one was taken, so simulators
    // can aim at it.
    ASSERT_TRUE(receiver.open(0));
    port = receiver.boundPort();
    ASSERT_NE(port, 0);
  }

  // Each simulator sends at 100 frames per second to the receiver's port. A failed start is only
  // reported through EXPECT, with the simulator's error text, and the pointer is still returned.
  std::unique_ptr<CaptureSimulator> source(int protocol, int models = 0, bool gestures = false) {
    SimulatorOptions options;
    options.protocol = protocol;
    options.models = models;
    options.gestures = gestures;
    options.rate = 100;
    options.targetPort = port;
    auto s = std::make_unique<CaptureSimulator>(options);
    EXPECT_TRUE(s->start()) << s->error();
    return s;
  }

  // Sends the connect frame (with the source's T-pose) and waits for the receiver's answer.
  static void connect(CaptureSimulator& s) {
    // The receiver answers with a different command byte per protocol. The wait ends when the
    // simulator sees a frame with that byte.
    const uint8_t answer = s.options().protocol == 0 ? 0xA2 : 0xB1;
    ASSERT_TRUE(s.sendConnect());
    ASSERT_TRUE(s.waitFor([&](const SdkFrame& f) { return f.command == answer; }, kWait));
  }

  // Sends frame `frame` and waits until its original record is handed out; the processed record
  // of the same frame is then in the store too.
  bool sendAndAwait(CaptureSimulator& s, int frame, MocapData& original) {
    if (!s.sendFrame(frame)) return false;
    // Protocol 0 carries only the low 8 bits of the frame index, so frame 300 would come back as
    // 300 & 0xFF = 44.
    const int sentIndex = s.options().protocol == 0 ? (frame & 0xFF) : frame;
    // Reading a record takes it, so an older frame's record picked up while polling is simply
    // consumed. The loop keeps polling until the record of this frame turns up.
    return waitUntil([&] {
      return receiver.recvOriginalMocapData(keyOf(s), original) && original.isUpdate == 1 &&
             original.frameIndex == sentIndex;
    });
  }

  // Waits until model `model`'s original record of multi-model frame `frame` is handed out.
  bool awaitModel(int frame, int model, MocapDataPlus& original) {
    // Sends nothing; it only polls the store for the given model until the wanted frame appears.
    return waitUntil([&] {
      return receiver.recvOriginalMocapDataPlus(model, original) && original.isUpdate == 1 &&
             original.frameIndex == frame;
    });
  }

  bool sendAndAwaitModel(CaptureSimulator& s, int frame, int model, MocapDataPlus& original) {
    return s.sendFrame(frame) && awaitModel(frame, model, original);
  }

  UdpDataRead receiver;
  uint16_t port = 0;
};

TEST_F(LiveStream, SingleModelFramesCarryWhatTheSimulatorSent) {
  // The whole sequence runs once for each protocol, opening the receiver afresh each round.
  for (int protocol : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "protocol " << protocol);
    openReceiver(protocol);
    auto s = source(protocol, 0, true);
    connect(*s);
    const sim::PerformerSource& performer = s->performer();
    // Type 0 falls through to the default mapping, {0, 1, 2} with all signs +1, so records in the
    // internal convention compare unchanged.
    const test::SignedAxes internal = test::callerAxes(0, 2);

    // The first frames of one held gesture, then frames after the hands changed gesture.
    for (int frame : {0, 1, 2, 3, 4, 5, 6, 7, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129}) {
      SCOPED_TRACE(testing::Message() << "frame " << frame);
      MocapData original{};
      ASSERT_TRUE(sendAndAwait(*s, frame, original));
      MocapData processed{};
      // Read straight after the original without waiting, relying on the processed record of the
      // same frame already being stored.
      ASSERT_TRUE(receiver.recvMocapData(keyOf(*s), processed));
      ASSERT_EQ(processed.isUpdate, 1);
      ASSERT_EQ(processed.frameIndex, original.frameIndex);

      const sim::SingleFrame sent = sim::makeSingleFrame(performer, frame, s->options().content);
      const sim::SimTpose at = performer.positions(0, frame);
      for (const MocapData* r : {&original, &processed}) {
        EXPECT_EQ(r->frameRate, s->options().content.frameRate);
        EXPECT_EQ(r->motionMode, 1);
        for (int j = 0; j < 23; ++j) EXPECT_EQ(r->bodyState[j], 1);
        // The check only needs right plus left to equal 2 for each of the 20 hand joints.
        for (int j = 0; j < 20; ++j) EXPECT_EQ(r->rightState[j] + r->leftState[j], 2);
        expectQuats("body", internal, sent.body, r->bodyQuat);
        expectQuats("right", internal, sent.right, r->rightQuat);
        expectQuats("left", internal, sent.left, r->leftQuat);
        for (int i = 0; i < 52; ++i) {
          if (protocol == 0) {
            EXPECT_EQ(r->faceWeights[i], sent.face[i]) << "face weight " << i;
          } else {  // wire bytes 0..255 for weights 0..100, truncated
            // For example, a sent byte of 255 expects 100, and 128 expects floor(50.2) = 50, with
            // one unit of slack.
            EXPECT_NEAR(r->faceWeights[i], std::floor(sent.face[i] * 100.0 / 255.0), 1.0) << "face weight " << i;
          }
        }
        if (protocol == 0) {
          // Only protocol 0 carries the 26 extra values; they follow the 52 weights in the sent
          // face array, at indices 52 to 77.
          for (int i = 0; i < 26; ++i) EXPECT_EQ(r->faceExtra[i], sent.face[52 + i]) << "face value " << i;
        }
      }

      // The original frame stands on the source's skeleton with its Hips at the sent root.
      expectPositions("body", internal, at.body, original.bodyPosition);
      // Only the original record is held to absolute positions; the processed one is checked
      // relative to its Hips below.
      expectPositions("right", internal, at.right, original.rightPosition);
      expectPositions("left", internal, at.left, original.leftPosition);
      // The processed frame moves its root its own way; its skeleton is the same.
      double bodyRelative[23][3];
      // Both the processed body and right hand are taken relative to the processed Hips. The
      // expected values are likewise taken relative to the sent Hips at.body[0], so only the
      // skeleton is compared and not where the root went.
      relativeToHips(internal, processed.bodyPosition[0], processed.bodyPosition, bodyRelative);
      double rightRelative[20][3];
      relativeToHips(internal, processed.bodyPosition[0], processed.rightPosition, rightRelative);
      double expectedBody[23][3];
      double expectedRight[20][3];
      for (int j = 0; j < 23; ++j)
        for (int k = 0; k < 3; ++k) expectedBody[j][k] = at.body[j][k] - at.body[0][k];
      for (int j = 0; j < 20; ++j)
        for (int k = 0; k < 3; ++k) expectedRight[j][k] = at.right[j][k] - at.body[0][k];
      for (int j = 0; j < 23; ++j)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(bodyRelative[j][k], expectedBody[j][k], kPositionTolerance);
      for (int j = 0; j < 20; ++j)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(rightRelative[j][k], expectedRight[j][k], kPositionTolerance);

      // Gesture ids: the classifiers' votes over the frames of the held gesture.
      if (frame == 7 || frame == 129) {
        // Checked only on the last frame of each run, 7 and 129, once the classifiers have had the
        // preceding frames of the held gesture.
        for (const MocapData* r : {&original, &processed}) {
          EXPECT_EQ(r->rightGesture, gestureId(sim::heldGesture(0, frame, false)));
          EXPECT_EQ(r->leftGesture, gestureId(sim::heldGesture(0, frame, true)));
        }
      }
    }
    // Every source thread must have ended before the next protocol round reopens the same
    // receiver.
    receiver.close();
    EXPECT_EQ(receiver.sourceThreadsRunning(), 0);
  }
}

TEST_F(LiveStream, RecordsAreHandedOutOnce) {
  openReceiver(0);
  auto s = source(0);
  MocapData out;
  // Filling with 0x5A makes every byte the call writes visible. For an unknown source the call
  // fails yet still sets isUpdate to 0.
  std::memset(&out, 0x5A, sizeof out);
  EXPECT_FALSE(receiver.recvMocapData(keyOf(*s), out));
  EXPECT_EQ(out.isUpdate, 0);

  connect(*s);
  MocapData original{};
  ASSERT_TRUE(sendAndAwait(*s, 3, original));
  // The original record was just taken; the processed one of the same frame is still new.
  MocapData processed;
  ASSERT_TRUE(receiver.recvMocapData(keyOf(*s), processed));
  EXPECT_EQ(processed.isUpdate, 1);
  EXPECT_EQ(processed.frameIndex, 3);
  // Once both records of frame 3 are taken, each call still succeeds but reports isUpdate 0. Only
  // byte 0 may change, so the loop proves that every byte from 1 on keeps 0x5A.
  for (auto recv : {&UdpDataRead::recvMocapData, &UdpDataRead::recvOriginalMocapData}) {
    std::memset(&out, 0x5A, sizeof out);
    ASSERT_TRUE((receiver.*recv)(keyOf(*s), out));
    EXPECT_EQ(out.isUpdate, 0);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&out);
    for (size_t i = 1; i < sizeof out; ++i) ASSERT_EQ(bytes[i], 0x5A) << "byte " << i;
  }

  // A protocol-0 frame whose update byte is not 1 is stored but never handed out.
  sim::SingleFrame stale = sim::makeSingleFrame(s->performer(), 9, s->options().content);
  // Frame 9 is sent raw with update 0, then frame 10 normally. The first record handed out with
  // isUpdate 1 must be frame 10.
  stale.update = 0;
  ASSERT_TRUE(s->sendBytes(sim::dataP0(stale)));
  ASSERT_TRUE(s->sendFrame(10));
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapData(keyOf(*s), original) && original.isUpdate == 1; }));
  EXPECT_EQ(original.frameIndex, 10);
}

TEST_F(LiveStream, FrameRateZeroIsSolvedAtSixty) {
  openReceiver(1);
  auto s = source(1);
  connect(*s);
  sim::SingleFrame frame = sim::makeSingleFrame(s->performer(), 4, s->options().content);
  // A frame rate of 0 is sent on the wire; the processed record is expected to carry 60 instead.
  frame.frameRate = 0;
  ASSERT_TRUE(s->sendBytes(sim::dataP1(frame)));
  MocapData out{};
  ASSERT_TRUE(waitUntil([&] { return receiver.recvMocapData(keyOf(*s), out) && out.isUpdate == 1; }));
  EXPECT_EQ(out.frameIndex, 4);
  int32_t atOffset8 = 0;
  // Reads the 32-bit value at byte offset 8 of the processed record straight from its bytes.
  std::memcpy(&atOffset8, reinterpret_cast<const uint8_t*>(&out) + 8, 4);
  EXPECT_EQ(atOffset8, 60);
}

TEST_F(LiveStream, CallerTposeInEachConventionRetargetsTheProcessedFrames) {
  struct Case {
    int coordinateType;
    int axisCode;
  };
  // Three conventions: type 0 (the default identity mapping), type 1 with code 4, which maps to
  // (x, z, y), and type 2 with code 2, which maps to (-x, y, z).
  for (const Case& c : {Case{0, 2}, Case{1, 4}, Case{2, 2}}) {
    SCOPED_TRACE(testing::Message() << "coordinate type " << c.coordinateType);
    openReceiver(0);
    auto s = source(0);
    const test::SignedAxes axes = test::callerAxes(c.coordinateType, c.axisCode);
    const sim::PerformerSource& performer = s->performer();
    const sim::SimTpose tpose = performer.tpose(0);
    const std::string ip = "127.0.0.1";

    connect(*s);
    // The source's T-pose as the caller reads it.
    float body[23][3], right[20][3], left[20][3];
    // The T-pose is looked up by address string and port, in the requested convention. The
    // tolerance of 0.0006 is tighter than for solved frames, since the T-pose arrives in
    // millimetres.
    ASSERT_TRUE(receiver.getRecvInitialTposePosition(ip.c_str(), s->port(), c.coordinateType, body, right, left));
    expectPositions("T-pose body", axes, tpose.body, body, 0.0006);
    expectPositions("T-pose right", axes, tpose.right, right, 0.0006);
    expectPositions("T-pose left", axes, tpose.left, left, 0.0006);

    // The caller's skeleton: the source's, twice the size, given in the caller's convention.
    for (auto& joint : body)
      for (float& x : joint) x *= 2;
    // Doubling every coordinate in the caller's convention doubles the skeleton whatever the axis
    // mapping, because that mapping only permutes axes and flips signs.
    for (auto& joint : right)
      for (float& x : joint) x *= 2;
    for (auto& joint : left)
      for (float& x : joint) x *= 2;
    TposeSetting setting;
    int axisCode = 0;
    // Converts the caller's doubled skeleton into the setting's arrays and reports the axis code
    // that convertUserTpose works out for this convention.
    ASSERT_TRUE(convertUserTpose(c.coordinateType, body, right, left, setting.body, setting.right, setting.left, axisCode));
    // newFlag 1 marks the entry as not yet applied; a later test shows the receiver clearing it
    // once the entry is used.
    setting.newFlag = 1;
    setting.coordinateType = c.coordinateType;
    setting.axisCode = axisCode;
    setting.callerMark = true;
    // Stored under the source's key before frames 10 and 50 are sent, so both processed frames are
    // solved on the doubled skeleton.
    receiver.storeUserTpose(keyOf(*s), setting);

    MocapData first{}, last{}, processedFirst{}, processedLast{};
    ASSERT_TRUE(sendAndAwait(*s, 10, first));
    ASSERT_TRUE(receiver.recvMocapData(keyOf(*s), processedFirst));
    ASSERT_TRUE(sendAndAwait(*s, 50, last));
    ASSERT_TRUE(receiver.recvMocapData(keyOf(*s), processedLast));

    // The original frames stay on the source's skeleton, in the caller's convention.
    expectPositions("original body", axes, performer.positions(0, 50).body, last.bodyPosition);
    // The original quaternions are compared in the caller's convention even though the skeleton
    // was replaced.
    expectQuats("original body", axes, sim::makeSingleFrame(performer, 50, s->options().content).body, last.bodyQuat);

    // The processed frames stand on the doubled skeleton and travel twice as far.
    double relative[23][3];
    // Doubling the skeleton doubles every Hips-relative offset, and the tolerance is doubled with
    // it.
    relativeToHips(axes, processedLast.bodyPosition[0], processedLast.bodyPosition, relative);
    const sim::SimTpose at = performer.positions(0, 50);
    for (int j = 0; j < 23; ++j)
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(relative[j][k], 2 * (at.body[j][k] - at.body[0][k]), 2 * kPositionTolerance) << "joint " << j;
    double hipsFirst[3], hipsLast[3];
    test::fromCaller(axes, processedFirst.bodyPosition[0], hipsFirst);
    test::fromCaller(axes, processedLast.bodyPosition[0], hipsLast);
    const sim::SimTpose sentFirst = performer.positions(0, 10);
    // Only components 0 and 1 are compared, which are horizontal in the internal convention (X
    // north, Y west, Z up): the Hips' travel from frame 10 to 50 must be twice what was sent.
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(hipsLast[k] - hipsFirst[k], 2 * (at.body[0][k] - sentFirst.body[0][k]), 2 * kPositionTolerance)
          << k;
    }
    receiver.close();
  }
}

TEST_F(LiveStream, RemoveFrameEndsTheThreadAndErasesTheRecords) {
  for (int protocol : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "protocol " << protocol);
    openReceiver(protocol);
    auto s = source(protocol);
    connect(*s);
    MocapData out{};
    ASSERT_TRUE(sendAndAwait(*s, 1, out));
    ASSERT_EQ(receiver.sourceThreadsRunning(), 1);
    // After the remove frame, the source's thread must stop and its records and connect frame must
    // be gone.
    ASSERT_TRUE(s->sendRemove(true));
    ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsRunning() == 0; }));
    EXPECT_FALSE(receiver.recvMocapData(keyOf(*s), out));
    EXPECT_FALSE(receiver.recvOriginalMocapData(keyOf(*s), out));
    EXPECT_FALSE(receiver.hasConnectFrame(keyOf(*s)));
    // The receiver itself stays open after one source leaves.
    EXPECT_TRUE(receiver.isOpen());
    receiver.close();
  }
}

TEST_F(LiveStream, ClosingEndsEveryThreadAndReopeningKeepsOnlyTheOriginalRecords) {
  openReceiver(0);
  auto a = source(0);
  auto b = source(0);
  connect(*a);
  connect(*b);
  MocapData out{};
  ASSERT_TRUE(sendAndAwait(*a, 1, out));
  ASSERT_TRUE(sendAndAwait(*b, 2, out));
  ASSERT_EQ(receiver.sourceThreadsRunning(), 2);

  // Closing ends both source threads at once.
  receiver.close();
  EXPECT_EQ(receiver.sourceThreadsRunning(), 0);
  // Right after close, the processed record of a's frame is still stored.
  EXPECT_TRUE(receiver.hasProcessedFrame(keyOf(*a)));  // the stores outlive their threads
  // After reopening, processed records are no longer handed out, while the original records of
  // frames 1 and 2 still are.
  ASSERT_TRUE(receiver.open(0));
  for (const auto* s : {a.get(), b.get()}) {
    EXPECT_FALSE(receiver.recvMocapData(keyOf(*s), out));
    EXPECT_TRUE(receiver.recvOriginalMocapData(keyOf(*s), out));
  }
}

TEST_F(LiveStream, MultiModelBlocksCarryWhatTheSimulatorSent) {
  openReceiver(0);
  auto s = source(0, 3);
  connect(*s);
  const sim::PerformerSource& performer = s->performer();
  const test::SignedAxes internal = test::callerAxes(0, 2);
  // Processed Hips positions indexed by pass (frame 5, then 130), model and component.
  double processedHips[2][3][3] = {};  // per frame and model
  int pass = 0;
  for (int frame : {5, 130}) {
    SCOPED_TRACE(testing::Message() << "frame " << frame);
    ASSERT_TRUE(s->sendFrame(frame));
    for (int model = 0; model < 3; ++model) {
      SCOPED_TRACE(testing::Message() << "model " << model);
      // records[0] is awaited as the original. records[1] is read at once as the processed one and
      // must carry the same frame.
      MocapDataPlus records[2] = {};  // original, processed
      ASSERT_TRUE(awaitModel(frame, model, records[0]));
      ASSERT_TRUE(receiver.recvMocapDataPlus(model, records[1]));
      ASSERT_EQ(records[1].frameIndex, frame);
      const sim::ModelBlock sent = sim::makeModelBlock(performer, model, frame, s->options().content);
      const sim::SimTpose at = performer.positions(model, frame);
      for (const MocapDataPlus& r : records) {
        EXPECT_EQ(r.modelId, model);
        EXPECT_EQ(r.frameRate, s->options().content.frameRate);
        EXPECT_EQ(r.blockValue, sent.blockValue);
        EXPECT_EQ(r.motionMode, 1);
        for (int p = 0; p < 4; ++p) EXPECT_EQ(r.present[p], 1);
        EXPECT_EQ(r.rightGesture, sim::heldGesture(model, frame, false));
        EXPECT_EQ(r.leftGesture, sim::heldGesture(model, frame, true));
        expectQuats("body", internal, sent.bodyRotation, r.bodyQuat);
        expectQuats("right", internal, sent.rightRotation, r.rightQuat);
        // Multi-model face weights are compared exactly, with no rescaling.
        for (int i = 0; i < 52; ++i) EXPECT_EQ(r.faceWeights[i], sent.faceValues[i]) << "face weight " << i;
        for (int e = 0; e < 3; ++e) {
          EXPECT_EQ(r.extraPresent[e], 1);
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(r.extraPosition[e][k], sent.extraPositions[e][k], 1e-4);
        }
        const sim::SimPart* parts[] = {&sent.bodyPart, &sent.rightPart, &sent.leftPart};
        const MocapPartItem* items[] = {&r.bodyPart, &r.rightPart, &r.leftPart};
        for (int p = 0; p < 3; ++p) {
          EXPECT_EQ(items[p]->flag, 1);
          for (int k = 0; k < 3; ++k) EXPECT_NEAR(items[p]->position[k], parts[p]->position[k], 1e-4);
          for (int k = 0; k < 4; ++k) EXPECT_NEAR(items[p]->quat[k], parts[p]->rotation[k], kQuatTolerance);
        }
      }
      // Absolute positions are checked on the original record only; the processed Hips are kept
      // for the travel check below.
      expectPositions("body", internal, at.body, records[0].bodyPosition);
      expectPositions("left", internal, at.left, records[0].leftPosition);
      for (int k = 0; k < 3; ++k) processedHips[pass][model][k] = records[1].bodyPosition[0][k];
    }
    ++pass;
  }
  // The processed models travel with their sent roots (no caller T-pose: scale 1).
  for (int model = 0; model < 3; ++model) {
    const sim::SimTpose from = performer.positions(model, 5);
    const sim::SimTpose to = performer.positions(model, 130);
    // Horizontal components only, as in the single-model retarget check.
    for (int k = 0; k < 2; ++k) {
      EXPECT_NEAR(processedHips[1][model][k] - processedHips[0][model][k], to.body[0][k] - from.body[0][k],
                  kPositionTolerance)
          << "model " << model << " component " << k;
    }
  }
}

TEST_F(LiveStream, EndingAMultiModelSourceClearsOnlyTheModelsItServed) {
  openReceiver(0);
  auto a = source(0, 2);  // models 0 and 1
  auto b = source(0, 1);  // sends model 3 by hand
  connect(*a);
  MocapDataPlus out{};
  ASSERT_TRUE(sendAndAwaitModel(*a, 1, 1, out));
  sim::MultiModelPacket packet;
  // Model 3's block is built from b's performer and sent through b as a multi-model packet, so b's
  // thread serves model 3.
  packet.blocks.push_back(sim::makeModelBlock(b->performer(), 3, 1, b->options().content));
  ASSERT_TRUE(b->sendBytes(sim::multiModelP0(packet)));
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapDataPlus(3, out) && out.modelId == 3; }));

  // A caller's T-pose for a model no source serves.
  TposeSetting unserved;
  // Left at its defaults apart from the caller mark, and filed under model 7, which no source
  // sends.
  unserved.callerMark = true;
  receiver.storeUserTposeByModel(7, unserved);
  // Entries for models 0 and 3 exist though the test stored none: the source threads made them.
  ASSERT_TRUE(receiver.userTposeByModel(0).has_value());  // the thread's own entries
  ASSERT_TRUE(receiver.userTposeByModel(3).has_value());

  ASSERT_TRUE(a->sendRemove(true));
  // Only b's thread remains once a's remove frame has been handled.
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsRunning() == 1; }));
  for (int model : {0, 1}) {
    // Removing a clears both records and the T-pose entry of each model it served.
    EXPECT_FALSE(receiver.recvMocapDataPlus(model, out)) << model;
    EXPECT_FALSE(receiver.recvOriginalMocapDataPlus(model, out)) << model;
    EXPECT_FALSE(receiver.userTposeByModel(model).has_value()) << model;
  }
  EXPECT_TRUE(receiver.recvMocapDataPlus(3, out));
  EXPECT_TRUE(receiver.recvOriginalMocapDataPlus(3, out));
  EXPECT_TRUE(receiver.userTposeByModel(3).has_value());
  // An entry for a model no thread served survives the removal.
  EXPECT_TRUE(receiver.userTposeByModel(7).has_value());

  // Closing clears model 3's records and entry as well, while model 7's entry still survives.
  receiver.close();  // ends the thread of model 3
  EXPECT_FALSE(receiver.recvMocapDataPlus(3, out));
  EXPECT_FALSE(receiver.userTposeByModel(3).has_value());
  EXPECT_TRUE(receiver.userTposeByModel(7).has_value());
}

TEST_F(LiveStream, CallerTposeOfAModelSetsTheConventionOfItsRecords) {
  openReceiver(0);
  auto s = source(0, 2);
  connect(*s);
  const sim::PerformerSource& performer = s->performer();
  // Model 1 in the Y-up convention, on its own skeleton given in Y-up.
  const test::SignedAxes yUp = test::callerAxes(1, 4);
  const sim::SimTpose tpose = performer.tpose(1);
  float body[23][3], right[20][3], left[20][3];
  // Model 1's own T-pose is written in Y-up, so the caller's skeleton equals the source's and only
  // the convention changes.
  for (int j = 0; j < 23; ++j) test::toCaller(yUp, tpose.body[j], body[j]);
  for (int j = 0; j < 20; ++j) test::toCaller(yUp, tpose.right[j], right[j]);
  for (int j = 0; j < 20; ++j) test::toCaller(yUp, tpose.left[j], left[j]);
  TposeSetting setting;
  int axisCode = 0;
  ASSERT_TRUE(convertUserTpose(1, body, right, left, setting.body, setting.right, setting.left, axisCode));
  setting.newFlag = 1;
  setting.coordinateType = 1;
  setting.axisCode = axisCode;
  setting.callerMark = true;
  // Filed by model id, so only model 1's records change convention.
  receiver.storeUserTposeByModel(1, setting);

  MocapDataPlus original{};
  ASSERT_TRUE(sendAndAwaitModel(*s, 20, 1, original));
  // Model 1's original record arrives in Y-up, matching the stored entry.
  expectPositions("model 1 body", yUp, performer.positions(1, 20).body, original.bodyPosition);
  MocapDataPlus model0{};
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapDataPlus(0, model0) && model0.frameIndex == 20; }));
  // Model 0 has no entry and stays in the identity convention of type 0.
  expectPositions("model 0 body", test::callerAxes(0, 2), performer.positions(0, 20).body, model0.bodyPosition);
  // The caller's entry is applied once and kept.
  const auto entry = receiver.userTposeByModel(1);
  ASSERT_TRUE(entry.has_value());
  // After the entry is applied, newFlag is back to 0 while the caller mark stays set.
  EXPECT_EQ(entry->newFlag, 0);
  EXPECT_TRUE(entry->callerMark);
}

}  // namespace
}  // namespace kinolyt
