// The network behind a receiver: a bound UDP socket and the factory that opens one. The system
// implementation uses POSIX sockets; tests can put scripted peers behind the same interface.
//
// Error numbers are errno values. Every call may run on any thread, but a socket is closed only
// by its owner, after every other user of it has stopped.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <memory>

namespace kinolyt {

class DatagramSocket {
 public:
  virtual ~DatagramSocket() = default;

  // Waits up to `timeout` for a datagram: 1 when one can be received, 0 when nothing arrived
  // (time-out or an interrupted wait), -1 on an error (`errorNumber` set).
  virtual int waitReadable(std::chrono::milliseconds timeout, int& errorNumber) = 0;
  // Receives one datagram of at most `capacity` bytes: its length (0 for an empty datagram), or
  // -1 with `errorNumber` set.
  virtual int receiveFrom(uint8_t* buffer, int capacity, sockaddr_in& from, int& errorNumber) = 0;
  // Sends one datagram: the number of bytes sent, or -1 with `errorNumber` set.
  virtual int sendTo(const sockaddr_in& to, const uint8_t* bytes, int length, int& errorNumber) = 0;
  // The port the socket is bound to, in host order.
  virtual uint16_t localPort() const = 0;
  // Closes the socket: 0, or -1 with `errorNumber` set. Called once.
  virtual int close(int& errorNumber) = 0;
};

struct DatagramOpenResult {
  std::unique_ptr<DatagramSocket> socket;  // null on failure
  const char* failedCall = nullptr;        // "socket" or "bind" on failure
  int errorNumber = 0;
  int closeErrorNumber = 0;                // non-zero when closing the unbound socket failed too
};

class DatagramNetwork {
 public:
  virtual ~DatagramNetwork() = default;
  // An IPv4 UDP socket bound to any local address and `port` (host order; 0 picks a free port).
  virtual DatagramOpenResult openBound(uint16_t port) = 0;
  // The time a datagram taken now arrived at (how long a source has been silent is measured on
  // it); the steady clock unless scripted.
  virtual std::chrono::steady_clock::time_point now() const { return std::chrono::steady_clock::now(); }
};

// POSIX sockets.
DatagramNetwork& systemNetwork();

}  // namespace kinolyt
