// The general exports that address the live-stream registry: SetProtocol and
// GetBroadcastModelId.
#include <algorithm>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/registries.h"
#include "sdk/stream/udp_data_read.h"

extern "C" void SetProtocol(int index, int protocol) {
  kinolyt::guardExport(__func__, [&] {
    if (kinolyt::UdpDataRead* receiver = kinolyt::findUdpDataRead(index)) receiver->setProtocol(protocol);
  });
}

// An unknown index and any null out-pointer both return false before anything is written, so the
// caller's variables keep their earlier values.
extern "C" bool GetBroadcastModelId(int index, const char* ip, int port, int* modelCount, int* modelIds,
                                    int* blockCount, int* blockModelIds) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    kinolyt::UdpDataRead* receiver = kinolyt::findUdpDataRead(index);
    if (receiver == nullptr) return false;
    if (modelCount == nullptr || modelIds == nullptr || blockCount == nullptr || blockModelIds == nullptr) {
      return false;
    }
    // The copies take their lengths from the record, not from the caller: modelIds must hold at
    // least modelCount ids and blockModelIds at least blockCount, since no capacity is passed in.
    const kinolyt::BroadcastModelIds ids = receiver->broadcastModelIds();
    *modelCount = ids.modelCount;
    std::copy_n(ids.modelIds, ids.modelCount, modelIds);
    *blockCount = ids.blockCount;
    std::copy_n(ids.blockModelIds, ids.blockCount, blockModelIds);
    return true;
  });
}
