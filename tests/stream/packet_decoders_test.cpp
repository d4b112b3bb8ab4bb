// The decoders of both protocols against frames built by the capture simulator's independent
// builders, plus the byte-level cases of the wire layout and the hostile-header cases.
#include "sdk/stream/packet_decoders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "sdk/stream/wire_protocol.h"
#include "tools/capture_simulator/frame_builders.h"

namespace kinolyt {
namespace {

using Bytes = std::vector<uint8_t>;

// Half a unit of each fixed-point field, plus rounding room.
constexpr double kHalfQuat = 0.00005 + 1e-12;
// With a 0.001 resolution, a decoded value must lie within 0.0005 of the source.
constexpr double kHalfMillimetre = 0.0005 + 1e-12;
// Half of a 0.00001 unit, the resolution of model-block positions.
constexpr double kHalfModelMetre = 0.000005 + 1e-12;
constexpr double kHalfModelRotation = 0.00005 + 1e-12;

// A received protocol-0 frame: checked and unscrambled as the receiver keeps it.
Bytes received(int protocol, Bytes datagram) {
  // checkFrame returns the frame length; a non-positive result fails the expectation and resizes
  // the datagram to empty, so the caller gets no bytes.
  const int length = checkFrame(protocol, datagram.data(), static_cast<int>(datagram.size()));
  EXPECT_GT(length, 0);
  datagram.resize(static_cast<size_t>(std::max(length, 0)));
  return datagram;
}

// Unlike the records test, quats() here leaves the four components unnormalised in [-1, 1).
class Random {
 public:
  explicit Random(uint32_t seed) : engine_(seed) {}
  double uniform(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }
  int integer(int low, int high) { return std::uniform_int_distribution<int>(low, high)(engine_); }
  // Any value 0..255.
  uint8_t byte() { return static_cast<uint8_t>(integer(0, 255)); }
  void quats(double (*q)[4], int n) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < 4; ++k) q[j][k] = uniform(-1.0, 1.0);
    }
  }
  // Each component is drawn from [-range, range).
  void vectors(double (*v)[3], int n, double range) {
    for (int j = 0; j < n; ++j) {
      for (int k = 0; k < 3; ++k) v[j][k] = uniform(-range, range);
    }
  }

 private:
  std::mt19937 engine_;
};

// rawMask picks which of the 23 body joints carry raw sensor readings; bit j stands for joint j.
sim::SingleFrame randomFrame(Random& r, uint32_t rawMask) {
  sim::SingleFrame f;
  f.update = 1;
  f.frameIndex = r.integer(0, 100000);
  // Battery in hundredths from 0.00 to 1.00.
  f.battery = r.integer(0, 100) * 0.01;
  f.frameRate = r.integer(1, 240);
  f.mode = static_cast<uint8_t>(r.integer(0, 9));
  for (double& v : f.root) v = r.uniform(-30.0, 30.0);
  for (auto& s : f.bodyState) s = r.byte();
  for (auto& s : f.rightState) s = r.byte();
  for (auto& s : f.leftState) s = r.byte();
  r.quats(f.body, sim::kBodyJoints);
  r.quats(f.right, sim::kHandJoints);
  r.quats(f.left, sim::kHandJoints);
  f.rawMask = rawMask;
  for (auto& raw : f.raw) {
    for (double& v : raw.acceleration) v = r.uniform(-70.0, 70.0);
    for (double& v : raw.angularRate) v = r.uniform(-30.0, 30.0);
    for (double& v : raw.magnetic) v = r.uniform(-40.0, 40.0);
  }
  // Face flags are drawn from 0..2, so the value 2 turns up and checks that only 1 sets a flag.
  f.faceFlagA = static_cast<uint8_t>(r.integer(0, 2));
  f.faceFlagB = static_cast<uint8_t>(r.integer(0, 2));
  for (auto& v : f.face) v = r.byte();
  for (double& v : f.faceRotations) v = r.uniform(-1.0, 1.0);
  return f;
}

// Compares n contiguous doubles; callers pass &a[0][0] to walk a 2-D array flat, e.g. 23 joints ×
// 4 = 92 body quaternion components.
void expectNear(const double* actual, const double* expected, int n, double tolerance, const char* what) {
  for (int i = 0; i < n; ++i) EXPECT_NEAR(actual[i], expected[i], tolerance) << what << " [" << i << "]";
}

// Fields the protocol-1 decoder must leave alone.
void fillSentinels(MotionFrame& m) {
  m.battery = 0.25;
  m.faceFlagB = 7;
  for (int i = kFaceChannelCount; i < kFaceValueCount; ++i) m.faceValues[i] = 99;
  for (auto& f : m.rawFlags) f = 5;
  for (auto& row : m.rawReadings) {
    for (double& v : row) v = 3.5;
  }
}

// ---- Protocol 0 data ------------------------------------------------------------------------------

TEST(ParseMocapPacketP0, DecodesEveryFieldOfSimulatorFrames) {
  Random r(7);
  // No raw data, the first and last joint (36 raw bytes), every joint.
  for (uint32_t mask : {0u, (1u << 0) | (1u << 22), 0x7FFFFFu, 0x0A5A5Au}) {
    const sim::SingleFrame f = randomFrame(r, mask);
    const Bytes frame = received(kPacketProtocol0, sim::dataP0(f));
    int flagged = 0;
    // Counts the set bits of the mask: 0x7FFFFF gives 23, for example.
    for (int j = 0; j < 23; ++j) flagged += (mask >> j) & 1;
    // Each flagged joint adds 18 bytes; bits 0 and 22 give 686 + 36 = 722.
    EXPECT_EQ(frame.size(), 686u + 18u * flagged) << "L = 680 + 18k";

    MotionFrame m;
    clearMotionFrame(m);
    ASSERT_TRUE(parseMocapPacketP0(frame.data(), frame.size(), m));
    EXPECT_EQ(m.isUpdate, 1);
    // Only the low byte of the frame index survives, e.g. 1000 comes back as 232.
    EXPECT_EQ(m.frameIndex, f.frameIndex & 0xFF);
    EXPECT_NEAR(m.battery, f.battery, 1e-9);
    EXPECT_EQ(m.frameRate, f.frameRate);
    EXPECT_EQ(m.mode, f.mode);
    expectNear(m.rootPosition, f.root, 3, kHalfMillimetre, "root");
    for (int j = 0; j < 23; ++j) EXPECT_EQ(m.bodyState[j], f.bodyState[j]);
    for (int j = 0; j < 20; ++j) EXPECT_EQ(m.rightState[j], f.rightState[j]);
    for (int j = 0; j < 20; ++j) EXPECT_EQ(m.leftState[j], f.leftState[j]);
    expectNear(&m.bodyRotation[0][0], &f.body[0][0], 92, kHalfQuat, "body");
    expectNear(&m.rightRotation[0][0], &f.right[0][0], 80, kHalfQuat, "right");
    expectNear(&m.leftRotation[0][0], &f.left[0][0], 80, kHalfQuat, "left");
    for (int j = 0; j < 23; ++j) {
      const bool flag = (mask >> j) & 1;
      // Unflagged joints must decode with flag 0 and readings of zero; flagged ones must match
      // within each field's tolerance.
      EXPECT_EQ(m.rawFlags[j], flag ? 1 : 0) << j;
      const double zero[3] = {};
      expectNear(&m.rawReadings[j][0], flag ? f.raw[j].acceleration : zero, 3, 0.0012 + 1e-9, "acceleration");
      expectNear(&m.rawReadings[j][3], flag ? f.raw[j].angularRate : zero, 3, 0.00054, "angular rate");
      expectNear(&m.rawReadings[j][6], flag ? f.raw[j].magnetic : zero, 3, 0.00075, "magnetic");
    }
    // Decoded as 1 only when the source flag is exactly 1; 0 and 2 both give 0.
    EXPECT_EQ(m.faceFlagA, f.faceFlagA == 1 ? 1 : 0);
    EXPECT_EQ(m.faceFlagB, f.faceFlagB == 1 ? 1 : 0);
    // All 78 face bytes come through unchanged.
    for (int i = 0; i < 78; ++i) EXPECT_EQ(m.faceValues[i], f.face[i]) << i;
    expectNear(m.faceRotations, f.faceRotations, 8, kHalfQuat, "face rotations");
  }
}

TEST(ParseMocapPacketP0, ByteLevelCasesOfTheLayout) {
  sim::SingleFrame f;
  f.rawMask = (1u << 0) | (1u << 22);
  f.mode = 0x33;
  Bytes frame = received(kPacketProtocol0, sim::dataP0(f));
  // Root x = FF FE, body joint 0 w = 0x2710, update byte 2; mode stands at 623 with 36 raw bytes.
  frame[11] = 0xFF;
  frame[12] = 0xFE;
  frame[40] = 0x27;
  frame[41] = 0x10;
  frame[7] = 2;
  // The mode byte sits at offset 623 only because this mask adds 36 raw bytes.
  ASSERT_EQ(frame[623], 0x33);
  MotionFrame m;
  clearMotionFrame(m);
  ASSERT_TRUE(parseMocapPacketP0(frame.data(), frame.size(), m));
  // FF FE read as signed 16 bits is -2, times 0.001 gives -0.002.
  EXPECT_DOUBLE_EQ(m.rootPosition[0], -0.002);
  // 0x2710 is 10000, which divided by 10000 gives 1.0.
  EXPECT_DOUBLE_EQ(m.bodyRotation[0][0], 1.0);
  // An update byte of 2 does not count as an update.
  EXPECT_EQ(m.isUpdate, 0);
  EXPECT_EQ(m.mode, 0x33);
}

TEST(ParseMocapPacketP0, RefusesOtherFramesWithoutWriting) {
  const Bytes good = received(kPacketProtocol0, sim::dataP0(sim::SingleFrame{}));
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
  };
  // Each case changes one header byte of a valid frame; every case must be refused, with the frame
  // index sentinel 1234 still in place.
  for (const Case& c : {Case{"command", 6, 0xA0}, Case{"sub-command", 5, 2}, Case{"marker", 4, 3},
                        Case{"L below 187 (0x00BA)", 3, 0xBA}}) {
    Bytes frame = good;
    // For the length case the high byte is cleared as well, so the length reads 0x00BA.
    if (c.at == 3) frame[2] = 0;
    frame[c.at] = c.value;
    MotionFrame m;
    clearMotionFrame(m);
    m.frameIndex = 1234;
    EXPECT_FALSE(parseMocapPacketP0(frame.data(), frame.size(), m)) << c.name;
    EXPECT_EQ(m.frameIndex, 1234) << c.name;
  }
}

TEST(ParseMocapPacketP0, ShortFrameDecodesZerosNotLeftoverBytes) {
  // A frame with L = 187 taken from a buffer whose bytes behind the frame hold an older, full frame.
  Random r(11);
  const sim::SingleFrame older = randomFrame(r, 0x7FFFFF);
  Bytes buffer = received(kPacketProtocol0, sim::dataP0(older));
  // 184 zero payload bytes make a 193-byte frame.
  const Bytes shortFrame = received(kPacketProtocol0, sim::frameP0(1, 0xA2, Bytes(184, 0)));
  ASSERT_EQ(shortFrame.size(), 193u);
  // Copies the short frame over the start of the full one, so the bytes from 193 on still hold the
  // older frame.
  std::memcpy(buffer.data(), shortFrame.data(), shortFrame.size());

  MotionFrame m;
  clearMotionFrame(m);
  // The length passed is 193, not the buffer size: fields past it must decode as zero rather than
  // be read from the leftover bytes.
  ASSERT_TRUE(parseMocapPacketP0(buffer.data(), shortFrame.size(), m));
  for (int j = 0; j < 20; ++j) EXPECT_EQ(m.leftRotation[j][0], 0.0);
  for (int j = 0; j < 23; ++j) EXPECT_EQ(m.rawFlags[j], 0);
  for (int i = 0; i < 78; ++i) EXPECT_EQ(m.faceValues[i], 0);
  EXPECT_EQ(m.mode, 0);
}

// ---- Protocol 1 data ------------------------------------------------------------------------------

TEST(ParseMocapPacketP1, DecodesEachLayoutKind) {
  struct Kind {
    int kind;
    bool body, hands, face;
    size_t faceAt;
  };
  Random r(21);
  // Kinds 1..4 choose which sections the frame carries and where the face block starts; 0 and 9
  // are not among them.
  for (const Kind& k : {Kind{1, true, true, true, 640}, Kind{2, true, true, false, 0}, Kind{3, true, false, false, 0},
                        Kind{4, false, false, true, 32}, Kind{0, false, false, false, 0},
                        Kind{9, false, false, false, 0}}) {
    const sim::SingleFrame f = randomFrame(r, 0);
    const Bytes frame = received(kPacketProtocol1, sim::dataP1(f, k.kind));
    MotionFrame m;
    clearMotionFrame(m);
    // Sentinels, plus -5 in fields that must be cleared to zero when their section is missing.
    fillSentinels(m);
    for (int i = 0; i < 52; ++i) m.faceValues[i] = -5;
    m.mode = -5;
    m.rootPosition[1] = -5;
    ASSERT_TRUE(parseMocapPacketP1(frame.data(), frame.size(), m)) << k.kind;
    // For kinds outside 1..4 the frame index and rate must be zero, yet the call still succeeds.
    const bool known = k.kind >= 1 && k.kind <= 4;
    EXPECT_EQ(m.isUpdate, 1);
    EXPECT_EQ(m.frameIndex, known ? f.frameIndex : 0) << k.kind;
    EXPECT_EQ(m.frameRate, known ? f.frameRate : 0) << k.kind;
    for (int j = 0; j < 23; ++j) {
      // Any nonzero state decodes as 1.
      EXPECT_EQ(m.bodyState[j], k.body && f.bodyState[j] != 0 ? 1 : 0);
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(m.bodyRotation[j][c], k.body ? f.body[j][c] : 0.0, kHalfQuat);
    }
    // Protocol 1 carries the root as float, so the expected value goes through float and must
    // match exactly.
    for (int c = 0; c < 3; ++c) EXPECT_EQ(m.rootPosition[c], k.body ? static_cast<double>(static_cast<float>(f.root[c])) : 0.0);
    EXPECT_EQ(m.mode, k.body ? f.mode : 0);
    for (int j = 0; j < 20; ++j) {
      EXPECT_EQ(m.rightState[j], k.hands && f.rightState[j] != 0 ? 1 : 0);
      EXPECT_EQ(m.leftState[j], k.hands && f.leftState[j] != 0 ? 1 : 0);
      for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(m.rightRotation[j][c], k.hands ? f.right[j][c] : 0.0, kHalfQuat);
        EXPECT_NEAR(m.leftRotation[j][c], k.hands ? f.left[j][c] : 0.0, kHalfQuat);
      }
    }
    EXPECT_EQ(m.faceFlagA, k.face && f.faceFlagA == 1 ? 1 : 0);
    for (int i = 0; i < 52; ++i) {
      // Weights are rescaled from 0..255 to 0..100 and truncated, e.g. 128 / 255 × 100 = 50.2
      // gives 50.
      EXPECT_EQ(m.faceValues[i], k.face ? static_cast<int>(f.face[i] / 255.0f * 100.0f) : 0) << k.kind << " " << i;
    }
    const double identities[8] = {1, 0, 0, 0, 1, 0, 0, 0};
    // Face rotations come back as two identity quaternions whatever the kind.
    expectNear(m.faceRotations, identities, 8, 0.0, "face rotations");
    // Left as they were.
    EXPECT_EQ(m.battery, 0.25);
    EXPECT_EQ(m.faceFlagB, 7);
    EXPECT_EQ(m.faceValues[60], 99);
    EXPECT_EQ(m.rawFlags[3], 5);
    EXPECT_EQ(m.rawReadings[4][4], 3.5);
  }
}

TEST(ParseMocapPacketP1, ByteLevelCasesOfTheLayout) {
  sim::SingleFrame f;
  const uint8_t weights[] = {255, 128, 1, 0, 254};
  // 255 → 100, 128 → 50, 1 → 0.39 → 0, 0 → 0, 254 → 99.6 → 99.
  const int expectedWeights[] = {100, 50, 0, 0, 99};
  const uint8_t states[] = {0, 1, 200};
  for (int i = 0; i < 5; ++i) f.face[i] = weights[i];
  // States 0, 1 and 200 must decode as 0, 1 and 1.
  for (int i = 0; i < 3; ++i) f.bodyState[i] = f.rightState[i] = states[i];
  f.faceFlagA = 2;  // only 1 sets the flag
  const Bytes frame = received(kPacketProtocol1, sim::dataP1(f, 1));
  MotionFrame m;
  clearMotionFrame(m);
  ASSERT_TRUE(parseMocapPacketP1(frame.data(), frame.size(), m));
  for (int i = 0; i < 5; ++i) EXPECT_EQ(m.faceValues[i], expectedWeights[i]) << int{weights[i]};
  EXPECT_EQ(m.bodyState[0], 0);
  EXPECT_EQ(m.bodyState[1], 1);
  EXPECT_EQ(m.bodyState[2], 1);
  EXPECT_EQ(m.rightState[2], 1);
  EXPECT_EQ(m.faceFlagA, 0);
}

TEST(ParseMocapPacketP1, RefusesOtherFramesWithoutWriting) {
  sim::SingleFrame notUpdated;
  notUpdated.update = 2;
  // A non-update data frame, a connect frame and a remove frame are each refused.
  for (const Bytes& datagram : {sim::dataP1(notUpdated, 1), sim::connectP1(sim::SimTpose{}), sim::removeP1()}) {
    const Bytes frame = received(kPacketProtocol1, datagram);
    MotionFrame m;
    clearMotionFrame(m);
    EXPECT_FALSE(parseMocapPacketP1(frame.data(), frame.size(), m));
    // The record keeps the values clearMotionFrame gave it, which the test reads as a frame index
    // of -1 and an update flag of 0.
    EXPECT_EQ(m.frameIndex, -1);
    EXPECT_EQ(m.isUpdate, 0);
  }
}

TEST(ParseMocapPacketP1, ShortFrameDecodesZerosForTheMissingPart) {
  Random r(5);
  const sim::SingleFrame f = randomFrame(r, 0);
  Bytes frame = received(kPacketProtocol1, sim::dataP1(f, 1));
  // Only the body block arrived (the datagram ended at frame offset 256).
  MotionFrame m;
  clearMotionFrame(m);
  // A length of 256 passes only the body part; the right-hand states and face values must read
  // zero.
  ASSERT_TRUE(parseMocapPacketP1(frame.data(), 256, m));
  EXPECT_NEAR(m.bodyRotation[22][3], f.body[22][3], kHalfQuat);
  for (int j = 0; j < 20; ++j) EXPECT_EQ(m.rightState[j], 0);
  for (int i = 0; i < 52; ++i) EXPECT_EQ(m.faceValues[i], 0);
}

// ---- T-poses --------------------------------------------------------------------------------------

TEST(ParseTpose, DecodesSimulatorConnectFramesOfBothProtocols) {
  Random r(3);
  sim::SimTpose t;
  r.vectors(t.body, 23, 2.0);
  r.vectors(t.right, 20, 2.0);
  r.vectors(t.left, 20, 2.0);
  for (int protocol : {0, 1}) {
    const Bytes frame = received(protocol, protocol == 0 ? sim::connectP0(t) : sim::connectP1(t));
    double body[23][3], right[20][3], left[20][3];
    const bool ok = protocol == 0 ? parseTposePacketP0(frame.data(), frame.size(), body, right, left)
                                  : parseTposePacketP1(frame.data(), frame.size(), body, right, left);
    ASSERT_TRUE(ok) << protocol;
    for (int j = 0; j < 23; ++j) {
      for (int k = 0; k < 3; ++k) {
        // Protocol 0 carries body positions in fixed point, within half a millimetre; protocol 1
        // carries them as float, which must match exactly.
        const double expected = protocol == 0 ? t.body[j][k] : static_cast<float>(t.body[j][k]);
        EXPECT_NEAR(body[j][k], expected, protocol == 0 ? kHalfMillimetre : 0.0);
      }
    }
    for (int j = 0; j < 20; ++j) {
      for (int k = 0; k < 3; ++k) {
        // Hand positions use the half-millimetre tolerance in both protocols.
        EXPECT_NEAR(right[j][k], t.right[j][k], kHalfMillimetre);
        EXPECT_NEAR(left[j][k], t.left[j][k], kHalfMillimetre);
      }
    }
  }
}

TEST(ParseTpose, RefusedFramesLeaveTheArraysAlone) {
  const Bytes connect = received(kPacketProtocol0, sim::connectP0(sim::SimTpose{}));
  struct Case {
    const char* name;
    size_t at;
    uint8_t value;
    bool accepted;
  };
  // Byte 4 may be 3 but not 5; a length of 380 is refused while 381 is accepted.
  for (const Case& c : {Case{"byte 4 = 3 is accepted", 4, 3, true}, Case{"byte 4 = 5", 4, 5, false},
                        Case{"command 0xA2", 6, 0xA2, false}, Case{"L = 380", 3, 0x7C, false},
                        Case{"L = 381", 3, 0x7D, true}}) {
    Bytes frame = connect;
    frame[c.at] = c.value;
    double body[23][3], right[20][3], left[20][3];
    // A sentinel: refused frames must leave the arrays unwritten.
    body[5][1] = 42.0;
    EXPECT_EQ(parseTposePacketP0(frame.data(), frame.size(), body, right, left), c.accepted) << c.name;
    if (!c.accepted) {
      EXPECT_EQ(body[5][1], 42.0) << c.name;
    }
  }
  const Bytes data = received(kPacketProtocol1, sim::dataP1(sim::SingleFrame{}, 1));
  double body[23][3], right[20][3], left[20][3];
  body[0][0] = 42.0;
  // The protocol-1 T-pose parser must refuse a data frame.
  EXPECT_FALSE(parseTposePacketP1(data.data(), data.size(), body, right, left));
  EXPECT_EQ(body[0][0], 42.0);
}

// ---- Field reader ---------------------------------------------------------------------------------

TEST(PacketFieldReader, ReadsBigEndianFixedPoint) {
  struct Case {
    Bytes bytes;
    int width;
    double scale;
    double expected;
  };
  // 0x000186A0 = 100000 / 100000 = 1.0; 0xD8F0 = -10000 / 10000 = -1.0; 0xFFFFFFF1 = -15 / 10 =
  // -1.5.
  const std::vector<Case> cases = {
      {{0x00, 0x01, 0x86, 0xA0}, 4, 100000.0, 1.0},
      {{0xD8, 0xF0}, 2, 10000.0, -1.0},
      {{0xFF, 0xFF}, 2, 1.0, -1.0},
      {{0x7F, 0xFF}, 2, 1.0, 32767.0},
      {{0x80, 0x00}, 2, 1.0, 32768.0},  // the codec's upper bound decodes as +F
      {{0x80}, 1, 1.0, 128.0},
      {{0x81}, 1, 1.0, -127.0},
      {{0xFF, 0xFF, 0xFF, 0xF1}, 4, 10.0, -1.5},
  };
  for (const Case& c : cases) {
    PacketFieldReader reader;
    reader.set(c.width, c.scale);
    double value = 0;
    reader.readDoubles(FrameBytes(c.bytes.data(), c.bytes.size()), 1, &value);
    EXPECT_DOUBLE_EQ(value, c.expected);
    // Each read moves pos and end forward by the field width.
    EXPECT_EQ(reader.pos, c.width);
    EXPECT_EQ(reader.end, c.width);
    PacketFieldReader truncating;
    truncating.set(c.width, c.scale);
    int asInt = 0;
    truncating.readValue(FrameBytes(c.bytes.data(), c.bytes.size()), asInt);
    // Reading into an int truncates toward zero, so -1.5 gives -1.
    EXPECT_EQ(asInt, static_cast<int>(std::trunc(c.expected)));
  }
  // Reads past the end of the view give zeros.
  const uint8_t one[] = {0x01};
  PacketFieldReader reader;
  reader.set(2, 1.0);
  int values[3] = {7, 7, 7};
  // Width 2 over a one-byte view: the first value takes 0x01 and a zero low byte, giving 256, and
  // the two reads past the end give 0.
  reader.readValues(FrameBytes(one, 1), 3, values);
  EXPECT_EQ(values[0], 256);
  EXPECT_EQ(values[1], 0);
  EXPECT_EQ(values[2], 0);
}

// ---- Multi-model packets --------------------------------------------------------------------------

sim::ModelBlock randomBlock(Random& r, int modelId) {
  // Wide ranges with negative values check that integers keep their full width and sign through
  // the codec.
  sim::ModelBlock b;
  b.valid = static_cast<uint8_t>(r.integer(0, 3));
  b.modelId = modelId;
  b.frameIndex = r.integer(-2000000000, 2000000000);
  b.frameRate = r.integer(-30000, 30000);
  b.blockValue = r.integer(-2000000000, 2000000000);
  b.mode = static_cast<uint8_t>(r.integer(0, 255));
  b.floorClamp = r.integer(-100, 100);
  for (auto& s : b.bodyState) s = r.integer(-127, 127);
  for (auto& s : b.rightState) s = r.integer(-127, 127);
  for (auto& s : b.leftState) s = r.integer(-127, 127);
  r.vectors(b.bodyTpose, 23, 2.0);
  r.vectors(b.bodyPosition, 23, 500.0);
  r.quats(b.bodyRotation, 23);
  for (auto& f : b.extraFlags) f = static_cast<uint8_t>(r.integer(0, 2));
  r.vectors(b.extraPositions, 3, 500.0);
  r.quats(b.extraRotations, 3);
  for (sim::SimPart* p : {&b.bodyPart, &b.rightPart, &b.leftPart}) {
    p->flag = static_cast<uint8_t>(r.integer(0, 2));
    for (double& v : p->position) v = r.uniform(-500.0, 500.0);
    for (double& v : p->rotation) v = r.uniform(-1.0, 1.0);
  }
  r.vectors(b.rightTpose, 20, 2.0);
  r.vectors(b.rightPosition, 20, 500.0);
  r.quats(b.rightRotation, 20);
  r.vectors(b.leftTpose, 20, 2.0);
  r.vectors(b.leftPosition, 20, 500.0);
  r.quats(b.leftRotation, 20);
  b.rightGesture = r.integer(-127, 127);
  b.leftGesture = r.integer(-127, 127);
  b.faceFlagA = static_cast<uint8_t>(r.integer(0, 2));
  b.faceFlagB = static_cast<uint8_t>(r.integer(0, 2));
  for (auto& v : b.faceValues) v = r.integer(-300, 300);
  for (double& v : b.faceRotations) v = r.uniform(-1.0, 1.0);
  return b;
}

void expectPart(const PartTransform& m, const sim::SimPart& s, const char* what) {
  // Flags decode as 1 for any nonzero source value.
  EXPECT_EQ(m.flag, s.flag != 0 ? 1 : 0) << what;
  expectNear(m.position, s.position, 3, kHalfModelMetre, what);
  expectNear(m.rotation, s.rotation, 4, kHalfModelRotation, what);
}

void expectBlock(const ModelFrame& m, const sim::ModelBlock& b) {
  EXPECT_EQ(m.valid, b.valid != 0 ? 1 : 0);
  EXPECT_EQ(m.modelId, b.modelId);
  EXPECT_EQ(m.frameIndex, b.frameIndex);
  EXPECT_EQ(m.frameRate, b.frameRate);
  EXPECT_EQ(m.blockValue, b.blockValue);
  EXPECT_EQ(m.bodyPresent, b.bodyPresent ? 1 : 0);
  EXPECT_EQ(m.rightPresent, b.rightPresent ? 1 : 0);
  EXPECT_EQ(m.leftPresent, b.leftPresent ? 1 : 0);
  EXPECT_EQ(m.facePresent, b.facePresent ? 1 : 0);
  // Sections are compared only when the block marks them present; the contents of absent sections
  // are not checked.
  if (b.bodyPresent) {
    EXPECT_EQ(m.mode, b.mode);
    EXPECT_EQ(m.floorClamp, b.floorClamp);
    for (int j = 0; j < 23; ++j) EXPECT_EQ(m.bodyState[j], b.bodyState[j]);
    expectNear(&m.bodyTpose[0][0], &b.bodyTpose[0][0], 69, kHalfModelMetre, "body T-pose");
    expectNear(&m.bodyPosition[0][0], &b.bodyPosition[0][0], 69, kHalfModelMetre, "body position");
    expectNear(&m.bodyRotation[0][0], &b.bodyRotation[0][0], 92, kHalfModelRotation, "body rotation");
    for (int e = 0; e < 3; ++e) EXPECT_EQ(m.extraFlags[e], b.extraFlags[e] != 0 ? 1 : 0);
    expectNear(&m.extraPositions[0][0], &b.extraPositions[0][0], 9, kHalfModelMetre, "extra positions");
    expectNear(&m.extraRotations[0][0], &b.extraRotations[0][0], 12, kHalfModelRotation, "extra rotations");
    expectPart(m.bodyPart, b.bodyPart, "body part");
  }
  if (b.rightPresent) {
    for (int j = 0; j < 20; ++j) EXPECT_EQ(m.rightState[j], b.rightState[j]);
    expectNear(&m.rightTpose[0][0], &b.rightTpose[0][0], 60, kHalfModelMetre, "right T-pose");
    expectNear(&m.rightPosition[0][0], &b.rightPosition[0][0], 60, kHalfModelMetre, "right position");
    expectNear(&m.rightRotation[0][0], &b.rightRotation[0][0], 80, kHalfModelRotation, "right rotation");
    expectPart(m.rightPart, b.rightPart, "right part");
    EXPECT_EQ(m.rightGesture, b.rightGesture);
  }
  if (b.leftPresent) {
    for (int j = 0; j < 20; ++j) EXPECT_EQ(m.leftState[j], b.leftState[j]);
    expectNear(&m.leftTpose[0][0], &b.leftTpose[0][0], 60, kHalfModelMetre, "left T-pose");
    expectNear(&m.leftPosition[0][0], &b.leftPosition[0][0], 60, kHalfModelMetre, "left position");
    expectNear(&m.leftRotation[0][0], &b.leftRotation[0][0], 80, kHalfModelRotation, "left rotation");
    expectPart(m.leftPart, b.leftPart, "left part");
    EXPECT_EQ(m.leftGesture, b.leftGesture);
  }
  if (b.facePresent) {
    EXPECT_EQ(m.faceFlagA, b.faceFlagA != 0 ? 1 : 0);
    EXPECT_EQ(m.faceFlagB, b.faceFlagB != 0 ? 1 : 0);
    for (int i = 0; i < 78; ++i) EXPECT_EQ(m.faceValues[i], b.faceValues[i]) << i;
    expectNear(m.faceRotations, b.faceRotations, 8, kHalfModelRotation, "face rotations");
  }
}

TEST(MultiModelPacket, DecodesHeaderAndEveryBlock) {
  Random r(99);
  sim::MultiModelPacket packet;
  // Block ids 4, 0 and 19 include both ends of the range 0..19.
  for (int id : {4, 0, 19}) packet.blocks.push_back(randomBlock(r, id));
  // Sections present in every combination the three blocks can show.
  packet.blocks[1].bodyPresent = false;
  packet.blocks[1].leftPresent = false;
  packet.blocks[2].rightPresent = false;
  packet.blocks[2].facePresent = false;
  // Four model ids against three blocks, so the model count and block count are checked
  // separately.
  packet.modelIds = {4, 0, 19, 7};
  const Bytes frame = received(kPacketProtocol0, sim::multiModelP0(packet));

  PacketFieldReader reader;
  MultiModelHeader header;
  ASSERT_TRUE(parseMultiModelHeader(frame.data(), frame.size(), reader, header));
  EXPECT_EQ(header.modelCount, 4);
  EXPECT_EQ(header.blockCount, 3);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(header.modelIds[i], packet.modelIds[i]);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(header.blockModelIds[i], packet.blocks[i].modelId);
  // The first block starts right after the fixed header.
  EXPECT_EQ(header.blockOffsets[0], sim::kMultiModelHeaderBytes);

  for (int i = 0; i < 3; ++i) {
    ModelFrame m;
    clearModelFrame(m);
    ASSERT_TRUE(parseModelBlockAt(frame.data(), frame.size(), header, i, reader, m)) << i;
    SCOPED_TRACE(i);
    expectBlock(m, packet.blocks[i]);
  }
  ModelFrame m;
  // Index 3 lies beyond the three blocks and is refused.
  EXPECT_FALSE(parseModelBlockAt(frame.data(), frame.size(), header, 3, reader, m));
}

TEST(MultiModelPacket, HostileHeadersAreClampedAndBadBlocksDropped) {
  Random r(5);
  const sim::ModelBlock good = randomBlock(r, 3);
  struct Case {
    const char* name;
    int modelCount;
    int blockCount;
    std::vector<int> offsets;
    int blockId;
    int expectedModelCount;
    int expectedBlockCount;
    bool blockTaken;
  };
  // The frame ends right after the one block, so the offset end + 2 lies outside it.
  const int end = sim::kMultiModelHeaderBytes + static_cast<int>(sim::modelBlockBytes(good).size());
  // Model ids in 0..19 are accepted and others refused; counts are clamped to 0..20; offsets
  // outside the frame drop the block while the header itself is still accepted.
  const std::vector<Case> cases = {
      {"counts above 20 are clamped", 25, 32767, {}, 3, 20, 20, true},
      {"negative counts become 0", -3, -1, {}, 3, 0, 0, false},
      {"offset past the frame", 1, 1, {end + 2}, 3, 1, 1, false},
      {"negative offset", 1, 1, {-7}, 3, 1, 1, false},
      {"model id 20", 1, 1, {}, 20, 1, 1, false},
      {"model id -1", 1, 1, {}, -1, 1, 1, false},
      {"model id 19", 1, 1, {}, 19, 1, 1, true},
  };
  for (const Case& c : cases) {
    sim::MultiModelPacket packet;
    packet.blocks = {good};
    // The block's own model id decides whether it is taken.
    packet.blocks[0].modelId = c.blockId;
    packet.modelCount = c.modelCount;
    packet.blockCount = c.blockCount;
    packet.blockOffsets = c.offsets;
    const Bytes frame = received(kPacketProtocol0, sim::multiModelP0(packet));
    PacketFieldReader reader;
    MultiModelHeader header;
    ASSERT_TRUE(parseMultiModelHeader(frame.data(), frame.size(), reader, header)) << c.name;
    EXPECT_EQ(header.modelCount, c.expectedModelCount) << c.name;
    EXPECT_EQ(header.blockCount, c.expectedBlockCount) << c.name;
    ModelFrame m;
    clearModelFrame(m);
    EXPECT_EQ(parseModelBlockAt(frame.data(), frame.size(), header, 0, reader, m), c.blockTaken) << c.name;
    // Blocks behind the first (offset 0 points into the header) never read outside the frame.
    for (int i = 1; i < header.blockCount; ++i) parseModelBlockAt(frame.data(), frame.size(), header, i, reader, m);
  }
}

TEST(MultiModelPacket, BlockCutShortDecodesZerosForTheMissingPart) {
  Random r(8);
  sim::MultiModelPacket packet;
  packet.blocks = {randomBlock(r, 2)};
  Bytes frame = received(kPacketProtocol0, sim::multiModelP0(packet));
  // Keep the header, the block header and part of the body section; junk behind the length.
  const size_t length = 7 + sim::kMultiModelHeaderBytes + 17 + 100;
  // Bytes past the cut are filled with 0x5A, so anything read from them would show up as nonzero.
  std::fill(frame.begin() + static_cast<long>(length), frame.end(), 0x5A);
  PacketFieldReader reader;
  MultiModelHeader header;
  // Both header and block parsing get the cut length, not the buffer size.
  ASSERT_TRUE(parseMultiModelHeader(frame.data(), length, reader, header));
  ModelFrame m;
  clearModelFrame(m);
  ASSERT_TRUE(parseModelBlockAt(frame.data(), length, header, 0, reader, m));
  EXPECT_EQ(m.modelId, 2);
  EXPECT_NEAR(m.bodyTpose[0][0], packet.blocks[0].bodyTpose[0][0], kHalfModelMetre);
  // Rotation at body joint 10 lies past the cut and must read zero, as must the later left-gesture
  // and face fields.
  EXPECT_EQ(m.bodyRotation[10][2], 0.0);
  EXPECT_EQ(m.leftGesture, 0);
  EXPECT_EQ(m.faceValues[5], 0);
}

TEST(MultiModelPacket, HeaderRefusesOtherFrames) {
  const Bytes connect = received(kPacketProtocol0, sim::connectP0(sim::SimTpose{}));
  Bytes data = received(kPacketProtocol0, sim::dataP0(sim::SingleFrame{}));
  // A data frame with byte 5 set to 3 must still be refused as a multi-model header.
  data[5] = 3;
  PacketFieldReader reader;
  MultiModelHeader header;
  header.modelCount = 9;
  EXPECT_FALSE(parseMultiModelHeader(connect.data(), connect.size(), reader, header));
  EXPECT_FALSE(parseMultiModelHeader(data.data(), data.size(), reader, header));
  // Refused headers leave the output, here the sentinel 9, unchanged.
  EXPECT_EQ(header.modelCount, 9);
}

}  // namespace
}  // namespace kinolyt
