// struct_RecvInfo: one receive slot of a receiver, bound to one sending source at a time.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <cstdint>
#include <vector>

#include "sdk/stream/wire_protocol.h"

namespace kinolyt {

struct struct_RecvInfo {
  // 1 after the source's thread has handled a remove frame; the slot is then free for another
  // source. Written by the receive thread (0) and the slot's source thread (1).
  std::atomic<uint8_t> closed{0};
  // 1 when `data` holds a frame that the source thread has not taken yet. Written under the
  // slot mutex; polled without it.
  std::atomic<uint8_t> hasNew{0};
  // 1 when the receive thread gives the slot to a new source because this one fell silent: the
  // source thread ends as on a remove frame. Written by the receive thread.
  std::atomic<uint8_t> evicted{0};
  // The rest is guarded by the receiver's slot mutex.
  sockaddr_in from{};
  int32_t len = 0;
  uint8_t data[wire::kMaxFrameBytes] = {};
};

// A frame copied out of a slot by its source thread: the source address and exactly the frame's
// own bytes (bytes.size() is the frame length).
struct SlotFrame {
  sockaddr_in from{};
  std::vector<uint8_t> bytes;

  SlotFrame() { bytes.reserve(wire::kMaxFrameBytes); }
  int length() const { return static_cast<int>(bytes.size()); }
};

// A source's last connect frame, as the connect-packet store keeps it: the frame's own bytes.
struct StoredConnectFrame {
  sockaddr_in from{};
  std::vector<uint8_t> bytes;
};

}  // namespace kinolyt
