// SdkClient: the plug-in's side of the conversation with the capture application through the SDK
// library (always handle index 0): the address and ports, the MocapData record frames are read
// into, the scene's scale, up axis and Euler order, the converted SkeletonFrame, the T-pose
// calibration that follows a connect request, and one wrapper per SDK call. A call through an entry
// point that is not bound counts as a failed call: false, or nothing done.
//
// Threads: ReceiveFrame runs on the receive thread; everything else on the host's main thread. The
// SkeletonFrame is guarded by a lock: a conversion, a calibration's T-pose and pose reset, a reset
// of the previous angles and a change of the up axis each happen whole, between one another;
// readers take the lock (LockFrame) or a copy (CopyFrame) to see one whole converted frame.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

#include "plugin/frame_conversion.h"
#include "plugin/sdk_library_binding.h"
#include "plugin/skeleton_frame.h"
#include "sdk/api/KinolytSDK_DataRead.h"

namespace kinolyt::plugin {

// The SDK handle index the plug-in uses for everything.
inline constexpr int kSdkHandle = 0;
// How long CalibrateTpose waits for the capture application's T-pose, milliseconds.
inline constexpr std::int32_t kTposeWaitMs = 1000;

// This machine's first IPv4 address in dotted form (the local host name resolved), or "".
std::string FirstLocalIpv4Address();

// A millisecond tick counter (steady clock); CalibrateTpose reads the time through it.
using TickClock = std::function<std::uint64_t()>;
std::uint64_t SteadyTickCountMs();

class SdkClient {
 public:
  // Defaults: ip = FirstLocalIpv4Address(), ports 7000 and 9999, cleared record, scale 100, up axis
  // 'y' with Euler order 2, SkeletonFrame::Init. Does not load the SDK library (BindLibrary).
  SdkClient();
  ~SdkClient();
  SdkClient(const SdkClient&) = delete;
  SdkClient& operator=(const SdkClient&) = delete;

  std::string ip;                    // capture application's address
  std::uint16_t broadcastPort = 7000;
  std::uint16_t localPort = 9999;
  std::uint32_t coordinateType = 0;  // SDK internal frame, never changed
  MocapData mocap;                   // what UdpRecvOriginalMocapData fills (receive thread only)
  double scale = 100.0;
  char upAxis = 'y';
  std::int32_t eulerOrder = 2;
  SkeletonFrame frame;
  SdkLibraryBinding library;
  TickClock tickClock = SteadyTickCountMs;

  // Sets upAxis and the Euler order that goes with it: ('y', 2) or ('z', 3). Takes the frame lock,
  // so the pair changes between two conversions: while the receive thread runs, the pair is changed
  // only through this call (and not while the caller holds LockFrame).
  void SetUpAxis(char axis);

  // Binds the SDK library beside the plug-in module (BindSdkLibrary); the result tells whether all
  // nine entry points were bound.
  bool BindLibrary();
  // Unloads the SDK library (nothing when none is loaded) and empties `ip`. Only once the receive
  // thread has ended.
  void ReleaseLibrary();
  // Clears every byte of `mocap`.
  void ResetFrameRecord();

  // Polls the capture application's T-pose (UdpGetRecvInitialTposePosition) without pausing for at
  // most kTposeWaitMs, hands it back with UdpSetPositionInInitialTpose, and stores it as the T-pose
  // bone vectors of `frame` (Y up, centimetres) followed by SkeletonFrame::ResetPose. False, with
  // `frame` untouched, when the T-pose does not come in time.
  bool CalibrateTpose();
  // Zeroes the previous-frame angles of `frame`, so that unwrapping starts afresh.
  void ResetPreviousAngles();
  // Reads the source's newest frame (UdpRecvOriginalMocapData). False when the SDK call fails
  // (`frame` untouched); true without converting when the record is not new; otherwise converts it
  // into `frame` and returns true.
  bool ReceiveFrame();

  // Readers of `frame` while the receive thread runs.
  std::unique_lock<std::mutex> LockFrame() const { return std::unique_lock<std::mutex>(frameMutex_); }
  void CopyFrame(SkeletonFrame& out) const;

  // The SDK calls of the driver, with handle 0, `ip`, `broadcastPort` and `localPort`.
  bool IsOpen() const;              // UdpIsOpen
  bool Open() const;                // UdpOpen(localPort)
  void SetProtocol(int protocol) const;
  bool SendRequestConnect() const;  // UdpSendRequestConnect(ip, broadcastPort)
  void Remove() const;              // UdpRemove(ip, broadcastPort)
  void Close() const;               // UdpClose

 private:
  mutable std::mutex frameMutex_;
};

}  // namespace kinolyt::plugin
