/*
 * Implements the datagram interface over POSIX UDP sockets. PosixNetwork::openBound creates and
 * binds an IPv4 socket and wraps the descriptor in a PosixDatagramSocket, which owns it until
 * close() or destruction. Each call reports failure by returning -1 and copying errno into the
 * caller's errorNumber.
 */
#include "sdk/stream/datagram_socket.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace kinolyt {
namespace {

class PosixDatagramSocket final : public DatagramSocket {
 public:
  explicit PosixDatagramSocket(int fd) : fd_(fd) {}
  ~PosixDatagramSocket() override {
    if (fd_ >= 0) ::close(fd_);
  }

  int waitReadable(std::chrono::milliseconds timeout, int& errorNumber) override {
    pollfd entry{fd_, POLLIN, 0};
    const int ready = ::poll(&entry, 1, static_cast<int>(timeout.count()));
    if (ready < 0) {
      // An interrupted poll is reported as an empty wait, not an error, so the caller just waits
      // again.
      if (errno == EINTR) return 0;
      errorNumber = errno;
      return -1;
    }
    return ready > 0 ? 1 : 0;
  }

  int receiveFrom(uint8_t* buffer, int capacity, sockaddr_in& from, int& errorNumber) override {
    socklen_t size = sizeof from;
    // Cleared first so any address bytes recvfrom leaves unwritten read as zero; a datagram longer
    // than capacity is cut to capacity and the rest is discarded.
    from = sockaddr_in{};
    const ssize_t received =
        ::recvfrom(fd_, buffer, static_cast<size_t>(capacity), 0, reinterpret_cast<sockaddr*>(&from), &size);
    if (received < 0) {
      errorNumber = errno;
      return -1;
    }
    return static_cast<int>(received);
  }

  int sendTo(const sockaddr_in& to, const uint8_t* bytes, int length, int& errorNumber) override {
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE, so the error comes back only through
    // errno.
    const ssize_t sent = ::sendto(fd_, bytes, static_cast<size_t>(length), MSG_NOSIGNAL,
                                  reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (sent < 0) {
      errorNumber = errno;
      return -1;
    }
    return static_cast<int>(sent);
  }

  uint16_t localPort() const override {
    sockaddr_in local{};
    socklen_t size = sizeof local;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&local), &size) != 0) return 0;
    return ntohs(local.sin_port);
  }

  int close(int& errorNumber) override {
    const int fd = fd_;
    // The descriptor is forgotten before ::close, so the destructor never closes it again, whether
    // or not this close succeeds.
    fd_ = -1;
    if (::close(fd) != 0) {
      errorNumber = errno;
      return -1;
    }
    return 0;
  }

 private:
  int fd_;
};

class PosixNetwork final : public DatagramNetwork {
 public:
  DatagramOpenResult openBound(uint16_t port) override {
    DatagramOpenResult result;
    // SOCK_CLOEXEC keeps the descriptor out of programs started with exec.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0) {
      result.failedCall = "socket";
      result.errorNumber = errno;
      return result;
    }
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      result.failedCall = "bind";
      result.errorNumber = errno;
      // A failed bind closes the new socket here so no descriptor stays open; a close error is
      // kept apart from the bind error.
      if (::close(fd) != 0) result.closeErrorNumber = errno;
      return result;
    }
    result.socket = std::make_unique<PosixDatagramSocket>(fd);
    return result;
  }
};

// Made when the library loads, like everything a receiver's thread may reach (see the registries).
PosixNetwork gSystemNetwork;

}  // namespace

DatagramNetwork& systemNetwork() { return gSystemNetwork; }

}  // namespace kinolyt
