/*
 * Builds and checks the frames of capture wire protocols 0 and 1. Outgoing protocol-0 frames are
 * written plain, then sealFrameP0 scrambles the payload and writes a checksum over the scrambled
 * bytes; protocol-1 frames are never scrambled. checkFrame checks the markers and lengths of a
 * received datagram and unscrambles a protocol-0 frame in place, so connectAnswerMatches must read
 * its output. Challenge answers use whatever key wire::challengeKey() returns at call time.
 */
#include "sdk/stream/wire_protocol.h"

#include <algorithm>
#include <random>

namespace kinolyt {
namespace {

// The sum runs in 32 bits and the cast keeps its low byte, which is the mod 256 of the formula:
// for offset 7 and L = 11, 2891 + 1043 + 92 + 2189 = 6215, and 6215 mod 256 = 71.
uint8_t keystreamByte(uint32_t offset, uint32_t lengthField) {
  return static_cast<uint8_t>(wire::kKeystreamSquare * offset * offset + wire::kKeystreamLinear * offset +
                              wire::kKeystreamConstant + wire::kKeystreamLength * lengthField);
}

// Writes the 17-byte protocol-0 frame "FA 00 00 0B 04 sub cmd c0..c3 a0..a3 FB s".
OutgoingFrame challengeFrameP0(uint8_t subCommand, uint8_t command) {
  OutgoingFrame out;
  auto& b = out.bytes;
  const Challenge c = freshChallenge();
  b[0] = wire::kStartP0;
  b[1] = 0x00;
  b[2] = 0x00;
  // L = 11 makes 17 bytes: the challenge and answer fill the payload at 7..14, byte 15 holds the
  // end marker and byte 16 the checksum that sealFrameP0 writes.
  b[3] = 0x0B;
  b[4] = wire::kMarkerP0;
  b[5] = subCommand;
  b[6] = command;
  for (int i = 0; i < 4; ++i) {
    b[7 + i] = c.challenge[i];
    b[11 + i] = c.answer[i];
  }
  b[15] = wire::kEndP0;
  out.length = 17;
  sealFrameP0(b.data(), 17);
  return out;
}

// Writes a protocol-1 frame of the given payload bytes.
template <size_t N>
OutgoingFrame plainFrameP1(const uint8_t (&payload)[N]) {
  OutgoingFrame out;
  auto& b = out.bytes;
  b[0] = wire::kStartP1;
  b[1] = wire::kStartP1;
  b[2] = 0x00;
  b[3] = 0x00;
  // Only the low byte of the length field carries N, and the checksum covers the 7 + N bytes
  // before it, so a one-byte payload makes a 9-byte frame.
  b[4] = static_cast<uint8_t>(N);
  for (size_t i = 0; i < N; ++i) b[5 + i] = payload[i];
  b[5 + N] = wire::kEndP1;
  b[6 + N] = wire::kEndP1;
  b[7 + N] = checksum8(b.data(), 7 + N);
  out.length = static_cast<int>(8 + N);
  return out;
}

}  // namespace

uint8_t checksum8(const uint8_t* bytes, size_t count) {
  uint8_t sum = 0;
  for (size_t i = 0; i < count; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  return sum;
}

void applyKeystreamP0(uint8_t* frame, size_t frameLength) {
  if (frameLength < 9) return;
  const uint32_t lengthField = lengthFieldP0(frame);
  // Capping at frameLength - 3 keeps the end marker and checksum untouched even when L claims
  // more; with L = 3 and 9 bytes the last offset is 6, so nothing is scrambled.
  const size_t last = std::min<size_t>(size_t{lengthField} + 3, frameLength - 3);
  for (size_t i = 7; i <= last; ++i) frame[i] ^= keystreamByte(static_cast<uint32_t>(i), lengthField);
}

void sealFrameP0(uint8_t* frame, size_t frameLength) {
  if (frameLength < 9) return;
  applyKeystreamP0(frame, frameLength);
  // The checksum is taken after the keystream, so it sums the bytes as sent.
  frame[frameLength - 1] = checksum8(frame, frameLength - 1);
}

int checkFrame(int protocol, uint8_t* datagram, int datagramLength) {
  if (datagram == nullptr || datagramLength <= 0) return 0;
  if (protocol == kPacketProtocol0) {
    if (datagramLength < 4) return 0;
    // Bytes behind the frame are ignored, and a frame shorter than 9 bytes (L below 3) is
    // rejected.
    const uint16_t total = static_cast<uint16_t>(lengthFieldP0(datagram) + 6);
    if (datagramLength < total || total < 9) return 0;
    if (datagram[0] != wire::kStartP0 || datagram[total - 2] != wire::kEndP0 ||
        datagram[4] != wire::kMarkerP0) {
      return 0;
    }
    applyKeystreamP0(datagram, total);
    return total;
  }
  if (protocol == kPacketProtocol1) {
    if (datagramLength < 5) return 0;
    const int lengthField = datagram[3] << 8 | datagram[4];
    const int total = lengthField + 8;
    if (datagramLength < total) return 0;
    if (datagram[0] != wire::kStartP1 || datagram[1] != wire::kStartP1 ||
        datagram[lengthField + 5] != wire::kEndP1 || datagram[lengthField + 6] != wire::kEndP1) {
      return 0;
    }
    return total;
  }
  return 0;
}

std::array<uint8_t, 4> challengeAnswer(const std::array<uint8_t, 4>& challenge,
                                       const wire::ChallengeKey& key) {
  std::array<uint8_t, 4> answer{};
  for (size_t i = 0; i < 4; ++i) {
    // With challenge byte 0xF0 and key byte 0x20, the sum wraps to 0x10, and 0x10 xor 0xF0 gives
    // 0xE0.
    answer[i] = static_cast<uint8_t>(static_cast<uint8_t>(challenge[i] + key[i]) ^ challenge[i]);
  }
  return answer;
}

Challenge freshChallenge() {
  thread_local std::minstd_rand generator{std::random_device{}()};
  Challenge c{};
  for (auto& byte : c.challenge) byte = static_cast<uint8_t>(generator() % 255);
  c.answer = challengeAnswer(c.challenge, wire::challengeKey());
  return c;
}

bool connectAnswerMatches(const uint8_t* frame, int frameLength) {
  if (frame == nullptr || frameLength < wire::kMinConnectFrameP0) return false;
  std::array<uint8_t, 4> challenge{};
  // For n = 17 this reads the challenge at 7..10 and the answer at 11..14, the layout that
  // challengeFrameP0 writes.
  for (int i = 0; i < 4; ++i) challenge[i] = frame[frameLength - 10 + i];
  const auto expected = challengeAnswer(challenge, wire::challengeKey());
  for (int i = 0; i < 4; ++i) {
    if (frame[frameLength - 6 + i] != expected[i]) return false;
  }
  return true;
}

OutgoingFrame buildConnectRequest(int protocol) {
  if (protocol == kPacketProtocol0) return challengeFrameP0(1, PacketCommand::kConnectP0);
  if (protocol == kPacketProtocol1) return plainFrameP1({PacketCommand::kConnectP1});
  return {};
}

OutgoingFrame buildConnectAnswer(int protocol, uint8_t value) {
  if (protocol == kPacketProtocol0) return challengeFrameP0(value, PacketCommand::kDataP0);
  if (protocol == kPacketProtocol1) return plainFrameP1({PacketCommand::kDataP1, value});
  return {};
}

OutgoingFrame buildRemoveRequest(int protocol) {
  if (protocol == kPacketProtocol0) {
    OutgoingFrame out;
    const uint8_t plain[9] = {wire::kStartP0, 0x00, 0x00, 0x03, wire::kMarkerP0, wire::kRemoveAskAckP0,
                              PacketCommand::kRemoveP0, wire::kEndP0, 0x00};
    for (int i = 0; i < 9; ++i) out.bytes[i] = plain[i];
    out.length = 9;
    sealFrameP0(out.bytes.data(), 9);
    return out;
  }
  if (protocol == kPacketProtocol1) return plainFrameP1({PacketCommand::kRemoveP1});
  return {};
}

}  // namespace kinolyt
