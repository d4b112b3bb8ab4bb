// Datagrams from any address: the frame check of both protocols followed by every decoder of the
// live stream (data frames, connect frames and T-poses, multi-model header and blocks). The first
// input byte picks the protocol; the rest is the datagram. The decoders also run on the raw
// datagram, so their paths are reached without valid framing too.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sdk/motion/frame_records.h"
#include "sdk/stream/packet_decoders.h"
#include "sdk/stream/wire_protocol.h"

namespace {

void decodeAll(const std::vector<uint8_t>& frame) {
  using namespace kinolyt;
  MotionFrame motion;
  clearMotionFrame(motion);
  parseMocapPacketP0(frame.data(), frame.size(), motion);
  parseMocapPacketP1(frame.data(), frame.size(), motion);

  double body[kBodyJointCount][3], right[kHandJointCount][3], left[kHandJointCount][3];
  parseTposePacketP0(frame.data(), frame.size(), body, right, left);
  parseTposePacketP1(frame.data(), frame.size(), body, right, left);
  connectAnswerMatches(frame.data(), static_cast<int>(frame.size()));

  PacketFieldReader reader;
  MultiModelHeader header;
  if (parseMultiModelHeader(frame.data(), frame.size(), reader, header)) {
    ModelFrame model;
    for (int i = 0; i < header.blockCount; ++i) {
      clearModelFrame(model);
      parseModelBlockAt(frame.data(), frame.size(), header, i, reader, model);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 + static_cast<size_t>(kinolyt::wire::kMaxFrameBytes)) return 0;
  const int protocol = data[0] % 3;  // 0, 1, and one that rejects everything
  std::vector<uint8_t> datagram(data + 1, data + size);
  decodeAll(datagram);
  const int length = kinolyt::checkFrame(protocol, datagram.data(), static_cast<int>(datagram.size()));
  if (length > 0) {
    // The receiver keeps exactly the frame's own bytes.
    datagram.resize(static_cast<size_t>(length));
    decodeAll(datagram);
  }
  return 0;
}
