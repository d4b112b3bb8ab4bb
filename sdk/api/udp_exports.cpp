// The live-stream family of the C interface: one UdpDataRead per handle index of the live-stream
// registry. An index without a receiver makes an export do nothing, write no out-argument and
// return false; UdpOpen and the two T-pose setters create the receiver of a new index (the
// setters leave it closed).
#include <chrono>
#include <memory>
#include <thread>

#include "platform/os/console.h"
#include "platform/os/message_box.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/export_guard.h"
#include "sdk/api/registries.h"
#include "sdk/stream/mocap_records.h"
#include "sdk/stream/udp_data_read.h"

namespace {

using kinolyt::findUdpDataRead;
using kinolyt::UdpDataRead;

constexpr auto kCloseWait = std::chrono::milliseconds(150);
constexpr const char* kBadSkeleton = "请输入正确的骨架信息!";

// The receiver of `index`, built and registered when the index has none.
UdpDataRead& receiverOf(int index) {
  if (UdpDataRead* receiver = findUdpDataRead(index)) return *receiver;
  kinolyt::registerUdpDataRead(index, std::make_unique<UdpDataRead>());
  return *findUdpDataRead(index);
}

bool refuseSkeleton() {
  kinolyt::os::consolePrintf("%s\n", kBadSkeleton);
  kinolyt::os::showMessageBox("Warning", kBadSkeleton);
  return false;
}

// A caller's T-pose as the receiver keeps it; false for a coordinate type outside 0..2.
bool makeUserTpose(int port, int coordinateType, const float body[23][3], const float rightHand[20][3],
                   const float leftHand[20][3], kinolyt::TposeSetting& out) {
  int axisCode = 2;
  if (!kinolyt::convertUserTpose(coordinateType, body, rightHand, leftHand, out.body, out.right, out.left,
                                 axisCode)) {
    return false;
  }
  out.newFlag = 1;
  out.coordinateType = coordinateType;
  out.axisCode = axisCode;
  out.callerMark = true;
  out.port = port;
  return true;
}

// A source's newest processed or original record: false (out->isUpdate 0) for an `ip` that is
// not an IPv4 address.
bool recvRecord(int index, const char* ip, int port, MocapData* out,
                bool (UdpDataRead::*recv)(const kinolyt::SourceKey&, MocapData&)) {
  UdpDataRead* receiver = findUdpDataRead(index);
  if (receiver == nullptr || out == nullptr) return false;
  sockaddr_in source{};
  if (!kinolyt::makeSourceAddress(ip, port, source)) {
    out->isUpdate = 0;
    return false;
  }
  return (receiver->*recv)(kinolyt::sourceKeyOf(source), *out);
}

bool validModelId(int modelId) { return modelId >= 0 && modelId < UdpDataRead::kModelIdCount; }

}  // namespace

extern "C" {

bool UdpOpen(int index, int localPort) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    return receiverOf(index).open(localPort);
  });
}

void UdpClose(int index) {
  kinolyt::guardExport(__func__, [&] {
    UdpDataRead* receiver = findUdpDataRead(index);
    if (receiver == nullptr) return;
    kinolyt::os::consoleWrite("调用close\n");
    // The receive and source threads are joined; the wait after clearing the open flag is kept as
    // a timing callers may rely on.
    const auto cleared = std::chrono::steady_clock::now();
    receiver->close();
    std::this_thread::sleep_until(cleared + kCloseWait);
  });
}

bool UdpIsOpen(int index) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead* receiver = findUdpDataRead(index);
    return receiver != nullptr && receiver->isOpen();
  });
}

bool UdpRemove(int index, const char* ip, int port) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead* receiver = findUdpDataRead(index);
    return receiver != nullptr && receiver->remove(ip, port);
  });
}

bool UdpSendRequestConnect(int index, const char* ip, int port) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead* receiver = findUdpDataRead(index);
    return receiver != nullptr && receiver->sendRequestConnect(ip, port);
  });
}

bool UdpSetPositionInInitialTpose(int index, const char* ip, int port, int coordinateType, const float body[23][3],
                                  const float rightHand[20][3], const float leftHand[20][3]) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead& receiver = receiverOf(index);
    if (body == nullptr || rightHand == nullptr || leftHand == nullptr) return refuseSkeleton();
    sockaddr_in source{};
    if (!kinolyt::makeSourceAddress(ip, port, source)) return refuseSkeleton();
    kinolyt::TposeSetting setting;
    if (!makeUserTpose(port, coordinateType, body, rightHand, leftHand, setting)) return refuseSkeleton();
    receiver.storeUserTpose(kinolyt::sourceKeyOf(source), setting);
    return true;
  });
}

bool UdpSetPositionInInitialTposePlus(int index, const char* /*ip*/, int port, int modelId, int coordinateType,
                                      const float body[23][3], const float rightHand[20][3],
                                      const float leftHand[20][3]) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead& receiver = receiverOf(index);
    if (body == nullptr || rightHand == nullptr || leftHand == nullptr || !validModelId(modelId)) {
      return refuseSkeleton();
    }
    kinolyt::TposeSetting setting;
    if (!makeUserTpose(port, coordinateType, body, rightHand, leftHand, setting)) return refuseSkeleton();
    receiver.storeUserTposeByModel(modelId, setting);
    return true;
  });
}

bool UdpGetRecvInitialTposePosition(int index, const char* ip, int port, int coordinateType, float body[23][3],
                                    float rightHand[20][3], float leftHand[20][3]) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead* receiver = findUdpDataRead(index);
    return receiver != nullptr &&
           receiver->getRecvInitialTposePosition(ip, port, coordinateType, body, rightHand, leftHand);
  });
}

bool UdpRecvMocapData(int index, const char* ip, int port, MocapData* out) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    return recvRecord(index, ip, port, out, &UdpDataRead::recvMocapData);
  });
}

bool UdpRecvOriginalMocapData(int index, const char* ip, int port, MocapData* out) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    return recvRecord(index, ip, port, out, &UdpDataRead::recvOriginalMocapData);
  });
}

// The model id alone selects the record; `ip` and `port` are not used.
bool UdpRecvMocapDataPlus(int index, const char* /*ip*/, int /*port*/, int modelId, MocapDataPlus* out) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead* receiver = findUdpDataRead(index);
    return receiver != nullptr && out != nullptr && receiver->recvMocapDataPlus(modelId, *out);
  });
}

bool UdpRecvOriginalMocapDataPlus(int index, const char* /*ip*/, int /*port*/, int modelId, MocapDataPlus* out) {
  return kinolyt::guardExport(__func__, false, [&]() -> bool {
    UdpDataRead* receiver = findUdpDataRead(index);
    return receiver != nullptr && out != nullptr && receiver->recvOriginalMocapDataPlus(modelId, *out);
  });
}

}  // extern "C"
