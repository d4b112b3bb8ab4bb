/*
 * Converts between dotted IPv4 text and socket addresses, for source lookups and messages.
 */
#include "sdk/stream/source_key.h"

#include <arpa/inet.h>

#include <cstring>

#include "platform/os/console.h"

namespace kinolyt {

bool makeSourceAddress(const char* ip, int port, sockaddr_in& out) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  // A null or malformed ip prints a message and leaves `out` unchanged.
  if (ip == nullptr || inet_pton(AF_INET, ip, &address.sin_addr) != 1) {
    os::consolePrintf("IP地址格式错误: %s\n", ip == nullptr ? "(null)" : ip);
    return false;
  }
  out = address;
  return true;
}

DottedAddress dottedAddress(const sockaddr_in& address) {
  DottedAddress out{};
  // If the conversion fails, the text is set to an empty string.
  if (inet_ntop(AF_INET, &address.sin_addr, out.text, sizeof out.text) == nullptr) out.text[0] = '\0';
  return out;
}

}  // namespace kinolyt
