#include "tests/support/free_udp_port.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace kinolyt::test {

int freeUdpPortInRange(int lowest, int highest) {
  // Every socket stays bound until the end, so that the system hands out a new port each time.
  std::vector<int> held;
  int found = 0;
  for (int attempt = 0; attempt < 64 && found == 0; ++attempt) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    if (fd < 0) break;
    held.push_back(fd);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t length = sizeof(address);
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      continue;
    }
    const int port = ntohs(address.sin_port);
    if (port >= lowest && port <= highest) found = port;
  }
  for (int fd : held) close(fd);
  return found;
}

}  // namespace kinolyt::test
