// Unloading the SDK library while a receiver is open and its source threads run: the library
// leaves the process, its threads are joined on the way out, and the port is free again.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "tests/support/sdk_library.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;

// Binds a UDP socket to `port` on every address; -1 when the port is taken.
int bindUdp(uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(port);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

uint16_t boundPort(int fd) {
  sockaddr_in a{};
  socklen_t size = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size);
  return ntohs(a.sin_port);
}

// Run once with a single-model source (whose thread builds gesture classifiers and their
// network) and once with a multi-model source: nothing of either may outlive the library.
class UdpUnload : public testing::TestWithParam<int> {};

TEST_P(UdpUnload, UnloadingWithAnOpenReceiverEndsItsThreadsAndFreesItsPort) {
  const int models = GetParam();
  test::SdkLibrary sdk;
  ASSERT_TRUE(sdk.loaded()) << sdk.error();
  auto udpOpen = sdk.get<bool (*)(int, int)>("UdpOpen");
  auto udpIsOpen = sdk.get<bool (*)(int)>("UdpIsOpen");
  auto recv = sdk.get<bool (*)(int, const char*, int, MocapData*)>("UdpRecvMocapData");
  auto recvPlus = sdk.get<bool (*)(int, const char*, int, int, MocapDataPlus*)>("UdpRecvMocapDataPlus");
  ASSERT_TRUE(udpOpen && udpIsOpen && recv && recvPlus);

  // A port that was free a moment ago.
  const int probe = bindUdp(0);
  ASSERT_GE(probe, 0);
  const uint16_t port = boundPort(probe);
  ::close(probe);
  ASSERT_TRUE(udpOpen(2, port));
  ASSERT_TRUE(udpIsOpen(2));

  // A source streams, so the receiver has a running source thread when the library goes.
  sim::SimulatorOptions options;
  options.rate = 100;
  options.models = models;
  options.targetPort = port;
  sim::CaptureSimulator source(options);
  ASSERT_TRUE(source.start()) << source.error();
  source.beginSession();
  auto frameArrived = [&] {
    if (models > 0) {
      MocapDataPlus frame{};
      return recvPlus(2, "127.0.0.1", source.port(), 1, &frame) && frame.isUpdate == 1;
    }
    MocapData frame{};
    return recv(2, "127.0.0.1", source.port(), &frame) && frame.isUpdate == 1;
  };
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!frameArrived()) {
    ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no frame arrived";
    std::this_thread::sleep_for(1ms);
  }

  EXPECT_TRUE(sdk.unload());  // the library really left the process
  const int again = bindUdp(port);
  EXPECT_GE(again, 0) << "the port is still taken";
  if (again >= 0) ::close(again);
  source.stop();
}

INSTANTIATE_TEST_SUITE_P(SingleAndMultiModel, UdpUnload, testing::Values(0, 2));

}  // namespace
}  // namespace kinolyt
