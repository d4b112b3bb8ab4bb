/*
 * Drives the SDK library's live-stream calls for handle 0 and turns what they return into the
 * shared SkeletonFrame. CalibrateTpose polls for the T-pose, turns the joint positions into
 * parent-relative bone vectors in scene units and stores them. ReceiveFrame fills the raw
 * MocapData record and converts it under the frame lock. The up axis, its Euler order and the
 * frame are shared between threads only through frameMutex_.
 */
#include "plugin/sdk_client.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstring>
#include <type_traits>

#include "plugin/frame_math.h"

namespace kinolyt::plugin {

static_assert(std::is_trivially_copyable_v<MocapData>);
static_assert(std::is_trivially_copyable_v<SkeletonFrame>);

namespace {

constexpr std::array<int, 3> kTposeToYUpCodes = {1, 4, 2};  // (-x, z, y)

}  // namespace

std::string FirstLocalIpv4Address() {
  char hostName[256] = {};
  // One byte is held back and the buffer starts zeroed, so the name stays NUL-terminated even when
  // it fills the buffer.
  if (gethostname(hostName, sizeof(hostName) - 1) != 0) return {};
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  if (getaddrinfo(hostName, nullptr, &hints, &found) != 0 || found == nullptr) return {};
  std::string address;
  for (const addrinfo* entry = found; entry != nullptr; entry = entry->ai_next) {
    if (entry->ai_family != AF_INET || entry->ai_addr == nullptr) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(entry->ai_addr);
    if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof(text)) != nullptr) address = text;
    // Only the first IPv4 entry is tried: if inet_ntop fails on it, the result stays empty rather
    // than moving on to the next entry.
    break;
  }
  freeaddrinfo(found);
  return address;
}

std::uint64_t SteadyTickCountMs() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

// The address is looked up once, here. frame.Init installs the default T-pose, so a frame
// converted before any calibration already has bone vectors.
SdkClient::SdkClient() : ip(FirstLocalIpv4Address()) {
  ResetFrameRecord();
  frame.Init();
}

SdkClient::~SdkClient() { library.Release(); }

void SdkClient::SetUpAxis(char axis) {
  std::lock_guard<std::mutex> lock(frameMutex_);
  upAxis = axis;
  eulerOrder = EulerOrderForUpAxis(axis);
}

bool SdkClient::BindLibrary() { return BindSdkLibrary(library); }

void SdkClient::ReleaseLibrary() {
  library.Release();
  ip.clear();
  ip.shrink_to_fit();
}

void SdkClient::ResetFrameRecord() { std::memset(&mocap, 0, sizeof(mocap)); }

bool SdkClient::CalibrateTpose() {
  // A missing entry point can never deliver the T-pose: fail at once rather than spin.
  if (library.UdpGetRecvInitialTposePosition == nullptr) return false;
  const std::uint64_t start = tickClock();
  float body[kBodyJointCount][3] = {};
  float right[kHandJointCount][3] = {};
  float left[kHandJointCount][3] = {};
  const int coordinate = static_cast<int>(coordinateType);
  while (!library.UdpGetRecvInitialTposePosition(kSdkHandle, ip.c_str(), broadcastPort, coordinate, body, right,
                                                 left)) {
    // The 64-bit difference is cut to 32 bits and read as signed. With a start tick of 5000 and a
    // current tick of 6001, elapsed is 1001, which is above kTposeWaitMs, so the call gives up.
    const auto elapsed = static_cast<std::int32_t>(static_cast<std::uint32_t>(tickClock() - start));
    if (elapsed > kTposeWaitMs) return false;
  }
  // The received T-pose is handed back to the SDK only when that entry point is bound; the
  // calibration goes on either way.
  if (library.UdpSetPositionInInitialTpose != nullptr) {
    library.UdpSetPositionInInitialTpose(kSdkHandle, ip.c_str(), broadcastPort, coordinate, body, right, left);
  }

  // Bone vectors: a joint minus its parent; vector 0 of the body is the hips position, vector 0 of
  // a hand the hand minus the lower arm (the body's vector of the hand joint).
  float bodyVectors[kBodyJointCount][3];
  float rightVectors[kHandJointCount][3];
  float leftVectors[kHandJointCount][3];
  for (int k = 0; k < 3; ++k) bodyVectors[0][k] = body[0][k];
  // kBodyParent gives each joint's parent: joint 1's parent is 0, so bodyVectors[1] = body[1] -
  // body[0].
  for (int j = 1; j < kBodyJointCount; ++j) {
    for (int k = 0; k < 3; ++k) bodyVectors[j][k] = body[j][k] - body[kBodyParent[j]][k];
  }
  for (int k = 0; k < 3; ++k) {
    rightVectors[0][k] = bodyVectors[kRightHandBodyJoint][k];
    leftVectors[0][k] = bodyVectors[kLeftHandBodyJoint][k];
  }
  // Joints 1, 4, 8, 12 and 16 have parent 0, so each finger's first vector starts at the hand
  // joint.
  for (int j = 1; j < kHandJointCount; ++j) {
    for (int k = 0; k < 3; ++k) {
      rightVectors[j][k] = right[j][k] - right[kHandParent[j]][k];
      leftVectors[j][k] = left[j][k] - left[kHandParent[j]][k];
    }
  }
  auto toScene = [this](float vector[3]) {
    FrameMath::RemapVectorAxes(vector, kTposeToYUpCodes);
    // The SDK reports metres, so with scale 100 a 0.45 m bone becomes about 45 scene units,
    // multiplied in double and then stored back as float.
    for (int k = 0; k < 3; ++k) vector[k] = static_cast<float>(static_cast<double>(vector[k]) * scale);
  };
  for (auto& vector : bodyVectors) toScene(vector);
  for (auto& vector : rightVectors) toScene(vector);
  for (auto& vector : leftVectors) toScene(vector);

  // The lock is taken only once every vector is ready, so a failed or slow calibration never holds
  // it, and readers that take the lock see either the old T-pose or the new one whole.
  std::lock_guard<std::mutex> lock(frameMutex_);
  for (int j = 0; j < kBodyJointCount; ++j) {
    for (int k = 0; k < 3; ++k) frame.tposeBody[j][k] = bodyVectors[j][k];
  }
  FrameMath::WidenHandVectors(rightVectors, frame.tposeRightHand);
  FrameMath::WidenHandVectors(leftVectors, frame.tposeLeftHand);
  // ResetPose puts root at the new hips vector and clears the current angles; the previous angles
  // are kept.
  frame.ResetPose();
  return true;
}

void SdkClient::ResetPreviousAngles() {
  std::lock_guard<std::mutex> lock(frameMutex_);
  frame.ResetPreviousAngles();
}

bool SdkClient::ReceiveFrame() {
  if (library.UdpRecvOriginalMocapData == nullptr) return false;
  // The SDK writes straight into mocap before the lock is taken; the record is not part of what
  // frameMutex_ guards.
  if (!library.UdpRecvOriginalMocapData(kSdkHandle, ip.c_str(), broadcastPort, &mocap)) return false;
  // A record that is not new leaves frame as it was and still counts as success.
  if (mocap.isUpdate == 0) return true;
  // The up axis and its Euler order are read under the lock that SetUpAxis takes, so that a
  // conversion sees one pair, never the axis of one call and the order of another.
  std::lock_guard<std::mutex> lock(frameMutex_);
  ConversionSettings settings;
  settings.scale = scale;
  settings.upAxis = upAxis;
  settings.eulerOrder = eulerOrder;
  ConvertFrame(mocap, settings, frame);
  return true;
}

void SdkClient::CopyFrame(SkeletonFrame& out) const {
  std::lock_guard<std::mutex> lock(frameMutex_);
  std::memcpy(&out, &frame, sizeof(SkeletonFrame));
}

bool SdkClient::IsOpen() const { return library.UdpIsOpen != nullptr && library.UdpIsOpen(kSdkHandle); }

bool SdkClient::Open() const { return library.UdpOpen != nullptr && library.UdpOpen(kSdkHandle, localPort); }

void SdkClient::SetProtocol(int protocol) const {
  if (library.SetProtocol != nullptr) library.SetProtocol(kSdkHandle, protocol);
}

bool SdkClient::SendRequestConnect() const {
  return library.UdpSendRequestConnect != nullptr &&
         library.UdpSendRequestConnect(kSdkHandle, ip.c_str(), broadcastPort);
}

void SdkClient::Remove() const {
  if (library.UdpRemove != nullptr) library.UdpRemove(kSdkHandle, ip.c_str(), broadcastPort);
}

void SdkClient::Close() const {
  if (library.UdpClose != nullptr) library.UdpClose(kSdkHandle);
}

}  // namespace kinolyt::plugin
