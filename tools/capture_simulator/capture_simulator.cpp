/*
 * Runs one simulated source on its own UDP socket. start() binds it and launches serve(), a single
 * service thread that receives the receiver's frames and passes each to handle(); serve() also
 * repeats the connect frame while an answer is awaited and sends data frames on a fixed period
 * while streaming. handle() records every frame under the mutex, adopts a connect requester as the
 * target, and flips the atomics streaming_ and awaitingAnswer_, which the session methods also set
 * from other threads. Every send uses the shared socket and the locked target; frames are built
 * from the performer source by protocol and model count.
 */
#include "tools/capture_simulator/capture_simulator.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/capture_simulator/gesturing_performer.h"

namespace kinolyt::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Longest single poll wait, so a cleared running_ or a due connect repeat is noticed within about
// 20 ms.
constexpr auto kIdlePoll = std::chrono::milliseconds(20);
constexpr auto kConnectRepeat = std::chrono::milliseconds(100);

}  // namespace

CaptureSimulator::CaptureSimulator(SimulatorOptions options, std::unique_ptr<PerformerSource> performer)
    : options_(std::move(options)), performer_(std::move(performer)) {
  // A non-positive rate would leave serve() without a usable frame period, so it falls back to 60
  // frames per second.
  if (options_.rate <= 0) options_.rate = 60.0;
  if (!performer_) performer_ = makeWalkingPerformers(options_.rate);
  // Wraps whichever source is in place, given or the walking default, so gestures apply to either.
  if (options_.gestures) performer_ = makeGesturingPerformers(std::move(performer_));
  // Rounds to the nearest whole rate: 29.97 Hz gives 30.
  if (options_.content.frameRate <= 0) options_.content.frameRate = static_cast<int>(options_.rate + 0.5);
  if (options_.targetPort != 0) setTarget(options_.targetIp, options_.targetPort);
}

CaptureSimulator::~CaptureSimulator() { stop(); }

bool CaptureSimulator::start() {
  // A second start() keeps the bound socket and the running thread as they are.
  if (running_.load()) return true;
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd_ < 0) {
    error_ = std::string("socket: ") + std::strerror(errno);
    return false;
  }
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  local.sin_port = htons(options_.localPort);
  if (::bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    error_ = "bind port " + std::to_string(options_.localPort) + ": " + std::strerror(errno);
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  // Reads back the port the kernel chose when localPort was 0.
  socklen_t size = sizeof local;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size);
  port_ = ntohs(local.sin_port);
  // Set before the thread starts, or serve() would find running_ false and return at once.
  running_.store(true);
  thread_ = std::thread(&CaptureSimulator::serve, this);
  return true;
}

void CaptureSimulator::stop() {
  streaming_.store(false);
  running_.store(false);
  // serve() leaves its loop within one poll wait, so the join returns; the socket is closed only
  // afterwards, so the thread never polls a closed descriptor.
  if (thread_.joinable()) thread_.join();
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void CaptureSimulator::setTarget(const std::string& ip, uint16_t port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(port);
  // Text that is not an IPv4 address leaves the previous target unchanged.
  if (inet_pton(AF_INET, ip.c_str(), &to.sin_addr) != 1) return;
  std::lock_guard lock(mutex_);
  target_ = to;
  hasTarget_ = true;
}

bool CaptureSimulator::target(sockaddr_in& out) const {
  // Locked because handle() can replace the target from the service thread.
  std::lock_guard lock(mutex_);
  out = target_;
  return hasTarget_;
}

bool CaptureSimulator::sendTo(const sockaddr_in& to, const Bytes& datagram) {
  if (fd_ < 0) return false;
  const ssize_t sent = ::sendto(fd_, datagram.data(), datagram.size(), MSG_NOSIGNAL,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
  // A datagram sent only in part counts as a failure.
  return sent == static_cast<ssize_t>(datagram.size());
}

bool CaptureSimulator::sendBytes(const Bytes& datagram) {
  sockaddr_in to{};
  return target(to) && sendTo(to, datagram);
}

Bytes CaptureSimulator::buildConnect() const {
  const SimTpose tpose = performer_->tpose(0);
  if (options_.protocol == 1) return connectP1(tpose, options_.connectValue);
  ConnectOptions connect;
  connect.subCommand = options_.connectValue;
  if (options_.models > 0) connect.multiModelFlag = 1;
  return connectP0(tpose, connect);
}

Bytes CaptureSimulator::buildFrame(int frame) const {
  if (options_.protocol == 1) return dataP1(makeSingleFrame(*performer_, frame, options_.content), options_.layoutKind);
  if (options_.models > 0) {
    MultiModelPacket packet;
    for (int m = 0; m < options_.models; ++m) packet.blocks.push_back(makeModelBlock(*performer_, m, frame, options_.content));
    return multiModelP0(packet);
  }
  return dataP0(makeSingleFrame(*performer_, frame, options_.content));
}

bool CaptureSimulator::sendConnect() { return sendBytes(buildConnect()); }

bool CaptureSimulator::sendConnect(const ConnectOptions& connect) {
  // Always protocol 0, whatever protocol the options name.
  return sendBytes(connectP0(performer_->tpose(0), connect));
}

bool CaptureSimulator::sendFrame(int frame) {
  if (!sendBytes(buildFrame(frame))) return false;
  // Counts only successful sends.
  framesSent_.fetch_add(1);
  return true;
}

bool CaptureSimulator::sendRemove(bool askAcknowledgement) {
  return sendBytes(options_.protocol == 1 ? removeP1() : removeP0(askAcknowledgement));
}

void CaptureSimulator::startStreaming(int first) {
  {
    std::lock_guard lock(mutex_);
    // Under the mutex because serve() reads and advances nextFrame_.
    nextFrame_ = first;
  }
  streaming_.store(true);
}

void CaptureSimulator::stopStreaming() {
  streaming_.store(false);
  // Also abandons a pending handshake, so serve() stops repeating the connect frame.
  awaitingAnswer_.store(false);
}

void CaptureSimulator::beginSession() {
  streaming_.store(false);
  // Set before the first connect goes out, so an answer arriving at once is still accepted;
  // streaming is stopped first so no data frame can replace the unanswered connect.
  awaitingAnswer_.store(true);
  sendConnect();
}

std::vector<SdkFrame> CaptureSimulator::received() const {
  std::lock_guard lock(mutex_);
  return received_;
}

bool CaptureSimulator::waitFor(const std::function<bool(const SdkFrame&)>& match, std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // Kept across wake-ups, so each frame is tested once; frames received before the call are tested
  // on the first evaluation.
  size_t checked = 0;
  return receivedChanged_.wait_for(lock, timeout, [&] {
    for (; checked < received_.size(); ++checked) {
      if (match(received_[checked])) return true;
    }
    return false;
  });
}

void CaptureSimulator::handle(const SdkFrame& frame, const sockaddr_in& from) {
  const bool p1 = options_.protocol == 1;
  const bool connectRequest = p1 ? frame.command == 0xB0 : (frame.command == 0xA0 && frame.challengeValid);
  const bool removeRequest = p1 ? frame.command == 0xB2 : (frame.command == 0xA1 && frame.value == 11);
  const bool connectAnswer = p1 ? frame.command == 0xB1 : (frame.command == 0xA2 && frame.plain.size() == 17);
  // Recorded before it is acted on, so a waiter that sees a count change also finds the frame.
  {
    std::lock_guard lock(mutex_);
    received_.push_back(frame);
    if (connectRequest) {
      // Replies now go to whoever asked to connect, replacing any earlier target.
      target_ = from;
      hasTarget_ = true;
    }
  }
  receivedChanged_.notify_all();

  if (connectRequest) {
    connectRequests_.fetch_add(1);
    beginSession();
  } else if (removeRequest) {
    removeRequests_.fetch_add(1);
    stopStreaming();
    // The acknowledgement goes to the sender of the remove request, not necessarily to the target.
    sendTo(from, p1 ? removeP1() : frameP0(12, 0xA1, {}));
  } else if (connectAnswer && awaitingAnswer_.exchange(false)) {
    startStreaming(0);
  }
}

void CaptureSimulator::serve() {
  // One frame interval, e.g. 1/60 s, about 16.7 ms at 60 Hz.
  const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options_.rate));
  Clock::time_point nextDue = Clock::now();
  Clock::time_point nextConnect = Clock::now() + kConnectRepeat;
  bool wasStreaming = false;
  std::vector<uint8_t> buffer(65536);
  while (running_.load()) {
    const bool streaming = streaming_.load();
    // Restarts the schedule when streaming begins, so time spent idle leaves no backlog of due
    // frames.
    if (streaming && !wasStreaming) nextDue = Clock::now();
    wasStreaming = streaming;

    auto wait = std::chrono::duration_cast<Clock::duration>(kIdlePoll);
    // Wakes no later than the next frame, with zero when that frame is already overdue.
    if (streaming) wait = std::min(wait, std::max(Clock::duration::zero(), nextDue - Clock::now()));
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::ppoll(&entry, 1, &timeout, nullptr);
    if (ready > 0) {
      // Drains every queued datagram without blocking; the loop ends when recvfrom reports nothing
      // left or an error.
      for (;;) {
        sockaddr_in from{};
        socklen_t size = sizeof from;
        const ssize_t n = ::recvfrom(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                                     reinterpret_cast<sockaddr*>(&from), &size);
        if (n < 0) break;
        // Datagrams that do not parse as frames are dropped unrecorded.
        if (auto frame = readSdkFrame(options_.protocol, buffer.data(), static_cast<size_t>(n))) handle(*frame, from);
      }
    }
    // nextConnect is only reset here, so after a later beginSession() the first repeat may come
    // sooner than 100 ms.
    if (awaitingAnswer_.load() && Clock::now() >= nextConnect) {
      sendConnect();
      nextConnect = Clock::now() + kConnectRepeat;
    }
    if (streaming_.load() && Clock::now() >= nextDue) {
      int frame = 0;
      {
        std::lock_guard lock(mutex_);
        frame = nextFrame_++;
      }
      // A failed send still uses up the frame number and the time slot.
      sendFrame(frame);
      nextDue += period;
      // Stepping by the period keeps the average rate; if the loop falls more than one period
      // behind, the schedule restarts from now instead of sending a burst to catch up.
      if (nextDue < Clock::now() - period) nextDue = Clock::now();
    }
  }
}

}  // namespace kinolyt::sim
