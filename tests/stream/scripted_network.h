// A scripted network for receiver tests: the receiver's socket reads the datagrams a test
// delivers, records what the receiver sends, and fails receives, sends or opening on request; its
// clock (the arrival time of datagrams) moves only when the test advances it.
#pragma once

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "sdk/stream/datagram_socket.h"

namespace kinolyt::test {

inline sockaddr_in peerAddress(const char* ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  inet_pton(AF_INET, ip, &a.sin_addr);
  return a;
}

class ScriptedNetwork final : public DatagramNetwork {
 public:
  struct Datagram {
    sockaddr_in peer{};
    std::vector<uint8_t> bytes;
  };

  // ---- Script ----
  void deliver(const sockaddr_in& from, std::vector<uint8_t> bytes) {
    {
      std::lock_guard lock(state_->mutex);
      state_->inbox.push_back({from, std::move(bytes)});
    }
    state_->changed.notify_all();
  }
  // The next receive fails with `errorNumber` (after the datagrams delivered before this call).
  void failReceive(int errorNumber) {
    {
      std::lock_guard lock(state_->mutex);
      state_->inbox.push_back({sockaddr_in{}, {}});
      state_->receiveErrors.push_back(errorNumber);
    }
    state_->changed.notify_all();
  }
  void failSends(int errorNumber) {
    std::lock_guard lock(state_->mutex);
    state_->sendError = errorNumber;
  }
  // While held, a send waits (the sending thread stands still in the middle of its work).
  void holdSends() {
    std::lock_guard lock(state_->mutex);
    state_->sendsHeld = true;
  }
  void releaseSends() {
    {
      std::lock_guard lock(state_->mutex);
      state_->sendsHeld = false;
    }
    state_->changed.notify_all();
  }
  void failOpen(const char* call, int errorNumber, int closeErrorNumber = 0) {
    std::lock_guard lock(state_->mutex);
    state_->openCall = call;
    state_->openError = errorNumber;
    state_->openCloseError = closeErrorNumber;
  }

  // ---- Observation ----
  std::vector<Datagram> sent() const {
    std::lock_guard lock(state_->mutex);
    return state_->sent;
  }
  int opens() const {
    std::lock_guard lock(state_->mutex);
    return state_->opens;
  }
  int closes() const {
    std::lock_guard lock(state_->mutex);
    return state_->closes;
  }
  // Sends standing still while sends are held.
  int sendsWaiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->sendsWaiting;
  }
  bool inboxEmpty() const {
    std::lock_guard lock(state_->mutex);
    return state_->inbox.empty();
  }
  // Threads standing in waitReadable (the receive thread waiting for a datagram).
  int readersWaiting() const {
    std::lock_guard lock(state_->mutex);
    return state_->readersWaiting;
  }
  // Waits until the receiver has taken every delivered datagram; the deadline only ends a hang
  // (it holds for a hundred thread starts under ThreadSanitizer on a busy two-core machine).
  bool waitInboxEmpty(std::chrono::milliseconds timeout = std::chrono::seconds(60)) const {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, timeout, [&] { return state_->inbox.empty(); });
  }

  // The scripted clock: datagrams taken from now on arrived `step` later than those before.
  void advanceClock(std::chrono::milliseconds step) {
    std::lock_guard lock(state_->mutex);
    state_->clock += step;
  }
  std::chrono::steady_clock::time_point now() const override {
    std::lock_guard lock(state_->mutex);
    return state_->clock;
  }

  DatagramOpenResult openBound(uint16_t port) override {
    std::lock_guard lock(state_->mutex);
    DatagramOpenResult result;
    if (state_->openCall != nullptr) {
      result.failedCall = state_->openCall;
      result.errorNumber = state_->openError;
      result.closeErrorNumber = state_->openCloseError;
      state_->openCall = nullptr;
      return result;
    }
    ++state_->opens;
    result.socket = std::make_unique<Socket>(state_, port == 0 ? 40000 : port);
    return result;
  }

 private:
  struct State {
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::deque<Datagram> inbox;  // an empty datagram with a zero peer marks a receive error
    std::deque<int> receiveErrors;
    std::vector<Datagram> sent;
    int sendError = 0;
    bool sendsHeld = false;
    int sendsWaiting = 0;
    const char* openCall = nullptr;
    int openError = 0;
    int openCloseError = 0;
    int opens = 0;
    int closes = 0;
    int readersWaiting = 0;
    std::chrono::steady_clock::time_point clock{std::chrono::hours(1)};
  };

  class Socket final : public DatagramSocket {
   public:
    Socket(std::shared_ptr<State> state, uint16_t port) : state_(std::move(state)), port_(port) {}

    int waitReadable(std::chrono::milliseconds timeout, int&) override {
      std::unique_lock lock(state_->mutex);
      ++state_->readersWaiting;
      const bool ready = state_->changed.wait_for(lock, timeout, [&] { return !state_->inbox.empty(); });
      --state_->readersWaiting;
      return ready ? 1 : 0;
    }
    int receiveFrom(uint8_t* buffer, int capacity, sockaddr_in& from, int& errorNumber) override {
      int length = 0;
      {
        std::lock_guard lock(state_->mutex);
        if (state_->inbox.empty()) {
          errorNumber = EAGAIN;
          return -1;
        }
        Datagram d = std::move(state_->inbox.front());
        state_->inbox.pop_front();
        if (d.bytes.empty() && d.peer.sin_family == 0 && !state_->receiveErrors.empty()) {
          errorNumber = state_->receiveErrors.front();
          state_->receiveErrors.pop_front();
          length = -1;
        } else {
          from = d.peer;
          length = std::min<int>(capacity, static_cast<int>(d.bytes.size()));
          std::copy_n(d.bytes.begin(), length, buffer);
        }
      }
      state_->changed.notify_all();
      return length;
    }
    int sendTo(const sockaddr_in& to, const uint8_t* bytes, int length, int& errorNumber) override {
      std::unique_lock lock(state_->mutex);
      ++state_->sendsWaiting;
      state_->changed.wait(lock, [&] { return !state_->sendsHeld; });
      --state_->sendsWaiting;
      if (closed_) {
        errorNumber = EBADF;
        return -1;
      }
      if (state_->sendError != 0) {
        errorNumber = state_->sendError;
        return -1;
      }
      state_->sent.push_back({to, std::vector<uint8_t>(bytes, bytes + length)});
      return length;
    }
    uint16_t localPort() const override { return port_; }
    int close(int&) override {
      std::lock_guard lock(state_->mutex);
      closed_ = true;
      ++state_->closes;
      return 0;
    }

   private:
    std::shared_ptr<State> state_;
    uint16_t port_;
    bool closed_ = false;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace kinolyt::test
