#include "sdk/stream/udp_data_read.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "platform/os/console.h"
#include "platform/os/thread_start.h"
#include "sdk/motion/axis_conversion.h"
#include "sdk/stream/packet_decoders.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;

constexpr auto kSelectTimeout = 100ms;
constexpr auto kReceivePassSleep = 1ms;
constexpr auto kOpenSettleTime = 150ms;
// Datagrams taken in one pass of the receive loop before it sleeps again and looks at the open
// flag: every datagram waiting is taken, so a busy port never falls behind by one per pass.
constexpr int kFramesPerPass = 256;

bool sameSource(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

bool isConnectionReset(int errorNumber) { return errorNumber == ECONNREFUSED || errorNumber == ECONNRESET; }

}  // namespace

UdpDataRead::UdpDataRead() : UdpDataRead(systemNetwork()) {}

UdpDataRead::UdpDataRead(DatagramNetwork& network)
    : network_(network),
      slotStorage_(std::make_unique<std::array<struct_RecvInfo, kSlotCount>>()),
      slots_(*slotStorage_),
      modelFrames_(std::make_unique<ModelFrameStores>()) {}

UdpDataRead::~UdpDataRead() {
  os::consoleWrite("运行析构函数的close\n");
  os::consoleWrite("调用close\n");
  close();
}

// ---- Opening and closing -----------------------------------------------------------------------

bool UdpDataRead::open(int port) {
  std::lock_guard lifecycle(lifecycleMutex_);
  if (open_.load()) {
    os::consolePrintf("udp is already open on port %d\n", localPort_.load());
    return false;
  }
  // Threads left behind by a receiver that stopped on a receive error.
  joinThreads();

  {
    std::lock_guard lock(slotMutex_);
    connectFrames_.clear();
  }
  {
    std::lock_guard lock(outputMutex_);
    processedFrames_.clear();
  }
  localPort_.store(static_cast<uint16_t>(port));

  DatagramOpenResult opened = network_.openBound(localPort_.load());
  if (!opened.socket) {
    os::consolePrintf("%s failed with error %d\n", opened.failedCall ? opened.failedCall : "socket",
                      opened.errorNumber);
    if (opened.closeErrorNumber != 0) {
      os::consolePrintf("closesocket failed with error %d\n", opened.closeErrorNumber);
    }
    return false;
  }
  {
    std::lock_guard lock(socketMutex_);
    socket_ = std::move(opened.socket);
  }

  std::this_thread::sleep_for(kOpenSettleTime);
  open_.store(true);
  if (const int error = os::startThread(recvThread_, &UdpDataRead::recvThread, this)) {
    os::reportThreadStartFailure("UDP接收", error);
    open_.store(false);
    closeSocket();
    return false;
  }
  return true;
}

void UdpDataRead::close() {
  std::lock_guard lifecycle(lifecycleMutex_);
  open_.store(false);
  joinThreads();
}

void UdpDataRead::joinThreads() {
  // The receive thread first: it starts source threads while it runs.
  if (recvThread_.joinable()) recvThread_.join();
  for (auto& thread : sourceThreads_) {
    if (thread.joinable()) thread.join();
  }
}

uint16_t UdpDataRead::boundPort() const {
  std::lock_guard lock(socketMutex_);
  return socket_ ? socket_->localPort() : 0;
}

void UdpDataRead::closeSocket() {
  std::lock_guard lock(socketMutex_);
  if (!socket_) return;
  int errorNumber = 0;
  if (socket_->close(errorNumber) != 0) os::consolePrintf("closesocket failed with error %d\n", errorNumber);
  socket_.reset();
}

// ---- Receiving ---------------------------------------------------------------------------------

int UdpDataRead::recvPacket(sockaddr_in& from, uint8_t* buffer) {
  int protocol = 0;
  return receiveChecked(from, buffer, protocol);
}

int UdpDataRead::receiveChecked(sockaddr_in& from, uint8_t* buffer, int& protocol) {
  // Only the receive thread closes the socket, so it may use it without the socket mutex.
  DatagramSocket* socket = socket_.get();
  if (socket == nullptr) return -1;
  int errorNumber = 0;
  const int ready = socket->waitReadable(kSelectTimeout, errorNumber);
  if (ready < 0) {
    os::consolePrintf("select failed with error: %d\n", errorNumber);
    return -1;
  }
  if (ready == 0) return 0;
  const int received = socket->receiveFrom(buffer, wire::kMaxFrameBytes, from, errorNumber);
  if (received < 0) {
    if (isConnectionReset(errorNumber)) return kResetReport;
    if (errorNumber == EINTR || errorNumber == EAGAIN || errorNumber == EWOULDBLOCK) return 0;
    os::consolePrintf("recvfrom failed with error: %d\n", errorNumber);
    return -1;
  }
  if (received == 0) return 0;
  // The protocol of the moment the datagram is taken, not of the moment the wait began: a frame
  // of a protocol set during the wait (the answer to a connect request sent right after
  // SetProtocol) is checked, and given its slot, under that protocol.
  protocol = protocol_.load();
  return checkFrame(protocol, buffer, received);
}

void UdpDataRead::recvThread() {
  int slotCount = 0;
  slotsFullReported_ = false;
  std::vector<uint8_t> buffer(wire::kMaxFrameBytes);
  sockaddr_in from{};
  while (open_.load()) {
    std::this_thread::sleep_for(kReceivePassSleep);
    bool stop = false;
    for (int taken = 0; taken < kFramesPerPass; ++taken) {
      // The first datagram of a pass may be waited for (100 ms); the rest are taken only while
      // some are waiting.
      int protocol = 0;
      const int length = receiveChecked(from, buffer.data(), protocol);
      if (length == kResetReport) break;  // ignored; the next pass goes on
      if (length < 0) {
        open_.store(false);
        stop = true;
        break;
      }
      if (!open_.load()) {
        stop = true;
        break;
      }
      if (length > 0) takeFrame(protocol, from, buffer.data(), length, slotCount);
      int errorNumber = 0;
      if (socket_->waitReadable(0ms, errorNumber) <= 0) break;
    }
    if (stop) break;
  }
  closeSocket();
  os::consoleWrite("udp is closed!\n");
}

void UdpDataRead::takeFrame(int protocol, const sockaddr_in& from, const uint8_t* frame, int length,
                            int& slotCount) {
  bool isConnect = false;
  if (protocol == kPacketProtocol1) {
    isConnect = frame[5] == PacketCommand::kConnectP1;
  } else if (frame[6] == PacketCommand::kConnectP0) {
    isConnect = true;
    // The challenge answer tells a peer from a stranger: a connect frame that fails it is
    // dropped whole, the multi-model flag it carries included.
    if (length < wire::kMinConnectFrameP0 || !connectAnswerMatches(frame, length)) return;
    if (length > wire::kMultiModelConnectFrameP0) multiModel_.store(frame[length - 11]);
  }

  int slot = -1;
  bool isNew = false;
  for (int i = 0; i < slotCount; ++i) {
    if (slots_[i].closed.load() == 0 && sameSource(slots_[i].from, from)) {
      slot = i;
      break;
    }
  }
  if (slot < 0) {
    for (int i = 0; i < slotCount; ++i) {
      if (slots_[i].closed.load() != 0) {
        slot = i;
        isNew = true;
        break;
      }
    }
  }
  const auto now = network_.now();
  if (slot < 0 && slotCount >= kSlotCount) {
    // Every slot is bound: the source silent longest gives its slot up, provided it has sent
    // nothing for kSilentSourceLimit; a source that keeps sending is never displaced.
    slot = longestSilentSlot(slotCount, now);
    if (slot < 0) {
      if (!slotsFullReported_) {
        slotsFullReported_ = true;
        os::consolePrintf("all %d receive slots are taken; frames of new sources are dropped\n", kSlotCount);
      }
      return;
    }
    // Its thread ends and clears the source's records as on a remove frame; it is joined below.
    slots_[slot].evicted.store(1);
    isNew = true;
  }
  if (slot < 0) {
    slot = slotCount++;
    isNew = true;
  }

  // A reused slot's previous source thread has handled its remove frame and is leaving; it is
  // joined before its slot gets a new thread. So is every thread still clearing up after an
  // earlier binding of this same source (in whatever slot): both happen before the new frame is
  // stored, so no old thread's clean-up can erase the new connect frame or records.
  if (isNew) {
    for (int i = 0; i < slotCount; ++i) {
      const bool leaving = i == slot || (slots_[i].closed.load() != 0 && sameSource(slots_[i].from, from));
      if (leaving && sourceThreads_[i].joinable()) sourceThreads_[i].join();
    }
  }

  struct_RecvInfo& info = slots_[slot];
  info.closed.store(0);
  info.evicted.store(0);
  lastFrameAt_[slot] = now;
  {
    std::lock_guard lock(slotMutex_);
    info.len = length;
    info.from = from;
    std::memcpy(info.data, frame, static_cast<size_t>(length));
    info.hasNew.store(1);
    if (isConnect) {
      StoredConnectFrame& stored = connectFrames_[sourceKeyOf(from)];
      stored.from = from;
      stored.bytes.assign(frame, frame + length);
    }
  }

  if (isNew) {
    os::consolePrintf("====== IsNewSockAddr  ip = %s  port: %d ======\n", dottedAddress(from).text,
                      ntohs(from.sin_port));
    startCalculateThread(slot);
  }
}

int UdpDataRead::longestSilentSlot(int slotCount, std::chrono::steady_clock::time_point now) const {
  int silent = -1;
  for (int i = 0; i < slotCount; ++i) {
    if (now - lastFrameAt_[i] < kSilentSourceLimit) continue;
    if (silent < 0 || lastFrameAt_[i] < lastFrameAt_[silent]) silent = i;
  }
  return silent;
}

void UdpDataRead::startCalculateThread(int slot) {
  if (protocol_.load() == kPacketProtocol1) multiModel_.store(0);
  sourceThreadsRunning_.fetch_add(1);  // the thread body counts itself down when it leaves
  int error = 0;
  if (multiModel_.load() <= 0) {
    os::consoleWrite("运行CalculateOn\n");
    error = os::startThread(sourceThreads_[slot], &UdpDataRead::CalculateOn, this, slot);
  } else {
    os::consoleWrite("运行calculateThreadPlus\n");
    error = os::startThread(sourceThreads_[slot], &UdpDataRead::calculateThreadPlus, this, slot);
  }
  if (error != 0) {
    // The slot is free again: the source's next frame finds it as a new source and tries anew.
    sourceThreadsRunning_.fetch_sub(1);
    slots_[slot].closed.store(1);
    os::reportThreadStartFailure("数据计算", error);
    return;
  }
  sourceThreadsStarted_.fetch_add(1);
}

bool UdpDataRead::takeSlotFrame(int slot, SlotFrame& out) {
  struct_RecvInfo& info = slots_[slot];
  if (info.hasNew.load() == 0) return false;
  std::lock_guard lock(slotMutex_);
  if (info.hasNew.load() == 0) return false;
  info.hasNew.store(0);
  out.from = info.from;
  const int length = std::clamp(info.len, 0, wire::kMaxFrameBytes);
  out.bytes.assign(info.data, info.data + length);
  return true;
}

bool UdpDataRead::hasConnectFrame(const SourceKey& source) const {
  std::lock_guard lock(slotMutex_);
  return connectFrames_.count(source) != 0;
}

bool UdpDataRead::hasProcessedFrame(const SourceKey& source) const {
  std::lock_guard lock(outputMutex_);
  return processedFrames_.count(source) != 0;
}

bool UdpDataRead::hasOriginalFrame(const SourceKey& source) const {
  std::lock_guard lock(outputMutex_);
  return originalFrames_.count(source) != 0;
}

// ---- Requests and answers ----------------------------------------------------------------------

int UdpDataRead::sendTo(const sockaddr_in& to, const uint8_t* bytes, int length) {
  length = std::clamp(length, 0, wire::kMaxFrameBytes);
  std::lock_guard lock(socketMutex_);
  int errorNumber = EBADF;
  const int sent = socket_ ? socket_->sendTo(to, bytes, length, errorNumber) : -1;
  if (sent < 0) {
    os::consolePrintf("sendto failed with error: %d\n", errorNumber);
    return -1;
  }
  return sent;
}

bool UdpDataRead::remove(const char* ip, int port) {
  os::consoleWrite("调用remove \n");
  if (!open_.load()) return true;
  os::consoleWrite("进入remove \n");
  const OutgoingFrame frame = buildRemoveRequest(protocol_.load());
  if (frame.length == 0) return false;
  sockaddr_in to{};
  if (!makeSourceAddress(ip, port, to)) return false;
  if (sendTo(to, frame.bytes.data(), frame.length) > 0) {
    os::consoleWrite("remove成功 \n");
    return true;
  }
  return false;
}

bool UdpDataRead::sendRequestConnect(const char* ip, int port) {
  const int protocol = protocol_.load();
  if (protocol != kPacketProtocol0 && protocol != kPacketProtocol1) return false;
  if (!open_.load()) return false;
  sockaddr_in to{};
  if (!makeSourceAddress(ip, port, to)) return false;
  const OutgoingFrame frame = buildConnectRequest(protocol);
  {
    std::lock_guard lock(tposeMutex_);
    auto it = userTposes_.find(sourceKeyOf(to));
    if (it != userTposes_.end()) it->second.newFlag = 1;
  }
  return sendTo(to, frame.bytes.data(), frame.length) > 0;
}

void UdpDataRead::answerConnect(const sockaddr_in& to, uint8_t value) {
  const OutgoingFrame frame = buildConnectAnswer(protocol_.load(), value);
  if (frame.length > 0) sendTo(to, frame.bytes.data(), frame.length);
}

int UdpDataRead::sendPacket(const sockaddr_in& to, const uint8_t* frame, int length) {
  if (frame == nullptr || length <= 0) return -1;
  std::vector<uint8_t> copy(frame, frame + std::min(length, wire::kMaxFrameBytes));
  if (protocol_.load() == kPacketProtocol0) {
    sealFrameP0(copy.data(), copy.size());
  } else {
    copy.back() = checksum8(copy.data(), copy.size() - 1);
  }
  return sendTo(to, copy.data(), static_cast<int>(copy.size()));
}

// ---- T-poses -----------------------------------------------------------------------------------

bool UdpDataRead::readSourceTpose(const sockaddr_in& source, double body[kBodyJointCount][3],
                                  double right[kHandJointCount][3], double left[kHandJointCount][3]) {
  std::vector<uint8_t> frame;
  {
    std::lock_guard lock(slotMutex_);
    auto it = connectFrames_.find(sourceKeyOf(source));
    if (it == connectFrames_.end()) return false;
    frame = it->second.bytes;
  }
  switch (protocol_.load()) {
    case kPacketProtocol0:
      return parseTposePacketP0(frame.data(), frame.size(), body, right, left);
    case kPacketProtocol1:
      return parseTposePacketP1(frame.data(), frame.size(), body, right, left);
    default:
      return false;
  }
}

bool UdpDataRead::getRecvInitialTposePosition(const char* ip, int port, int coordinateType,
                                              float body[kBodyJointCount][3], float right[kHandJointCount][3],
                                              float left[kHandJointCount][3]) {
  if (body == nullptr || right == nullptr || left == nullptr) return false;
  sockaddr_in source{};
  if (!makeSourceAddress(ip, port, source)) return false;
  double sourceBody[kBodyJointCount][3] = {};
  double sourceRight[kHandJointCount][3] = {};
  double sourceLeft[kHandJointCount][3] = {};
  if (!readSourceTpose(source, sourceBody, sourceRight, sourceLeft)) return false;

  auto convert = [coordinateType](const double in[3], float out[3]) {
    if (coordinateType == 1) {
      posInternalToYUp(in, out, 4);
    } else if (coordinateType == 2) {
      posInternalToZUp(in, out, 2);
    } else {
      for (int k = 0; k < 3; ++k) out[k] = static_cast<float>(in[k]);
    }
  };
  for (int j = 0; j < kBodyJointCount; ++j) convert(sourceBody[j], body[j]);
  for (int j = 0; j < kHandJointCount; ++j) {
    convert(sourceRight[j], right[j]);
    convert(sourceLeft[j], left[j]);
  }
  return true;
}

void UdpDataRead::storeUserTpose(const SourceKey& source, const TposeSetting& setting) {
  std::lock_guard lock(tposeMutex_);
  userTposes_[source] = setting;
}

void UdpDataRead::storeUserTposeByModel(int modelId, const TposeSetting& setting) {
  std::lock_guard lock(tposeMutex_);
  userTposesByModel_[modelId] = setting;
}

std::optional<TposeSetting> UdpDataRead::userTpose(const SourceKey& source) const {
  std::lock_guard lock(tposeMutex_);
  auto it = userTposes_.find(source);
  if (it == userTposes_.end()) return std::nullopt;
  return it->second;
}

std::optional<TposeSetting> UdpDataRead::userTposeByModel(int modelId) const {
  std::lock_guard lock(tposeMutex_);
  auto it = userTposesByModel_.find(modelId);
  if (it == userTposesByModel_.end()) return std::nullopt;
  return it->second;
}

// ---- Multi-model lists -------------------------------------------------------------------------

void UdpDataRead::storeBroadcastModelIds(const MultiModelHeader& header) {
  std::lock_guard lock(modelIdsMutex_);
  modelIds_.modelCount = header.modelCount;
  modelIds_.blockCount = header.blockCount;
  std::copy(std::begin(header.modelIds), std::end(header.modelIds), modelIds_.modelIds);
  std::copy(std::begin(header.blockModelIds), std::end(header.blockModelIds), modelIds_.blockModelIds);
}

BroadcastModelIds UdpDataRead::broadcastModelIds() const {
  std::lock_guard lock(modelIdsMutex_);
  return modelIds_;
}

}  // namespace kinolyt
