// Capture wire protocols 0 and 1: framing, command bytes, checksum, protocol-0 scrambling and
// challenge, the frame check applied to every received datagram, and the frames the SDK sends.
//
// Protocol 0 (big-endian; L = length field; total length L + 6):
//   0 0xFA | 1 0x00 | 2-3 L | 4 0x04 | 5 sub-command | 6 command | 7..L+3 payload, scrambled |
//   L+4 0xFB | L+5 checksum
// Protocol 1 (length big-endian, payload little-endian; total length L + 8):
//   0-1 0xAA 0xAA | 2 0x00 | 3-4 L | 5..L+4 payload, byte 5 the command | L+5-L+6 0xDD 0xDD |
//   L+7 checksum
// The checksum is the byte sum of everything before it, as sent; it is written, never checked.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "sdk/stream/wire_keys.h"

namespace kinolyt {

// The framing of a receiver (SetProtocol). Other values make a receiver accept and send nothing.
enum PacketProtocol : int32_t { kPacketProtocol0 = 0, kPacketProtocol1 = 1 };

namespace PacketCommand {
inline constexpr uint8_t kConnectP0 = 0xA0;  // byte 6: connect with T-pose, flag and challenge answer
inline constexpr uint8_t kRemoveP0 = 0xA1;   // byte 6: remove; sub-command 11 asks for an acknowledgement
inline constexpr uint8_t kDataP0 = 0xA2;     // byte 6: data (sub-command 1); also the connect answer
inline constexpr uint8_t kConnectP1 = 0xB0;  // byte 5: connect with T-pose as floats
inline constexpr uint8_t kDataP1 = 0xB1;     // byte 5: data; also the connect answer
inline constexpr uint8_t kRemoveP1 = 0xB2;   // byte 5: remove
}  // namespace PacketCommand

namespace wire {
inline constexpr int kMaxFrameBytes = 25600;  // largest datagram taken, and the slot size
inline constexpr uint8_t kStartP0 = 0xFA;
inline constexpr uint8_t kEndP0 = 0xFB;
inline constexpr uint8_t kMarkerP0 = 0x04;
inline constexpr uint8_t kStartP1 = 0xAA;
inline constexpr uint8_t kEndP1 = 0xDD;
inline constexpr uint8_t kDataSubCommandP0 = 1;
inline constexpr uint8_t kRemoveAskAckP0 = 11;   // remove sub-command that asks for an acknowledgement
inline constexpr uint8_t kRemoveAckP0 = 12;      // sub-command of the acknowledgement
inline constexpr int kMinConnectFrameP0 = 17;    // shorter protocol-0 connect frames are dropped
inline constexpr int kMultiModelConnectFrameP0 = 395;  // longer connect frames carry the multi-model flag
}  // namespace wire

// Sum modulo 256 of `count` bytes.
uint8_t checksum8(const uint8_t* bytes, size_t count);

// Protocol 0: the length field L of a frame (bytes 2 and 3, big-endian).
inline uint16_t lengthFieldP0(const uint8_t* frame) {
  return static_cast<uint16_t>(frame[2] << 8 | frame[3]);
}

// Protocol 0: combines the payload (offsets 7 to L+3, and never at or past `frameLength` - 2)
// with the keystream; the same call scrambles and unscrambles.
void applyKeystreamP0(uint8_t* frame, size_t frameLength);

// Protocol 0: scrambles the payload of a plain frame of `frameLength` bytes and writes its
// checksum into the last byte.
void sealFrameP0(uint8_t* frame, size_t frameLength);

// The frame check of a received datagram of `datagramLength` bytes under `protocol`: the length
// of the frame that it carries (bytes behind it are ignored), or 0 when it is rejected. A
// protocol-0 frame that passes is unscrambled in place.
int checkFrame(int protocol, uint8_t* datagram, int datagramLength);

// The protocol-0 challenge: four challenge bytes (0 to 254) and the four answer bytes.
struct Challenge {
  std::array<uint8_t, 4> challenge;
  std::array<uint8_t, 4> answer;
};

std::array<uint8_t, 4> challengeAnswer(const std::array<uint8_t, 4>& challenge,
                                       const wire::ChallengeKey& key);
// A fresh pseudo-random challenge with its answer under the key in use.
Challenge freshChallenge();

// Protocol 0: whether an (unscrambled) connect frame of `frameLength` bytes carries the right
// answer to its own challenge (challenge at n-10..n-7, answer at n-6..n-3). False below 17 bytes.
bool connectAnswerMatches(const uint8_t* frame, int frameLength);

// A frame built by the SDK library for sending.
struct OutgoingFrame {
  std::array<uint8_t, wire::kMinConnectFrameP0> bytes{};
  int length = 0;  // 0 when the protocol is neither 0 nor 1
};

OutgoingFrame buildConnectRequest(int protocol);
OutgoingFrame buildConnectAnswer(int protocol, uint8_t value);
OutgoingFrame buildRemoveRequest(int protocol);

}  // namespace kinolyt
