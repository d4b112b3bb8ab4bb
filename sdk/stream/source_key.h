// SourceKey: a sending source as the receiver's stores know it, and the conversion of a caller's
// "ip" text and port into a source address.
#pragma once

#include <netinet/in.h>

#include <compare>
#include <cstdint>

namespace kinolyt {

// The IPv4 address and the port of a source, both as they stand in the socket address (network
// byte order); ordered by address, then port.
struct SourceKey {
  uint32_t address = 0;
  uint16_t port = 0;

  friend auto operator<=>(const SourceKey&, const SourceKey&) = default;
};

inline SourceKey sourceKeyOf(const sockaddr_in& address) {
  return SourceKey{address.sin_addr.s_addr, address.sin_port};
}

// Builds the IPv4 socket address of a dotted address text and a port (truncated to 16 bits).
// Returns false, and prints why on the console, when `ip` is null or not a dotted IPv4 address.
bool makeSourceAddress(const char* ip, int port, sockaddr_in& out);

// The dotted text of an address (for messages).
struct DottedAddress {
  char text[16];
};
DottedAddress dottedAddress(const sockaddr_in& address);

}  // namespace kinolyt
