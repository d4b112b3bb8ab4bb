// The receiver over real UDP sockets on loopback, with capture simulators as the sources. Every
// socket is bound to a free port, so these tests run beside other test programs.
#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "sdk/stream/udp_data_read.h"
#include "tests/stream/wait_until.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using sim::CaptureSimulator;
using sim::SdkFrame;
using sim::SimulatorOptions;

// Upper bound given to every simulator waitFor call, so an answer that never comes fails the
// assertion instead of hanging the test.
constexpr auto kWait = 5s;

sockaddr_in loopback(uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

// openReceiver must run before simulator, because simulator reads port to aim the source at the
// receiver.
class Loopback : public testing::Test {
 protected:
  // Opening port 0 lets the OS choose a free port, which boundPort then reports; a zero there
  // means nothing was bound. Looping tests close the receiver at the end of each round so the next
  // open is not refused.
  void openReceiver(int protocol) {
    receiver.setProtocol(protocol);
    ASSERT_TRUE(receiver.open(0));
    port = receiver.boundPort();
    ASSERT_NE(port, 0);
  }

  // With target false the simulator gets no targetPort, so the tests that pass false reach it
  // through sendRequestConnect. Start failure is an EXPECT because ASSERT cannot be used in a
  // function that returns a value; the simulator's error text goes into the message.
  std::unique_ptr<CaptureSimulator> simulator(int protocol, uint8_t connectValue = 1, int models = 0,
                                              bool target = true) {
    SimulatorOptions options;
    options.protocol = protocol;
    options.connectValue = connectValue;
    options.models = models;
    options.rate = 100;
    if (target) options.targetPort = port;
    auto s = std::make_unique<CaptureSimulator>(options);
    EXPECT_TRUE(s->start()) << s->error();
    return s;
  }

  UdpDataRead receiver;
  uint16_t port = 0;
};

// Each protocol gets its own connect value (7 or 9), so the echoed value shows the answer belongs
// to this round.
TEST_F(Loopback, ConnectAnswerEchoesTheConnectValue) {
  for (int protocol : {0, 1}) {
    SCOPED_TRACE(protocol);
    openReceiver(protocol);
    auto source = simulator(protocol, protocol == 0 ? 7 : 9);
    ASSERT_TRUE(source->sendConnect());
    const uint8_t answerCommand = protocol == 0 ? 0xA2 : 0xB1;
    ASSERT_TRUE(source->waitFor([&](const SdkFrame& f) { return f.command == answerCommand; }, kWait));
    // Taking front() relies on the answer being the first frame this source received.
    const SdkFrame answer = source->received().front();
    EXPECT_EQ(answer.value, protocol == 0 ? 7 : 9);
    if (protocol == 0) {
      // Protocol 0 answers are 17 plain bytes with a challenge the simulator validates; protocol 1
      // answers are 10 bytes with no challenge checked.
      EXPECT_EQ(answer.plain.size(), 17u);
      EXPECT_TRUE(answer.challengeValid);
    } else {
      EXPECT_EQ(answer.plain.size(), 10u);
    }
    receiver.close();
  }
}

TEST_F(Loopback, RemoveFramesEndTheSourceAndAreAcknowledgedWhenAsked) {
  struct Case {
    int protocol;
    bool ask;
    bool acknowledged;
  };
  // Protocol 0 with and without asking, then protocol 1 asking, where no acknowledgement is
  // expected.
  for (const Case& c : {Case{0, true, true}, Case{0, false, false}, Case{1, true, false}}) {
    SCOPED_TRACE(testing::Message() << "protocol " << c.protocol << " ask " << c.ask);
    openReceiver(c.protocol);
    auto source = simulator(c.protocol);
    ASSERT_TRUE(source->sendFrame(0));
    // The source's thread must be running in slot 0 before the remove is sent, or the remove would
    // meet an unknown source.
    ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() > 0 && !receiver.slotClosed(0); }));
    // Saved so the resend below can be shown to start a further thread.
    const int threads = receiver.sourceThreadsStarted();
    ASSERT_TRUE(source->sendRemove(c.ask));
    ASSERT_TRUE(waitUntil([&] { return receiver.slotClosed(0); }));
    if (c.acknowledged) {
      ASSERT_TRUE(source->waitFor([](const SdkFrame& f) { return f.command == 0xA1; }, kWait));
      // back() is the newest frame, the acknowledgement just waited for.
      const SdkFrame ack = source->received().back();
      EXPECT_EQ(ack.value, 12);
      EXPECT_EQ(ack.plain.size(), 9u);
    } else {
      // The thread has ended; anything it sent would be here by the next round trip.
      ASSERT_TRUE(source->sendConnect());
      ASSERT_TRUE(source->waitFor([&](const SdkFrame& f) { return f.command == (c.protocol == 0 ? 0xA2 : 0xB1); }, kWait));
      // Every frame the source has received is scanned, so an acknowledgement at any position
      // fails the case.
      for (const SdkFrame& f : source->received()) EXPECT_NE(f.command, c.protocol == 0 ? 0xA1 : 0xB2);
    }
    // Sending again makes it a new source with a new thread in the freed slot.
    ASSERT_TRUE(source->sendFrame(1));
    // A higher thread count shows a new thread started, and an open slot 0 shows it took the freed
    // slot.
    ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() > threads && !receiver.slotClosed(0); }));
    receiver.close();
  }
}

TEST_F(Loopback, TwoSourcesOnOneAddressHoldTwoSlots) {
  openReceiver(0);
  auto first = simulator(0, 3);
  auto second = simulator(0, 4);
  ASSERT_TRUE(first->sendConnect());
  ASSERT_TRUE(second->sendConnect());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 2; }));
  // Each source's thread answers its own source.
  ASSERT_TRUE(first->waitFor([](const SdkFrame& f) { return f.command == 0xA2 && f.value == 3; }, kWait));
  ASSERT_TRUE(second->waitFor([](const SdkFrame& f) { return f.command == 0xA2 && f.value == 4; }, kWait));
  EXPECT_TRUE(receiver.hasConnectFrame(sourceKeyOf(loopback(first->port()))));
  EXPECT_TRUE(receiver.hasConnectFrame(sourceKeyOf(loopback(second->port()))));
  EXPECT_FALSE(receiver.slotClosed(0));
  EXPECT_FALSE(receiver.slotClosed(1));
  // Removing one leaves the other.
  ASSERT_TRUE(first->sendRemove(false));
  // Polled because the remove is handled on the receiver's threads after sendRemove returns.
  ASSERT_TRUE(waitUntil([&] { return !receiver.hasConnectFrame(sourceKeyOf(loopback(first->port()))); }));
  EXPECT_TRUE(receiver.hasConnectFrame(sourceKeyOf(loopback(second->port()))));
}

TEST_F(Loopback, ConnectRequestBringsTheSourcesTposeInEveryConvention) {
  for (int protocol : {0, 1}) {
    SCOPED_TRACE(protocol);
    openReceiver(protocol);
    auto source = simulator(protocol, 1, 0, /*target=*/false);
    // The receiver starts the exchange here, since this simulator was given no target port.
    ASSERT_TRUE(receiver.sendRequestConnect("127.0.0.1", source->port()));
    ASSERT_TRUE(waitUntil([&] { return source->connectRequests() == 1; }));
    if (protocol == 0) {
      // Under protocol 0 the first frame the source received is the request, whose challenge must
      // validate.
      EXPECT_TRUE(source->received().front().challengeValid);
    }
    // The source answered with its connect frame and streams; the receiver's thread answers back.
    ASSERT_TRUE(source->waitFor([&](const SdkFrame& f) { return f.command == (protocol == 0 ? 0xA2 : 0xB1); }, kWait));
    ASSERT_TRUE(waitUntil([&] { return source->framesSent() > 3; }));

    const sim::SimTpose t = source->performer().tpose(0);
    float body[23][3], right[20][3], left[20][3];
    // Internal convention; Y up with axis code 4 is (x, z, y); Z up with axis code 2 is (-x, y, z).
    const double tolerance = protocol == 0 ? 0.0005 + 1e-6 : 1e-6;
    // Types 0 and 9 expect the internal values unchanged, type 1 swaps y and z, type 2 negates x:
    // an internal (1, 2, 3) is expected as (1, 3, 2) under type 1 and (-1, 2, 3) under type 2.
    for (int type : {0, 1, 2, 9}) {
      ASSERT_TRUE(receiver.getRecvInitialTposePosition("127.0.0.1", source->port(), type, body, right, left)) << type;
      auto expected = [type](const double p[3], int k) {
        const double converted[3] = {type == 2 ? -p[0] : p[0], type == 1 ? p[2] : p[1], type == 1 ? p[1] : p[2]};
        return converted[k];
      };
      for (int j = 0; j < 23; ++j) {
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(body[j][k], expected(t.body[j], k), tolerance) << type << " " << j;
      }
      for (int j = 0; j < 20; ++j) {
        for (int k = 0; k < 3; ++k) {
          EXPECT_NEAR(right[j][k], expected(t.right[j], k), tolerance);
          EXPECT_NEAR(left[j][k], expected(t.left[j], k), tolerance);
        }
      }
    }
    // A source without a connect frame, and an address that does not parse.
    EXPECT_FALSE(receiver.getRecvInitialTposePosition("127.0.0.1", source->port() ^ 1, 0, body, right, left));
    EXPECT_FALSE(receiver.getRecvInitialTposePosition("127.0.0.x", source->port(), 0, body, right, left));
    receiver.close();
  }
}

TEST_F(Loopback, RemoveRequestEndsTheStream) {
  openReceiver(0);
  auto source = simulator(0, 1, 0, /*target=*/false);
  ASSERT_TRUE(receiver.sendRequestConnect("127.0.0.1", source->port()));
  ASSERT_TRUE(waitUntil([&] { return source->framesSent() > 2; }));
  // Sends the remove request to the source; the simulator counts it and stops streaming.
  ASSERT_TRUE(receiver.remove("127.0.0.1", source->port()));
  ASSERT_TRUE(waitUntil([&] { return source->removeRequests() == 1 && !source->streaming(); }));
  // The source's acknowledgement (remove, sub-command 12) ends its thread on the receiver.
  ASSERT_TRUE(waitUntil([&] { return receiver.slotClosed(0); }));
  // The records held under this source's key are gone along with its thread.
  EXPECT_FALSE(receiver.hasConnectFrame(sourceKeyOf(loopback(source->port()))));
}

TEST_F(Loopback, MultiModelStreamsReportTheirModelIds) {
  openReceiver(0);
  auto source = simulator(0, 1, 3);
  source->beginSession();
  // Polled because the flag and the thread are set by receiver threads after beginSession returns.
  ASSERT_TRUE(waitUntil([&] { return receiver.multiModelFlag() == 1 && receiver.sourceThreadsStarted() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return receiver.broadcastModelIds().blockCount == 3; }));
  const BroadcastModelIds ids = receiver.broadcastModelIds();
  EXPECT_EQ(ids.modelCount, 3);
  // With three models the ids and the block ids are expected to be 0, 1, 2 in order.
  for (int m = 0; m < 3; ++m) {
    EXPECT_EQ(ids.modelIds[m], m);
    EXPECT_EQ(ids.blockModelIds[m], m);
  }
}

// The receiver lives on the heap so reset() runs its destructor in the middle of the test.
TEST(LoopbackLifetime, DestroyingAnOpenReceiverFreesItsPort) {
  auto receiver = std::make_unique<UdpDataRead>();
  ASSERT_TRUE(receiver->open(0));
  const uint16_t port = receiver->boundPort();
  receiver.reset();
  // Binding a fresh datagram socket to the same loopback port succeeds only if the destroyed
  // receiver released it.
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(fd, 0);
  const sockaddr_in local = loopback(port);
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
  ::close(fd);
}

}  // namespace
}  // namespace kinolyt
