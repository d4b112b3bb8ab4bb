// The capture simulator's frame builders: every frame of wire protocols 0 and 1 that a capture
// application sends, built byte by byte from the wire layout with this folder's own code. Only
// the protocol-0 keys (sdk/stream/wire_keys.h) are shared with the SDK, so a layout mistake made
// in the SDK's decoders does not pass unseen by being made twice.
//
// Fixed-point fields are rounded to the nearest unit and clamped to their width.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tools/capture_simulator/sim_records.h"

namespace kinolyt::sim {

using Bytes = std::vector<uint8_t>;

// ---- Framing ------------------------------------------------------------------------------------

// A protocol-0 frame around `payload` (frame offset 7 on): scrambled, with its checksum.
Bytes frameP0(uint8_t subCommand, uint8_t command, std::span<const uint8_t> payload);
// A protocol-1 frame around `payload` (frame offset 5 on, the command first), with its checksum.
Bytes frameP1(std::span<const uint8_t> payload);
// The protocol-0 keystream over the payload of a frame (scrambles and unscrambles).
void keystreamP0(Bytes& frame);
// Sum modulo 256 of every byte but the last, written into the last byte.
void writeChecksum(Bytes& frame);

// ---- Protocol 0 ---------------------------------------------------------------------------------

struct ConnectOptions {
  uint8_t subCommand = 1;          // echoed by the SDK's connect answer
  int multiModelFlag = -1;         // 0..255: appended (396-byte frame); -1: none (395 bytes)
  bool wrongAnswer = false;        // corrupt the challenge answer
};
Bytes connectP0(const SimTpose& tpose, const ConnectOptions& options = {});
Bytes dataP0(const SingleFrame& frame);
// Remove frame; sub-command 11 asks for an acknowledgement, otherwise 10.
Bytes removeP0(bool askAcknowledgement);

// A multi-model packet. Header lists left empty are derived from the blocks: model ids and block
// model ids are the blocks' ids, offsets place the blocks one after the other behind the header.
struct MultiModelPacket {
  std::vector<ModelBlock> blocks;
  std::optional<int> modelCount;   // sent model count (default: number of model ids)
  std::optional<int> blockCount;   // sent block count (default: number of blocks)
  std::vector<int> modelIds;
  std::vector<int> blockModelIds;
  std::vector<int> blockOffsets;   // from frame offset 7
};
inline constexpr int kMultiModelHeaderBytes = 183;
Bytes multiModelP0(const MultiModelPacket& packet);
// Bytes of one model block (header and present sections).
Bytes modelBlockBytes(const ModelBlock& block);

// ---- Protocol 1 ---------------------------------------------------------------------------------

Bytes connectP1(const SimTpose& tpose, uint8_t value = 1);
// kind: 1 body, hands and face; 2 body and hands; 3 body; 4 face; other values send the fixed
// header only.
Bytes dataP1(const SingleFrame& frame, int kind = 1);
Bytes removeP1();

// ---- Frames the SDK sends -----------------------------------------------------------------------

struct SdkFrame {
  uint8_t command = 0;       // protocol 0: byte 6; protocol 1: byte 5
  uint8_t value = 0;         // protocol 0: sub-command (byte 5); protocol 1: byte 6
  bool challengeValid = false;  // protocol 0 frames of 17 bytes: the answer matches the challenge
  Bytes plain;               // the frame, unscrambled
};
// Reads a datagram from the SDK; nothing when it is not a well-formed frame of `protocol`.
std::optional<SdkFrame> readSdkFrame(int protocol, const uint8_t* data, size_t size);

}  // namespace kinolyt::sim
