// CaptureSimulator: one simulated capture application source on a UDP port of its own. It sends
// the frames of wire protocol 0 or 1 (built by frame_builders.h) to a receiver, answers the
// receiver's connect and remove requests, and streams a PerformerSource at a chosen rate, as one
// performer per frame or as multi-model packets. Several simulators run side by side as several
// sources.
//
// Behaviour towards the receiver it serves:
//   connect request  -> the requester becomes the target and a session begins (below);
//   remove request   -> stops streaming and sends a remove frame back (protocol 0: sub-command
//                       12, the acknowledgement; protocol 1: a remove frame);
//   anything else    -> recorded (connect answers, remove acknowledgements).
// A session sends the connect frame, repeats it every 100 ms until the receiver answers it, and
// then streams: a receiver's source thread keeps only the newest frame of a source, so data sent
// right behind the connect frame could replace it before it is answered.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/capture_simulator/frame_builders.h"
#include "tools/capture_simulator/performer_source.h"

namespace kinolyt::sim {

struct SimulatorOptions {
  int protocol = 0;
  uint16_t localPort = 0;            // port the source sends from; 0 picks a free port
  std::string targetIp = "127.0.0.1";
  uint16_t targetPort = 0;           // receiver to send to; 0: none until a connect request
  double rate = 60.0;                // frames per second while streaming
  int models = 0;                    // 0: single-model frames; n > 0: multi-model packets of n models (protocol 0)
  int layoutKind = 1;                // protocol-1 data layout kind
  uint8_t connectValue = 1;          // sub-command (protocol 0) or byte 7 (protocol 1) of connect frames
  bool gestures = false;             // the performers' hands hold gestures (gesturing_performer.h)
  FrameContent content;
};

class CaptureSimulator {
 public:
  // Without a performer source the simulator walks the synthetic performers.
  explicit CaptureSimulator(SimulatorOptions options, std::unique_ptr<PerformerSource> performer = nullptr);
  ~CaptureSimulator();
  CaptureSimulator(const CaptureSimulator&) = delete;
  CaptureSimulator& operator=(const CaptureSimulator&) = delete;

  // Binds the port and starts the service thread. False (with the reason in error()) when the
  // socket cannot be bound.
  bool start();
  // Stops streaming and the service thread; closes the port.
  void stop();
  const std::string& error() const { return error_; }
  uint16_t port() const { return port_; }
  const SimulatorOptions& options() const { return options_; }
  const PerformerSource& performer() const { return *performer_; }

  void setTarget(const std::string& ip, uint16_t port);

  // Sending now, to the target; false when there is no target or the send fails.
  bool sendConnect();                         // connect frame (protocol 0: with the multi-model flag when models > 0)
  bool sendConnect(const ConnectOptions& connect);  // protocol 0 with explicit options
  bool sendFrame(int frame);                  // the performer's data frame or multi-model packet
  bool sendRemove(bool askAcknowledgement);   // protocol 1 ignores the flag
  bool sendBytes(const Bytes& datagram);

  // Begins a session with the target: connect frame until answered, then streaming.
  void beginSession();
  bool awaitingAnswer() const { return awaitingAnswer_.load(); }
  // Streams frames at the rate to the target from the service thread, from frame `first` on.
  void startStreaming(int first = 0);
  void stopStreaming();
  bool streaming() const { return streaming_.load(); }
  int framesSent() const { return framesSent_.load(); }

  // The frames received from the receiver, in order.
  std::vector<SdkFrame> received() const;
  // Waits until a received frame matches (also one received before the call); false on time-out.
  bool waitFor(const std::function<bool(const SdkFrame&)>& match, std::chrono::milliseconds timeout);
  int connectRequests() const { return connectRequests_.load(); }
  int removeRequests() const { return removeRequests_.load(); }

  // The frame the simulator would send for frame number `frame` (data or multi-model packet).
  Bytes buildFrame(int frame) const;
  Bytes buildConnect() const;

 private:
  void serve();
  void handle(const SdkFrame& frame, const sockaddr_in& from);
  bool sendTo(const sockaddr_in& to, const Bytes& datagram);
  bool target(sockaddr_in& out) const;

  SimulatorOptions options_;
  std::unique_ptr<PerformerSource> performer_;
  std::string error_;
  int fd_ = -1;
  uint16_t port_ = 0;

  mutable std::mutex mutex_;
  std::condition_variable receivedChanged_;
  std::vector<SdkFrame> received_;
  sockaddr_in target_{};
  bool hasTarget_ = false;
  int nextFrame_ = 0;

  std::atomic<bool> running_{false};
  std::atomic<bool> streaming_{false};
  std::atomic<bool> awaitingAnswer_{false};
  std::atomic<int> framesSent_{0};
  std::atomic<int> connectRequests_{0};
  std::atomic<int> removeRequests_{0};
  std::thread thread_;
};

}  // namespace kinolyt::sim
