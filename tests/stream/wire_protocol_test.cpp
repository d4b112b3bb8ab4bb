// Framing, frame check, checksum, protocol-0 scrambling and challenge, and the frames the SDK
// sends, checked against the capture simulator's independent frame builders and reader.
#include "sdk/stream/wire_protocol.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sdk/stream/wire_keys.h"
#include "tests/support/console_capture.h"
#include "tools/capture_simulator/frame_builders.h"

namespace kinolyt {
namespace {

using Bytes = std::vector<uint8_t>;

// A plain protocol-0 frame with the given length field, valid markers and `extra` trailing bytes.
Bytes plainP0(uint16_t lengthField, size_t datagramLength) {
  // Filler 0x11 everywhere, then the protocol-0 header: start marker 0xFA, a byte the check
  // ignores, the big-endian length field in bytes 2..3 and 0x04 in byte 4.
  Bytes d(datagramLength, 0x11);
  d[0] = 0xFA;
  d[1] = 0x00;
  d[2] = static_cast<uint8_t>(lengthField >> 8);
  d[3] = static_cast<uint8_t>(lengthField);
  d[4] = 0x04;
  // A frame with length field L spans L + 6 bytes, and its end marker 0xFB is second to last. For
  // example, L = 3 gives 9 bytes with the marker at index 7, the layout of the remove request. The
  // marker is written only inside the datagram, so a datagram too short for it keeps filler there.
  const size_t total = size_t{lengthField} + 6;
  if (total >= 2 && total - 2 < d.size()) d[total - 2] = 0xFB;
  return d;
}

// A plain protocol-1 frame: two 0xAA start bytes, a zero byte, the big-endian length field in
// bytes 3..4 and two 0xDD end bytes at L + 5 and L + 6, with filler 0x22 elsewhere. For example, L
// = 0 in 8 bytes puts the end bytes at 5 and 6 and leaves byte 7 as the checksum.
Bytes plainP1(uint16_t lengthField, size_t datagramLength) {
  Bytes d(datagramLength, 0x22);
  d[0] = d[1] = 0xAA;
  d[2] = 0x00;
  d[3] = static_cast<uint8_t>(lengthField >> 8);
  d[4] = static_cast<uint8_t>(lengthField);
  // The end bytes are written only when a byte follows them. So plainP1(10, 17) carries both end
  // bytes yet stays one byte short of the 18 that L + 8 needs.
  if (size_t{lengthField} + 6 < d.size()) d[lengthField + 5] = d[lengthField + 6] = 0xDD;
  return d;
}

// One row of the layout table: what checkFrame returns for the datagram under the given protocol
// number.
struct CheckCase {
  const char* name;
  int protocol;
  Bytes datagram;
  int expected;  // taken length, 0 rejected
};

// d arrives by value, so each case differs from the valid frame it copies in that one byte only.
Bytes with(Bytes d, size_t at, uint8_t value) {
  d[at] = value;
  return d;
}

TEST(FrameCheck, AcceptsAndRejectsByLayout) {
  const Bytes removeP0 = sim::removeP0(true);
  const Bytes removeP1 = sim::removeP1();
  // A valid frame followed by three stray bytes; the check still reports only the 9 frame bytes.
  Bytes remoteWithTail = removeP0;
  remoteWithTail.insert(remoteWithTail.end(), {1, 2, 3});
  Bytes p1WithTail = removeP1;
  // The tail looks like start and end bytes, so marker-like bytes behind a frame must not lengthen
  // it either.
  p1WithTail.insert(p1WithTail.end(), {0xAA, 0xAA, 0xDD});
  // Flipping the last (checksum) byte; the table still expects the full length, so the frame check
  // does not verify the checksum.
  Bytes wrongChecksum = sim::connectP1(sim::SimTpose{});
  wrongChecksum.back() ^= 0xFF;

  // Protocol 0 needs at least 9 bytes, L + 6 bytes present, 0xFA, 0x04 and 0xFB in place; protocol
  // 1 needs L + 8 bytes and both byte pairs. With 0xFFFC, plainP0 computes L + 6 as 65538 in
  // size_t, which would be 2 if the sum were taken in 16 bits; 30 bytes cannot hold that frame, so
  // 0 is expected.
  const std::vector<CheckCase> cases = {
      {"p0 8 bytes with valid markers (total below 9)", 0, plainP0(2, 8), 0},
      {"p0 smallest frame: the 9-byte remove request", 0, removeP0, 9},
      {"p0 bytes behind the frame ignored", 0, remoteWithTail, 9},
      {"p0 datagram shorter than L + 6", 0, plainP0(20, 25), 0},
      {"p0 wrong start marker", 0, with(removeP0, 0, 0xFB), 0},
      {"p0 wrong end marker", 0, with(removeP0, 7, 0xFA), 0},
      {"p0 byte 4 not 0x04", 0, with(removeP0, 4, 0x03), 0},
      {"p0 byte 1 not checked", 0, with(removeP0, 1, 0x7E), 9},
      {"p0 wrong checksum taken", 0, with(removeP0, 8, static_cast<uint8_t>(removeP0[8] + 1)), 9},
      {"p0 length field wraps in 16 bits", 0, plainP0(0xFFFC, 30), 0},
      {"p0 frame under protocol 1", 1, removeP0, 0},
      {"p1 remove", 1, removeP1, 9},
      {"p1 bytes behind the frame ignored", 1, p1WithTail, 9},
      {"p1 wrong checksum taken", 1, wrongChecksum, static_cast<int>(wrongChecksum.size())},
      {"p1 empty payload", 1, plainP1(0, 8), 8},
      {"p1 datagram shorter than L + 8", 1, plainP1(10, 17), 0},
      {"p1 first start byte wrong", 1, with(removeP1, 0, 0xAB), 0},
      {"p1 second start byte wrong", 1, with(removeP1, 1, 0xAB), 0},
      {"p1 first end byte wrong", 1, with(removeP1, 6, 0xDC), 0},
      {"p1 second end byte wrong", 1, with(removeP1, 7, 0xDC), 0},
      {"p1 frame under protocol 0", 0, removeP1, 0},
      {"protocol 7 rejects a p0 frame", 7, removeP0, 0},
      {"protocol 7 rejects a p1 frame", 7, removeP1, 0},
      {"p0 four bytes", 0, Bytes{0xFA, 0x00, 0x00, 0x03}, 0},
      {"p1 four bytes", 1, Bytes{0xAA, 0xAA, 0x00, 0x00}, 0},
  };
  for (const CheckCase& c : cases) {
    // checkFrame may rewrite the bytes (the next test shows it unscrambling protocol-0 payloads in
    // place), so each row works on its own copy and the const table stays as built.
    Bytes d = c.datagram;
    EXPECT_EQ(checkFrame(c.protocol, d.data(), static_cast<int>(d.size())), c.expected) << c.name;
  }
}

TEST(FrameCheck, UnscramblesWhatTheSimulatorScrambled) {
  // Payload lengths 0, 1, 300 and 2000 cover the keystream at many offsets and length fields.
  for (size_t size : {size_t{0}, size_t{1}, size_t{300}, size_t{2000}}) {
    Bytes payload(size);
    // A payload that changes from byte to byte ((i * 31 + 7) mod 256), so a wrong keystream offset
    // shows up as a mismatch.
    for (size_t i = 0; i < size; ++i) payload[i] = static_cast<uint8_t>(i * 31 + 7);
    Bytes frame = sim::frameP0(5, 0xA2, payload);
    // Seven header bytes, the payload, the end marker and the checksum: size + 9.
    ASSERT_EQ(frame.size(), size + 9);
    // The simulator's checksum covers the scrambled bytes as sent.
    EXPECT_EQ(checksum8(frame.data(), frame.size() - 1), frame.back());
    // A 0-byte payload has nothing to differ in, so the scrambling itself is asserted at 300
    // bytes.
    if (size == 300) {
      EXPECT_NE(Bytes(frame.begin() + 7, frame.end() - 2), payload) << "payload not scrambled";
    }
    // checkFrame reports the whole frame and leaves the payload unscrambled in place, as the next
    // lines check.
    ASSERT_EQ(checkFrame(kPacketProtocol0, frame.data(), static_cast<int>(frame.size())),
              static_cast<int>(size + 9));
    EXPECT_EQ(Bytes(frame.begin() + 7, frame.end() - 2), payload) << size;
    EXPECT_EQ(frame[5], 5);
    EXPECT_EQ(frame[6], 0xA2);
    EXPECT_EQ(frame[frame.size() - 2], 0xFB);
    // The same operation scrambles again; the simulator unscrambles it.
    sealFrameP0(frame.data(), frame.size());
    auto read = sim::readSdkFrame(0, frame.data(), frame.size());
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(Bytes(read->plain.begin() + 7, read->plain.end() - 2), payload);
    // After sealing, the last byte is again the sum of the bytes before it, so sealing also
    // rewrites the checksum.
    EXPECT_EQ(checksum8(frame.data(), frame.size() - 1), frame.back());
  }
}

TEST(Checksum, IsTheByteSumModulo256) {
  // 0xFF + 0x02 + 0x80 + 0x80 + 0x01 = 0x202, which keeps 0x02; an empty range sums to 0.
  const uint8_t bytes[] = {0xFF, 0x02, 0x80, 0x80, 0x01};
  EXPECT_EQ(checksum8(bytes, 5), 0x02);
  EXPECT_EQ(checksum8(bytes, 0), 0x00);
}

TEST(Challenge, AnswerIsSumWithKeyXorChallenge) {
  // Row one: 0x01 + 0xFF = 0x100 wraps to 0x00, then xor 0x01 gives 0x01; 0x80 + 0x80 also wraps
  // to 0x00, then xor 0x80 gives 0x80.
  const wire::ChallengeKey key = {0x01, 0xFF, 0x80, 0x00};
  // (c + k) mod 256 xor c, worked by hand.
  EXPECT_EQ(challengeAnswer({0x00, 0x01, 0x80, 0xFE}, key),
            (std::array<uint8_t, 4>{0x01, 0x01 ^ 0x00, 0x00 ^ 0x80, 0xFE ^ 0xFE}));
  // Row two: 0x20 + 0xFF = 0x11F wraps to 0x1F, while 0x30 + 0x80 = 0xB0 has no carry.
  EXPECT_EQ(challengeAnswer({0x10, 0x20, 0x30, 0x40}, key),
            (std::array<uint8_t, 4>{0x11 ^ 0x10, 0x1F ^ 0x20, 0xB0 ^ 0x30, 0x40 ^ 0x40}));
}

TEST(Challenge, FreshChallengesStayBelow255AndAnswerUnderTheKeyInUse) {
  // Guards against a generator that returns only zeros, which would pass the bound check alone.
  bool sawNonZero = false;
  for (int i = 0; i < 500; ++i) {
    const Challenge c = freshChallenge();
    for (uint8_t b : c.challenge) {
      EXPECT_LE(b, 254);
      sawNonZero |= b != 0;
    }
    // Each fresh challenge carries its answer, computed under whatever key is in use.
    EXPECT_EQ(c.answer, challengeAnswer(c.challenge, wire::challengeKey()));
  }
  EXPECT_TRUE(sawNonZero);
}

TEST(Challenge, ConnectFramesOfTheSimulatorPassOnlyWithTheRightAnswer) {
  sim::SimTpose tpose;
  for (bool wrong : {false, true}) {
    for (int flag : {-1, 1}) {
      sim::ConnectOptions options;
      options.wrongAnswer = wrong;
      options.multiModelFlag = flag;
      Bytes frame = sim::connectP0(tpose, options);
      // A negative flag yields a frame one byte shorter.
      EXPECT_EQ(frame.size(), flag < 0 ? 395u : 396u);
      // The check runs first: connectAnswerMatches is given the frame as checkFrame left it, with
      // the length checkFrame returned.
      const int length = checkFrame(kPacketProtocol0, frame.data(), static_cast<int>(frame.size()));
      ASSERT_EQ(length, static_cast<int>(frame.size()));
      EXPECT_EQ(connectAnswerMatches(frame.data(), length), !wrong) << "wrong=" << wrong << " flag=" << flag;
    }
  }
  // An all-zero 16-byte buffer is far shorter than a connect frame and must not match.
  const uint8_t shortFrame[16] = {};
  EXPECT_FALSE(connectAnswerMatches(shortFrame, 16));
}

TEST(SdkFrames, MatchTheWireTable) {
  // The challenge bytes change on each call, so several rounds exercise different keystream
  // inputs.
  for (int round = 0; round < 20; ++round) {
    // Protocol 0: read back by the simulator, which checks the challenge with its own code.
    const OutgoingFrame request = buildConnectRequest(kPacketProtocol0);
    // A length field of 0x0B gives 11 + 6 = 17 bytes: header, four challenge bytes at 7..10, end
    // marker at 15 and checksum at 16.
    ASSERT_EQ(request.length, 17);
    auto read = sim::readSdkFrame(0, request.bytes.data(), 17);
    ASSERT_TRUE(read.has_value());
    EXPECT_THAT(Bytes(read->plain.begin(), read->plain.begin() + 7),
                testing::ElementsAre(0xFA, 0x00, 0x00, 0x0B, 0x04, 0x01, 0xA0));
    EXPECT_EQ(read->plain[15], 0xFB);
    EXPECT_TRUE(read->challengeValid);
    // The checksum sums the bytes as sent (scrambled), not the plain bytes read back.
    EXPECT_EQ(request.bytes[16], checksum8(request.bytes.data(), 16));
    for (int i = 7; i < 11; ++i) EXPECT_LE(read->plain[i], 254);

    // The answer frame carries value 0x37 under command 0xA2.
    const OutgoingFrame answer = buildConnectAnswer(kPacketProtocol0, 0x37);
    read = sim::readSdkFrame(0, answer.bytes.data(), static_cast<size_t>(answer.length));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(answer.length, 17);
    EXPECT_EQ(read->value, 0x37);
    EXPECT_EQ(read->command, 0xA2);
    EXPECT_TRUE(read->challengeValid);
  }
  const OutgoingFrame remove = buildRemoveRequest(kPacketProtocol0);
  // Nine bytes with nothing between command 0xA1 and the end marker leave nothing to scramble, so
  // the sent bytes are compared directly.
  Bytes plainRemove(remove.bytes.begin(), remove.bytes.begin() + remove.length);
  EXPECT_THAT(plainRemove, testing::ElementsAre(0xFA, 0x00, 0x00, 0x03, 0x04, 0x0B, 0xA1, 0xFB,
                                                checksum8(plainRemove.data(), 8)));

  // OutgoingFrame holds a buffer longer than the frame; only the first length bytes count.
  auto bytesOf = [](const OutgoingFrame& f) { return Bytes(f.bytes.begin(), f.bytes.begin() + f.length); };
  // 0x154 is 0xAA + 0xAA and 0x1BA is 0xDD + 0xDD. The request sums to 0x154 + 1 + 0xB0 + 0x1BA =
  // 0x3BF, so its checksum is 0xBF. Its length field is 1 (the command alone), while the answer's
  // is 2 (command and value).
  EXPECT_THAT(bytesOf(buildConnectRequest(kPacketProtocol1)),
              testing::ElementsAre(0xAA, 0xAA, 0x00, 0x00, 0x01, 0xB0, 0xDD, 0xDD, (0x154 + 0xB0 + 0x1BA + 1) & 0xFF));
  EXPECT_THAT(bytesOf(buildConnectAnswer(kPacketProtocol1, 9)),
              testing::ElementsAre(0xAA, 0xAA, 0x00, 0x00, 0x02, 0xB1, 0x09, 0xDD, 0xDD,
                                   (0x154 + 2 + 0xB1 + 9 + 0x1BA) & 0xFF));
  EXPECT_THAT(bytesOf(buildRemoveRequest(kPacketProtocol1)),
              testing::ElementsAre(0xAA, 0xAA, 0x00, 0x00, 0x01, 0xB2, 0xDD, 0xDD, (0x154 + 1 + 0xB2 + 0x1BA) & 0xFF));
  // Unknown protocol numbers yield a zero-length frame.
  EXPECT_EQ(buildConnectRequest(7).length, 0);
  EXPECT_EQ(buildConnectAnswer(-1, 1).length, 0);
  EXPECT_EQ(buildRemoveRequest(2).length, 0);
}

TEST(ChallengeKey, ParsesEightHexDigitsOnly) {
  // Hex digits are accepted in either case.
  EXPECT_EQ(wire::parseChallengeKey("0aFF1080"), (wire::ChallengeKey{0x0A, 0xFF, 0x10, 0x80}));
  // Rejected: empty, seven or nine digits, a non-hex G, a leading space and a 0x prefix.
  for (const char* bad : {"", "0aFF108", "0aFF10800", "0aFG1080", " aFF1080", "0x0aFF10"}) {
    EXPECT_FALSE(wire::parseChallengeKey(bad).has_value()) << bad;
  }
}

TEST(ChallengeKey, IsTakenFromTheSetting) {
  // Catches the message written for the malformed value below.
  test::ConsoleCapture console;
  ASSERT_EQ(setenv(wire::kChallengeKeyVariable, "01020304", 1), 0);
  wire::refreshChallengeKey();
  EXPECT_EQ(wire::challengeKey(), (wire::ChallengeKey{1, 2, 3, 4}));
  // Both ends follow the setting: a simulator connect frame passes, its answer is the new one.
  Bytes frame = sim::connectP0(sim::SimTpose{});
  const int length = checkFrame(kPacketProtocol0, frame.data(), static_cast<int>(frame.size()));
  EXPECT_TRUE(connectAnswerMatches(frame.data(), length));
  // In a protocol-0 connect frame, the four answer bytes end before the end marker and checksum,
  // four bytes after the challenge. Under key 01020304, the first answer byte is ((c + 1) mod 256)
  // xor c; for c = 0xFF that is 0x00 xor 0xFF = 0xFF.
  EXPECT_EQ(frame[length - 6], static_cast<uint8_t>(((frame[length - 10] + 1) & 0xFF) ^ frame[length - 10]));

  ASSERT_EQ(setenv(wire::kChallengeKeyVariable, "not a key", 1), 0);
  wire::refreshChallengeKey();
  // A malformed value falls back to the default key and writes a console message naming the
  // variable.
  EXPECT_EQ(wire::challengeKey(), wire::kDefaultChallengeKey);
  EXPECT_TRUE(console.contains("KINOLYT_P0_KEY"));

  // Unsetting also restores the default key for the tests that follow.
  ASSERT_EQ(unsetenv(wire::kChallengeKeyVariable), 0);
  wire::refreshChallengeKey();
  EXPECT_EQ(wire::challengeKey(), wire::kDefaultChallengeKey);
}

}  // namespace
}  // namespace kinolyt
