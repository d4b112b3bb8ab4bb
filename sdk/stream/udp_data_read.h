// UdpDataRead: the live-stream receiver of one handle index.
//
// It owns one UDP socket bound to a local port, one receive thread, 100 receive slots (one per
// sending source) and one source thread per bound slot. The receive thread checks every datagram
// against the frame layout of the protocol in force when the datagram is taken, gives each new
// sending address a slot and starts its source thread; a newer frame of a source replaces one its
// thread has not taken yet. When all 100 slots are bound, a new source takes the slot of the
// source silent longest if that one has sent nothing for two seconds: its thread ends and clears
// its records as on a remove frame.
// A source thread (source_threads.cpp) decodes its source's frames, solves and classifies them
// and leaves the newest processed and original records in the output stores, from which the
// exports copy each record out once (output_stores.cpp).
//
// Threads are owned: close(), open() after the receiver stopped by itself, and the destructor
// clear the open flag and join the receive thread and every source thread, so nothing they use
// is freed under them. The socket is closed exactly once, by the receive thread when it leaves
// its loop; senders hold the socket mutex, so a send never meets a closed socket.
//
// Locks, never nested: the slot mutex guards the slots' frames and the connect-packet store; the
// output mutex guards the processed and original frame stores; model mutex n guards the entries
// of model id n in the two multi-model stores; the T-pose mutex guards both user
// T-pose stores; the model-id mutex guards the lists of the last multi-model packet; the socket
// mutex guards the socket for senders and for closing; the lifecycle mutex serialises open,
// close and destruction.
#pragma once

#include <netinet/in.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/motion/joint_set.h"
#include "sdk/stream/datagram_socket.h"
#include "sdk/stream/recv_info.h"
#include "sdk/stream/source_key.h"
#include "sdk/stream/tpose_setting.h"
#include "sdk/stream/wire_protocol.h"

namespace kinolyt {

struct MultiModelHeader;

// The multi-model stores: one entry per model id 0..19, each guarded by its model mutex (fixed
// entries, so a writer of one model never reshapes a container another model's reader walks).
struct ModelFrameStores {
  std::array<std::optional<MocapDataPlus>, 20> processed;
  std::array<std::optional<MocapDataPlus>, 20> original;
};

// The model ids and block model ids of the last multi-model packet (GetBroadcastModelId).
struct BroadcastModelIds {
  int32_t modelCount = 0;
  int32_t modelIds[20] = {};
  int32_t blockCount = 0;
  int32_t blockModelIds[20] = {};
};

class UdpDataRead {
 public:
  static constexpr int kSlotCount = 100;
  static constexpr int kModelIdCount = 20;
  static constexpr uint16_t kDefaultLocalPort = 6000;
  static constexpr int kResetReport = -10054;  // recvPacket's result for a connection reset report
  // When every slot is bound, a new source takes the slot of the source silent longest, once that
  // one has sent nothing for this long.
  static constexpr std::chrono::seconds kSilentSourceLimit{2};

  UdpDataRead();
  explicit UdpDataRead(DatagramNetwork& network);  // the receiver's sockets come from `network`
  ~UdpDataRead();
  UdpDataRead(const UdpDataRead&) = delete;
  UdpDataRead& operator=(const UdpDataRead&) = delete;

  // ---- Opening and closing -------------------------------------------------------------------

  // Opens the receiver on `port` (low 16 bits; 0 lets the system pick a free port) and starts
  // the receive thread. Empties the connect-packet store first. False, with the failing call and
  // its error number on the console, when the socket cannot be made or bound; false with a
  // message when the receiver is already open (the running receiver is left alone) or when the
  // receive thread cannot be started (the socket is closed again). A source thread that cannot
  // be started is reported and its slot freed; the source's next frame tries again.
  bool open(int port);
  // Clears the open flag and joins the receive thread and every source thread.
  void close();
  bool isOpen() const { return open_.load(); }
  // The port given to open (truncated to 16 bits), 6000 before any open.
  uint16_t localPort() const { return localPort_.load(); }
  // The port the socket is bound to while open (differs from localPort() after open(0)); 0 when
  // no socket is open.
  uint16_t boundPort() const;

  // ---- Settings --------------------------------------------------------------------------------

  // PacketProtocol of later datagrams and sends; any value is stored, values other than 0 and 1
  // make the receiver accept no frame and send nothing.
  void setProtocol(int protocol) { protocol_.store(protocol); }
  int protocol() const { return protocol_.load(); }
  // Taken from protocol-0 connect frames longer than 395 bytes whose challenge answer is right;
  // above 0 new sources run the multi-model thread. Cleared when a source thread starts under
  // protocol 1.
  int multiModelFlag() const { return multiModel_.load(); }

  // ---- Receiving -------------------------------------------------------------------------------

  // Waits up to 100 ms for one datagram and applies the frame check of the current protocol:
  // the frame length, 0 when there is nothing to take, kResetReport for a reset report, -1 after
  // a receive error (printed). `buffer` holds at least wire::kMaxFrameBytes bytes.
  int recvPacket(sockaddr_in& from, uint8_t* buffer);

  // ---- Requests and answers --------------------------------------------------------------------

  // Sends the remove request of the current protocol to ip:port. True without sending when the
  // receiver is closed; false when the protocol is neither 0 nor 1, `ip` is not an IPv4 address
  // or the send fails.
  bool remove(const char* ip, int port);
  // Sends the connect request of the current protocol to ip:port and marks the source's user
  // T-pose (if any) to be applied again. False when closed, under another protocol, for a bad
  // `ip` or a failed send.
  bool sendRequestConnect(const char* ip, int port);
  // Answers a source's connect frame with `value` (the connect frame's sub-command in protocol
  // 0, its byte 7 in protocol 1). Nothing is sent under another protocol.
  void answerConnect(const sockaddr_in& to, uint8_t value);
  // Sends a received (plain) frame back: re-scrambled under protocol 0, with a renewed checksum.
  int sendPacket(const sockaddr_in& to, const uint8_t* frame, int length);
  // Sends at most 25,600 bytes as one datagram: the number sent, or -1 after printing
  // "sendto failed with error: %d". The socket stays open.
  int sendTo(const sockaddr_in& to, const uint8_t* bytes, int length);

  // ---- T-poses ---------------------------------------------------------------------------------

  // Decodes the source's stored connect frame under the current protocol into the arrays
  // (metres, internal convention). False, arrays untouched, when the source has no connect frame
  // or its decoder refuses it.
  bool readSourceTpose(const sockaddr_in& source, double body[kBodyJointCount][3],
                       double right[kHandJointCount][3], double left[kHandJointCount][3]);
  // readSourceTpose for ip:port, converted for the caller: coordinate type 1 to Y up (axis code
  // 4), type 2 to Z up (axis code 2), any other type unchanged. False for a bad `ip`, null
  // arrays or a source without a readable connect frame.
  bool getRecvInitialTposePosition(const char* ip, int port, int coordinateType,
                                   float body[kBodyJointCount][3], float right[kHandJointCount][3],
                                   float left[kHandJointCount][3]);

  // The user T-pose of a source (UdpSetPositionInInitialTpose) and of a model id
  // (UdpSetPositionInInitialTposePlus); replace an earlier entry.
  void storeUserTpose(const SourceKey& source, const TposeSetting& setting);
  void storeUserTposeByModel(int modelId, const TposeSetting& setting);
  std::optional<TposeSetting> userTpose(const SourceKey& source) const;
  std::optional<TposeSetting> userTposeByModel(int modelId) const;

  // ---- Output records --------------------------------------------------------------------------

  // Copies the source's newest processed (original) frame into `out` when the caller has not read
  // it yet, and marks it read; otherwise sets only out.isUpdate to 0. True when the store holds a
  // record of the source; false (out.isUpdate set to 0) when it does not.
  bool recvMocapData(const SourceKey& source, MocapData& out);
  bool recvOriginalMocapData(const SourceKey& source, MocapData& out);
  // The same for model `modelId` of a multi-model stream. A model id outside 0..19 returns false
  // and leaves `out` untouched.
  bool recvMocapDataPlus(int modelId, MocapDataPlus& out);
  bool recvOriginalMocapDataPlus(int modelId, MocapDataPlus& out);

  // ---- Multi-model lists -----------------------------------------------------------------------

  void storeBroadcastModelIds(const MultiModelHeader& header);
  BroadcastModelIds broadcastModelIds() const;

  // ---- Slots (for the source threads and tests) ------------------------------------------------

  // Copies the slot's newest frame into `out` and clears its new flag; false when the slot holds
  // no frame that has not been taken.
  bool takeSlotFrame(int slot, SlotFrame& out);
  bool slotClosed(int slot) const { return slots_[slot].closed.load() != 0; }
  // Number of source threads started since the receiver was built (tests watch it grow).
  int sourceThreadsStarted() const { return sourceThreadsStarted_.load(); }
  // Number of source threads that have been started and have not left their body yet.
  int sourceThreadsRunning() const { return sourceThreadsRunning_.load(); }
  // Whether the connect-packet store, the processed or the original frame store holds an entry
  // of the source.
  bool hasConnectFrame(const SourceKey& source) const;
  bool hasProcessedFrame(const SourceKey& source) const;
  bool hasOriginalFrame(const SourceKey& source) const;

 private:
  void recvThread();
  // recvPacket, also giving the protocol the frame was checked under (read once the datagram is
  // there).
  int receiveChecked(sockaddr_in& from, uint8_t* buffer, int& protocol);
  // The slot of the first of the sources silent longest, when it has been silent for at least
  // kSilentSourceLimit; -1 when every source has sent since (receive thread only).
  int longestSilentSlot(int slotCount, std::chrono::steady_clock::time_point now) const;
  // Slot choice, slot write and source-thread start for one checked frame.
  void takeFrame(int protocol, const sockaddr_in& from, const uint8_t* frame, int length, int& slotCount);
  // Starts the source thread of a new source in `slot` (called by the receive thread only).
  void startCalculateThread(int slot);
  void joinThreads();
  void closeSocket();

  // Source thread bodies (source_threads.cpp): the single-model thread and the multi-model
  // thread. Each runs until the open flag is cleared or its source's remove frame arrives.
  void CalculateOn(int slot);
  void calculateThreadPlus(int slot);
  // The source a slot is bound to (read under the slot mutex).
  sockaddr_in slotSource(int slot) const;
  // Empties the multi-model records and the per-model user T-poses of the model ids in `served`
  // (bit n: model id n), as a multi-model thread does when it ends.
  void clearServedModels(uint32_t served);
  // Handles a frame that is not data: answers a connect frame, and for a remove frame frees the
  // slot, erases the source from the connect-packet store and the processed frame store (and,
  // for a single-model source, the original frame store) and acknowledges when asked. True when
  // the source is finished.
  bool handleSourceCommand(int slot, const SlotFrame& frame, int protocol, bool multiModel);
  // What a remove frame (or the loss of the slot to a new source) does: frees the slot and erases
  // the source from the connect-packet store and the processed frame store (and, for a
  // single-model source, the original frame store).
  void releaseSource(int slot, const sockaddr_in& from, bool multiModel);

  DatagramNetwork& network_;

  mutable std::mutex slotMutex_;
  mutable std::mutex outputMutex_;
  std::array<std::mutex, kModelIdCount> modelMutexes_;
  mutable std::mutex tposeMutex_;
  mutable std::mutex modelIdsMutex_;
  mutable std::mutex socketMutex_;
  std::mutex lifecycleMutex_;

  std::unique_ptr<std::array<struct_RecvInfo, kSlotCount>> slotStorage_;
  std::array<struct_RecvInfo, kSlotCount>& slots_;

  std::atomic<uint16_t> localPort_{kDefaultLocalPort};
  std::atomic<bool> open_{false};
  std::atomic<int32_t> multiModel_{0};
  std::atomic<int32_t> protocol_{kPacketProtocol0};

  std::map<SourceKey, TposeSetting> userTposes_;             // tposeMutex_
  std::map<int, TposeSetting> userTposesByModel_;            // tposeMutex_
  std::map<SourceKey, StoredConnectFrame> connectFrames_;    // slotMutex_
  std::map<SourceKey, MocapData> processedFrames_;           // outputMutex_
  std::map<SourceKey, MocapData> originalFrames_;            // outputMutex_
  std::unique_ptr<ModelFrameStores> modelFrames_;            // entry n: modelMutexes_[n]
  BroadcastModelIds modelIds_;                               // modelIdsMutex_

  std::unique_ptr<DatagramSocket> socket_;  // written under socketMutex_ by open and the receive thread
  std::thread recvThread_;
  std::array<std::thread, kSlotCount> sourceThreads_;  // the receive thread's while it runs
  std::atomic<int> sourceThreadsStarted_{0};
  std::atomic<int> sourceThreadsRunning_{0};
  bool slotsFullReported_ = false;  // receive thread only
  std::array<std::chrono::steady_clock::time_point, kSlotCount> lastFrameAt_{};  // receive thread only
};

}  // namespace kinolyt
