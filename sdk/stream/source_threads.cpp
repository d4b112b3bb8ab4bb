// The source threads of a receiver: one per bound slot, started by the receive thread for each
// new source. A thread polls its slot, takes the newest frame and ends on its source's remove
// frame or when the receiver closes.
//
// Connect frames are answered and remove frames end the source (handleSourceCommand). The
// multi-model thread keeps the model-id lists of each multi-model packet; data frames are taken
// from the slot and not processed further here.
#include <chrono>
#include <thread>

#include "sdk/stream/packet_decoders.h"
#include "sdk/stream/udp_data_read.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;

constexpr auto kSinglePollInterval = 3ms;
constexpr auto kMultiPollInterval = 1ms;

}  // namespace

void UdpDataRead::CalculateOn(int slot) {
  SlotFrame frame;
  const int protocol = protocol_.load();
  while (open_.load()) {
    std::this_thread::sleep_for(kSinglePollInterval);
    if (!takeSlotFrame(slot, frame)) continue;
    if (handleSourceCommand(slot, frame, protocol, false)) return;
  }
}

void UdpDataRead::calculateThreadPlus(int slot) {
  SlotFrame frame;
  PacketFieldReader reader;
  MultiModelHeader header;
  while (open_.load()) {
    std::this_thread::sleep_for(kMultiPollInterval);
    if (!takeSlotFrame(slot, frame)) continue;
    if (parseMultiModelHeader(frame.bytes.data(), frame.bytes.size(), reader, header)) {
      storeBroadcastModelIds(header);
      continue;
    }
    if (handleSourceCommand(slot, frame, kPacketProtocol0, true)) return;
  }
}

bool UdpDataRead::handleSourceCommand(int slot, const SlotFrame& frame, int protocol, bool multiModel) {
  const auto& bytes = frame.bytes;
  if (bytes.size() < 8) return false;
  const bool p1 = protocol == kPacketProtocol1;
  const uint8_t command = p1 ? bytes[5] : bytes[6];
  const uint8_t connect = p1 ? PacketCommand::kConnectP1 : PacketCommand::kConnectP0;
  const uint8_t remove = p1 ? PacketCommand::kRemoveP1 : PacketCommand::kRemoveP0;
  if (command == connect) {
    answerConnect(frame.from, p1 ? bytes[7] : bytes[5]);
    return false;
  }
  if (command != remove) return false;

  slots_[slot].closed.store(1);
  const SourceKey source = sourceKeyOf(frame.from);
  {
    std::lock_guard lock(slotMutex_);
    connectFrames_.erase(source);
  }
  {
    std::lock_guard lock(outputMutex_);
    processedFrames_.erase(source);
    if (!multiModel) originalFrames_.erase(source);
  }
  if (!p1 && bytes[5] == wire::kRemoveAskAckP0) {
    SlotFrame ack = frame;
    ack.bytes[5] = wire::kRemoveAckP0;
    sendPacket(frame.from, ack.bytes.data(), ack.length());
  }
  return true;
}

}  // namespace kinolyt
