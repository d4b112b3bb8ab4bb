// The receiver's slots, threads, socket life and requests against a scripted network, with frames
// built by the capture simulator.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/os/thread_start.h"
#include "sdk/stream/udp_data_read.h"
#include "sdk/stream/wire_keys.h"
#include "tests/stream/scripted_network.h"
#include "tests/stream/wait_until.h"
#include "tests/support/console_capture.h"
#include "tools/capture_simulator/frame_builders.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;
using test::peerAddress;
using test::ScriptedNetwork;

sim::Bytes dataFrame(int frameIndex = 0) {
  sim::SingleFrame f;
  f.frameIndex = frameIndex;
  return sim::dataP0(f);
}

int countOf(const std::string& text, const std::string& needle) {
  int n = 0;
  for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
  return n;
}

class ReceiverSlots : public testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(receiver.open(6100)); }

  // Delivers the datagrams and waits until the receive thread has handled every one of them
  // (closing joins it).
  void deliverAndClose(const std::vector<std::pair<sockaddr_in, sim::Bytes>>& datagrams) {
    for (const auto& [from, bytes] : datagrams) network.deliver(from, bytes);
    ASSERT_TRUE(network.waitInboxEmpty());
    receiver.close();
  }

  test::ConsoleCapture console;
  ScriptedNetwork network;
  UdpDataRead receiver{network};
};

TEST_F(ReceiverSlots, OpenBindsTheGivenPortOnceAndRefusesASecondOpen) {
  EXPECT_TRUE(receiver.isOpen());
  EXPECT_EQ(receiver.localPort(), 6100);
  EXPECT_EQ(receiver.boundPort(), 6100);
  EXPECT_FALSE(receiver.open(6101));
  EXPECT_TRUE(receiver.isOpen());
  EXPECT_EQ(receiver.localPort(), 6100);
  EXPECT_EQ(network.opens(), 1);
}

TEST(ReceiverOpen, FailuresReportTheFailingCall) {
  struct Case {
    const char* call;
    int error;
    int closeError;
    std::vector<std::string> messages;
  };
  for (const Case& c : {Case{"socket", EMFILE, 0, {"socket failed with error 24\n"}},
                        Case{"bind", EADDRINUSE, 0, {"bind failed with error 98\n"}},
                        Case{"bind", EADDRINUSE, EIO, {"bind failed with error 98\n", "closesocket failed with error 5\n"}}}) {
    test::ConsoleCapture console;
    ScriptedNetwork network;
    UdpDataRead receiver(network);
    network.failOpen(c.call, c.error, c.closeError);
    EXPECT_FALSE(receiver.open(70000));
    EXPECT_FALSE(receiver.isOpen());
    EXPECT_EQ(receiver.localPort(), 70000 & 0xFFFF);
    for (const std::string& m : c.messages) EXPECT_TRUE(console.contains(m)) << m << "\n" << console.text();
    // The receiver stays usable.
    EXPECT_TRUE(receiver.open(0));
  }
}

TEST_F(ReceiverSlots, EveryNewSourceTakesASlotUpToOneHundred) {
  std::vector<std::pair<sockaddr_in, sim::Bytes>> datagrams;
  for (int s = 0; s < 103; ++s) datagrams.emplace_back(peerAddress("10.0.0.1", static_cast<uint16_t>(5000 + s)), dataFrame(s));
  // Known sources keep their slot after the slots ran out.
  datagrams.emplace_back(peerAddress("10.0.0.1", 5000), dataFrame(1));
  datagrams.emplace_back(peerAddress("10.0.0.1", 5099), dataFrame(1));
  deliverAndClose(datagrams);
  EXPECT_EQ(receiver.sourceThreadsStarted(), 100);
  EXPECT_EQ(countOf(console.text(), "IsNewSockAddr"), 100);
  EXPECT_EQ(countOf(console.text(), "receive slots are taken"), 1);
  EXPECT_TRUE(console.contains("====== IsNewSockAddr  ip = 10.0.0.1  port: 5000 ======\n"));
  EXPECT_TRUE(console.contains("运行CalculateOn\n"));
}

// When all 100 slots are bound, a new source takes the slot of the source silent longest once that
// one has sent nothing for two seconds (on the network's scripted clock); its thread ends and its
// records go as on a remove frame. A source that keeps sending keeps its slot.
TEST_F(ReceiverSlots, ANewSourceTakesTheSlotOfASourceSilentForTwoSeconds) {
  const sockaddr_in performer = peerAddress("10.0.3.1", 7000);
  const SourceKey performerKey = sourceKeyOf(performer);
  auto stranger = [](int s) { return peerAddress("10.0.3.2", static_cast<uint16_t>(8000 + s)); };
  const sim::Bytes nineBytes = sim::frameP0(1, 0xA5, {});
  ASSERT_EQ(nineBytes.size(), 9u);
  auto newSource = [&](const sockaddr_in& source, int frameIndex) {
    network.deliver(source, sim::connectP0(sim::SimTpose{}));
    network.deliver(source, dataFrame(frameIndex));
  };
  MocapData record{};

  newSource(performer, 1);
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapData(performerKey, record); }));
  network.advanceClock(100ms);
  for (int s = 1; s < 100; ++s) network.deliver(stranger(s), nineBytes);
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 100; }, 60s));

  // 1.9 s later nobody has been silent long enough: the newcomer is dropped.
  network.advanceClock(1800ms);
  const sockaddr_in first = peerAddress("10.0.3.3", 7000);
  newSource(first, 2);
  ASSERT_TRUE(network.waitInboxEmpty());
  EXPECT_EQ(receiver.sourceThreadsStarted(), 100);
  EXPECT_TRUE(console.contains("receive slots are taken"));

  // The performer keeps sending; 0.3 s later the strangers have been silent for 2.1 s and the
  // first of them gives its slot up, not the performer.
  network.deliver(performer, dataFrame(3));
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapData(performerKey, record) && record.frameIndex == 3; }));
  network.advanceClock(300ms);
  newSource(first, 4);
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapData(sourceKeyOf(first), record) && record.frameIndex == 4; }, 60s));
  EXPECT_EQ(receiver.sourceThreadsStarted(), 101);
  EXPECT_TRUE(waitUntil([&] { return receiver.sourceThreadsRunning() == 100; }, 60s));
  EXPECT_TRUE(receiver.hasConnectFrame(performerKey));

  // Everybody but the performer sends again; 2 s later the performer is the one silent longest,
  // and a third newcomer takes its slot: its thread ends and its records are gone.
  for (int s = 2; s < 100; ++s) network.deliver(stranger(s), nineBytes);
  network.deliver(first, dataFrame(5));
  ASSERT_TRUE(network.waitInboxEmpty());
  network.advanceClock(2000ms);
  const sockaddr_in second = peerAddress("10.0.3.4", 7000);
  newSource(second, 6);
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapData(sourceKeyOf(second), record) && record.frameIndex == 6; }, 60s));
  EXPECT_TRUE(waitUntil([&] { return receiver.sourceThreadsRunning() == 100; }, 60s));
  EXPECT_FALSE(receiver.hasConnectFrame(performerKey));
  EXPECT_FALSE(receiver.hasProcessedFrame(performerKey));
  EXPECT_FALSE(receiver.hasOriginalFrame(performerKey));
  EXPECT_TRUE(receiver.hasOriginalFrame(sourceKeyOf(first)));
  EXPECT_EQ(countOf(console.text(), "receive slots are taken"), 1);
  EXPECT_EQ(countOf(console.text(), "IsNewSockAddr"), 102);
}

// A source thread that cannot be started is reported and its slot freed; the source's next frame
// starts it.
TEST_F(ReceiverSlots, ASourceThreadThatCannotStartIsTriedAgainWithTheNextFrame) {
  const sockaddr_in source = peerAddress("10.0.4.1", 7000);
  os::failThreadStarts(1);
  network.deliver(source, dataFrame(1));
  ASSERT_TRUE(network.waitInboxEmpty());
  ASSERT_TRUE(waitUntil([&] { return console.contains("无法启动数据计算线程"); }));
  EXPECT_EQ(receiver.sourceThreadsStarted(), 0);
  EXPECT_EQ(receiver.sourceThreadsRunning(), 0);
  EXPECT_TRUE(receiver.slotClosed(0));
  network.deliver(source, dataFrame(2));
  MocapData record{};
  ASSERT_TRUE(waitUntil([&] { return receiver.recvOriginalMocapData(sourceKeyOf(source), record) && record.frameIndex == 2; }));
  EXPECT_EQ(receiver.sourceThreadsStarted(), 1);
  EXPECT_EQ(countOf(console.text(), "IsNewSockAddr"), 2);
}

TEST_F(ReceiverSlots, DatagramsThatFailTheChecksTakeNoSlot) {
  const sockaddr_in peer = peerAddress("10.0.0.2", 7000);
  sim::ConnectOptions wrongAnswer;
  wrongAnswer.wrongAnswer = true;
  sim::Bytes tooShortConnect = sim::frameP0(1, 0xA0, sim::Bytes(6, 0));  // 15 bytes
  deliverAndClose({{peer, {}},
                   {peer, {0xFA, 0x00}},
                   {peer, sim::removeP1()},
                   {peer, sim::connectP0(sim::SimTpose{}, wrongAnswer)},
                   {peer, tooShortConnect}});
  EXPECT_EQ(receiver.sourceThreadsStarted(), 0);
  EXPECT_FALSE(receiver.hasConnectFrame(sourceKeyOf(peer)));
}

TEST_F(ReceiverSlots, LongConnectFramesCarryTheMultiModelFlag) {
  const sockaddr_in peer = peerAddress("10.0.0.3", 7000);
  sim::ConnectOptions options;
  options.multiModelFlag = 1;
  // A 395-byte connect frame leaves the flag; a 396-byte one sets it, only when its answer is right.
  network.deliver(peer, sim::connectP0(sim::SimTpose{}));
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 1; }));
  EXPECT_EQ(receiver.multiModelFlag(), 0);
  sim::ConnectOptions stranger = options;
  stranger.wrongAnswer = true;
  network.deliver(peerAddress("10.0.0.3", 7002), sim::connectP0(sim::SimTpose{}, stranger));
  network.deliver(peerAddress("10.0.0.3", 7001), sim::connectP0(sim::SimTpose{}, options));
  ASSERT_TRUE(waitUntil([&] { return receiver.multiModelFlag() == 1; }));
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 2; }));
  EXPECT_FALSE(receiver.hasConnectFrame(sourceKeyOf(peerAddress("10.0.0.3", 7002))));
  // New sources now run the multi-model thread.
  network.deliver(peerAddress("10.0.0.4", 7000), dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 3; }));
  EXPECT_TRUE(console.contains("运行calculateThreadPlus\n"));
  receiver.close();

  // Under protocol 1 a new source clears the flag and runs the single-model thread.
  receiver.setProtocol(kPacketProtocol1);
  ASSERT_TRUE(receiver.open(6100));
  console.clear();
  network.deliver(peer, sim::dataP1(sim::SingleFrame{}, 1));
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 4; }));
  EXPECT_EQ(receiver.multiModelFlag(), 0);
  EXPECT_TRUE(console.contains("运行CalculateOn\n"));
}

// A stranger's connect frame with a wrong challenge answer changes nothing: it carries the
// multi-model flag, but a genuine single-model performer that comes next still runs its
// single-model thread and gets its frames handed out.
TEST_F(ReceiverSlots, AConnectFrameThatFailsItsChallengeChangesNothing) {
  sim::ConnectOptions stranger;
  stranger.multiModelFlag = 1;
  stranger.wrongAnswer = true;
  for (uint16_t port = 9000; port < 9003; ++port) network.deliver(peerAddress("10.9.9.9", port), sim::connectP0(sim::SimTpose{}, stranger));
  const sockaddr_in performer = peerAddress("10.0.1.1", 7000);
  network.deliver(performer, sim::connectP0(sim::SimTpose{}));
  network.deliver(performer, dataFrame(4));
  MocapData record{};
  ASSERT_TRUE(waitUntil([&] { return receiver.recvMocapData(sourceKeyOf(performer), record) && record.frameIndex == 4; }));
  EXPECT_EQ(receiver.multiModelFlag(), 0);
  EXPECT_EQ(receiver.sourceThreadsStarted(), 1);
  EXPECT_TRUE(console.contains("运行CalculateOn\n"));
  EXPECT_FALSE(console.contains("运行calculateThreadPlus"));
}

// SetProtocol takes effect for the datagram the receive thread is waiting for: the capture
// application's answer to a connect request sent right after the switch is taken, not dropped.
TEST_F(ReceiverSlots, AFrameOfTheNewProtocolSentRightAfterSetProtocolIsTaken) {
  const sockaddr_in source = peerAddress("10.0.2.1", 7000);
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(waitUntil([&] { return network.readersWaiting() == 1; }));
    receiver.setProtocol(round % 2 == 0 ? kPacketProtocol1 : kPacketProtocol0);
    network.deliver(source, round % 2 == 0 ? sim::connectP1(sim::SimTpose{}, 1) : sim::connectP0(sim::SimTpose{}));
    ASSERT_TRUE(waitUntil([&] { return receiver.hasConnectFrame(sourceKeyOf(source)); })) << "round " << round;
    receiver.close();
    ASSERT_TRUE(receiver.open(6100));
  }
}

TEST_F(ReceiverSlots, RemoveFramesFreeTheSlotForTheNextSource) {
  const sockaddr_in a = peerAddress("10.0.0.5", 7000);
  const sockaddr_in b = peerAddress("10.0.0.5", 7001);
  network.deliver(a, sim::connectP0(sim::SimTpose{}));
  network.deliver(b, dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 2; }));
  ASSERT_TRUE(receiver.hasConnectFrame(sourceKeyOf(a)));
  // The connect frame is answered before the remove frame can replace it in the slot.
  ASSERT_TRUE(waitUntil([&] { return network.sent().size() == 1; }));

  network.deliver(a, sim::removeP0(true));
  ASSERT_TRUE(waitUntil([&] { return receiver.slotClosed(0); }));
  ASSERT_TRUE(waitUntil([&] { return network.sent().size() == 2; }));  // connect answer, then acknowledgement
  EXPECT_FALSE(receiver.hasConnectFrame(sourceKeyOf(a)));
  EXPECT_FALSE(receiver.slotClosed(1));
  const auto ack = sim::readSdkFrame(0, network.sent()[1].bytes.data(), network.sent()[1].bytes.size());
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(ack->command, 0xA1);
  EXPECT_EQ(ack->value, 12);
  EXPECT_EQ(network.sent()[1].peer.sin_port, a.sin_port);

  // The same source sending again is a new source in the first closed slot, with a new thread.
  network.deliver(a, dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 3; }));
  EXPECT_FALSE(receiver.slotClosed(0));
  // A third source takes a fresh slot.
  network.deliver(peerAddress("10.0.0.6", 7000), dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 4; }));
}

// A slot keeps only its source's newest frame: frames that arrive while the source thread is busy
// replace one another, and the thread takes only the last.
TEST_F(ReceiverSlots, ASlotKeepsOnlyTheNewestFrameOfItsSource) {
  const sockaddr_in source = peerAddress("10.0.6.1", 7000);
  sim::ConnectOptions first;
  first.subCommand = 5;
  network.holdSends();
  network.deliver(source, sim::connectP0(sim::SimTpose{}, first));
  // The source thread answers that connect frame and stands still in the send.
  ASSERT_TRUE(waitUntil([&] { return network.sendsWaiting() == 1; }));
  sim::ConnectOptions second;
  second.subCommand = 7;
  network.deliver(source, sim::connectP0(sim::SimTpose{}, second));
  network.deliver(source, dataFrame(3));
  // A datagram the receiver drops: once it is taken, the frames before it are in the slot.
  network.deliver(source, {0xFA});
  ASSERT_TRUE(network.waitInboxEmpty());
  network.releaseSends();

  MocapData record{};
  ASSERT_TRUE(waitUntil([&] {
    return receiver.recvOriginalMocapData(sourceKeyOf(source), record) && record.frameIndex == 3;
  }));
  receiver.close();
  const auto sent = network.sent();
  ASSERT_EQ(sent.size(), 1u);  // the second connect frame was replaced before it was answered
  const auto answer = sim::readSdkFrame(0, sent[0].bytes.data(), sent[0].bytes.size());
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->value, 5);
}

// A source that sent a remove frame and sends again while its old thread is still clearing up
// gets a new slot (here a lower one that another source freed) only once that clean-up is done:
// it must not erase what the new thread stores.
TEST_F(ReceiverSlots, ASourceBackFromRemoveIsBoundAgainOnlyAfterItsOldThreadEnded) {
  const sockaddr_in other = peerAddress("10.0.5.9", 7000);
  const sockaddr_in source = peerAddress("10.0.5.1", 7000);
  network.deliver(other, dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 1; }));
  sim::ConnectOptions multiModel;
  multiModel.multiModelFlag = 1;
  network.deliver(source, sim::connectP0(sim::SimTpose{}, multiModel));
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 2; }));
  network.deliver(other, sim::removeP0(false));
  ASSERT_TRUE(waitUntil([&] { return receiver.slotClosed(0) && receiver.sourceThreadsRunning() == 1; }));

  auto packet = [](int frameIndex) {
    sim::MultiModelPacket p;
    p.blocks.emplace_back();
    p.blocks.back().frameIndex = frameIndex;
    return sim::multiModelP0(p);
  };
  MocapDataPlus record{};
  network.deliver(source, packet(1));
  ASSERT_TRUE(waitUntil([&] { return receiver.recvMocapDataPlus(0, record) && record.frameIndex == 1; }));

  // The old thread stands still in its acknowledgement, after it freed its slot and before it
  // cleared the records of the models it served; then the source sends again.
  network.holdSends();
  network.deliver(source, sim::removeP0(true));
  ASSERT_TRUE(waitUntil([&] { return receiver.slotClosed(1); }));
  network.deliver(source, packet(2));
  // Bound at once, the new thread would store model 0 before the old one clears it.
  if (waitUntil([&] { return receiver.sourceThreadsStarted() == 3; }, 300ms)) {
    waitUntil([&] { return receiver.recvMocapDataPlus(0, record) && record.frameIndex == 2; }, 2s);
  }
  network.releaseSends();

  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 3 && receiver.sourceThreadsRunning() == 1; }));
  EXPECT_FALSE(receiver.slotClosed(0));
  EXPECT_TRUE(waitUntil([&] { return receiver.recvMocapDataPlus(0, record); }, 2s))
      << "the old thread's clean-up erased the new thread's record";
}

TEST_F(ReceiverSlots, ReceiveErrorsStopTheReceiverAndCloseTheSocketOnce) {
  const sockaddr_in peer = peerAddress("10.0.0.7", 7000);
  network.failReceive(ECONNREFUSED);  // a reset report is ignored
  network.deliver(peer, dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 1; }));
  EXPECT_TRUE(receiver.isOpen());

  network.failReceive(EIO);
  ASSERT_TRUE(waitUntil([&] { return !receiver.isOpen(); }));
  ASSERT_TRUE(waitUntil([&] { return console.contains("udp is closed!\n"); }));
  EXPECT_TRUE(console.contains("recvfrom failed with error: 5\n"));
  receiver.close();
  EXPECT_EQ(network.closes(), 1);
  EXPECT_EQ(receiver.boundPort(), 0);

  // Reopened, the first frame goes to slot 0 again with a new thread.
  ASSERT_TRUE(receiver.open(6100));
  network.deliver(peer, dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 2; }));
  EXPECT_FALSE(receiver.slotClosed(0));
  receiver.close();
  EXPECT_EQ(network.closes(), 2);
  EXPECT_EQ(network.opens(), 2);
}

TEST_F(ReceiverSlots, FailedSendsReportAndKeepTheSocket) {
  network.failSends(ENETUNREACH);
  EXPECT_FALSE(receiver.sendRequestConnect("10.0.0.8", 7000));
  EXPECT_FALSE(receiver.remove("10.0.0.8", 7000));
  EXPECT_EQ(countOf(console.text(), "sendto failed with error: 101\n"), 2);
  EXPECT_FALSE(console.contains("remove成功"));
  EXPECT_TRUE(receiver.isOpen());
  EXPECT_EQ(network.closes(), 0);
  // Receiving goes on.
  network.deliver(peerAddress("10.0.0.8", 7000), dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver.sourceThreadsStarted() == 1; }));
  receiver.close();
  EXPECT_EQ(network.closes(), 1);
}

TEST_F(ReceiverSlots, RequestsFollowStateProtocolAndAddress) {
  // Open, protocol 0: both requests go out.
  EXPECT_TRUE(receiver.sendRequestConnect("10.0.0.9", 7000));
  EXPECT_TRUE(receiver.remove("10.0.0.9", 70000));
  ASSERT_EQ(network.sent().size(), 2u);
  EXPECT_EQ(network.sent()[1].peer.sin_port, htons(70000 & 0xFFFF));
  EXPECT_TRUE(console.contains("调用remove \n进入remove \nremove成功 \n"));

  // Addresses that are not dotted IPv4 texts.
  for (const char* ip : {"localhost", "10.0.0", "10.0.0.256", ""}) {
    console.clear();
    EXPECT_FALSE(receiver.sendRequestConnect(ip, 7000)) << ip;
    EXPECT_FALSE(receiver.remove(ip, 7000)) << ip;
    EXPECT_TRUE(console.contains(std::string("IP地址格式错误: ") + ip)) << ip;
  }
  EXPECT_FALSE(receiver.sendRequestConnect(nullptr, 7000));
  EXPECT_EQ(network.sent().size(), 2u);

  // Another protocol sends nothing.
  receiver.setProtocol(7);
  EXPECT_FALSE(receiver.sendRequestConnect("10.0.0.9", 7000));
  EXPECT_FALSE(receiver.remove("10.0.0.9", 7000));
  EXPECT_EQ(network.sent().size(), 2u);

  // Closed: remove reports success without sending, connect fails.
  receiver.setProtocol(kPacketProtocol1);
  receiver.close();
  console.clear();
  EXPECT_TRUE(receiver.remove("10.0.0.9", 7000));
  EXPECT_FALSE(receiver.sendRequestConnect("10.0.0.9", 7000));
  EXPECT_EQ(network.sent().size(), 2u);
  EXPECT_EQ(console.text(), "调用remove \n");
}

TEST_F(ReceiverSlots, ConnectRequestMarksTheSourcesUserTposeForReuse) {
  sockaddr_in source{};
  ASSERT_TRUE(makeSourceAddress("10.0.0.10", 7000, source));
  TposeSetting setting;
  setting.callerMark = true;
  setting.body[0][2] = 0.9;
  receiver.storeUserTpose(sourceKeyOf(source), setting);
  ASSERT_EQ(receiver.userTpose(sourceKeyOf(source))->newFlag, 0);
  EXPECT_TRUE(receiver.sendRequestConnect("10.0.0.10", 7000));
  const auto after = receiver.userTpose(sourceKeyOf(source));
  ASSERT_TRUE(after.has_value());
  EXPECT_EQ(after->newFlag, 1);
  EXPECT_EQ(after->body[0][2], 0.9);
  // Another source's request leaves the entry alone.
  receiver.storeUserTpose(sourceKeyOf(source), setting);
  EXPECT_TRUE(receiver.sendRequestConnect("10.0.0.10", 7001));
  EXPECT_EQ(receiver.userTpose(sourceKeyOf(source))->newFlag, 0);
}

TEST_F(ReceiverSlots, TposeReaderReturnsFalseWhenTheDecoderRefusesTheStoredFrame) {
  // A 17-byte connect frame passes the challenge but carries no T-pose.
  const wire::ChallengeKey key = wire::challengeKey();
  sim::Bytes payload = {10, 20, 30, 40};
  for (int i = 0; i < 4; ++i) payload.push_back(static_cast<uint8_t>(((payload[i] + key[i]) & 0xFF) ^ payload[i]));
  const sockaddr_in shortSource = peerAddress("10.0.2.1", 7000);
  const sockaddr_in fullSource = peerAddress("10.0.2.1", 7001);
  network.deliver(shortSource, sim::frameP0(1, 0xA0, payload));
  network.deliver(fullSource, sim::connectP0(sim::SimTpose{}));
  ASSERT_TRUE(waitUntil([&] { return receiver.hasConnectFrame(sourceKeyOf(fullSource)); }));
  ASSERT_TRUE(receiver.hasConnectFrame(sourceKeyOf(shortSource)));

  float body[23][3], right[20][3], left[20][3];
  body[0][0] = 42.0f;
  EXPECT_FALSE(receiver.getRecvInitialTposePosition("10.0.2.1", 7000, 0, body, right, left));
  EXPECT_EQ(body[0][0], 42.0f);
  EXPECT_TRUE(receiver.getRecvInitialTposePosition("10.0.2.1", 7001, 0, body, right, left));
  EXPECT_EQ(body[0][0], 0.0f);
  // Read under protocol 1, a protocol-0 connect frame is refused too; null arrays are refused.
  receiver.setProtocol(kPacketProtocol1);
  body[0][0] = 42.0f;
  EXPECT_FALSE(receiver.getRecvInitialTposePosition("10.0.2.1", 7001, 0, body, right, left));
  EXPECT_EQ(body[0][0], 42.0f);
  receiver.setProtocol(kPacketProtocol0);
  EXPECT_FALSE(receiver.getRecvInitialTposePosition("10.0.2.1", 7001, 0, body, nullptr, left));
  EXPECT_FALSE(receiver.getRecvInitialTposePosition("10.0.2.1", 7002, 0, body, right, left));
}

// A source's slot (and the receive buffer) still hold the bytes of its earlier, longer frame when
// a shorter one arrives; the short frame must decode as zeros past its own end.
TEST_F(ReceiverSlots, AShortFrameDecodesNoBytesOfTheSourcesEarlierFrame) {
  // Protocol 0 data: a full frame with every face weight at 50, then the same frame cut to the
  // shortest accepted length (L = 187), which ends long before the face block.
  const sockaddr_in dataSource = peerAddress("10.0.4.1", 7000);
  sim::SingleFrame full;
  full.frameIndex = 1;
  std::fill(std::begin(full.face), std::end(full.face), 50);
  network.deliver(dataSource, sim::dataP0(full));
  MocapData record{};
  auto recordOf = [&](int frameIndex) {
    return waitUntil([&] {
      return receiver.recvOriginalMocapData(sourceKeyOf(dataSource), record) && record.isUpdate == 1 &&
             record.frameIndex == frameIndex;
    });
  };
  ASSERT_TRUE(recordOf(1));
  EXPECT_EQ(record.faceWeights[0], 50.0f);

  full.frameIndex = 2;
  sim::Bytes plain = sim::dataP0(full);
  sim::keystreamP0(plain);
  const sim::Bytes cut(plain.begin() + 7, plain.begin() + 7 + 184);
  network.deliver(dataSource, sim::frameP0(1, 0xA2, cut));
  ASSERT_TRUE(recordOf(2));
  for (int i = 0; i < 52; ++i) EXPECT_EQ(record.faceWeights[i], 0.0f) << i;
  receiver.close();

  // Protocol 1 connect: a full T-pose, then a connect frame that stops before the T-pose.
  receiver.setProtocol(kPacketProtocol1);
  ASSERT_TRUE(receiver.open(6100));
  const sockaddr_in connectSource = peerAddress("10.0.4.2", 7000);
  sim::SimTpose tpose;
  for (int j = 0; j < 23; ++j) tpose.body[j][2] = 0.05 * (j + 1);
  float body[23][3], right[20][3], left[20][3];
  network.deliver(connectSource, sim::connectP1(tpose));
  ASSERT_TRUE(waitUntil([&] {
    return receiver.getRecvInitialTposePosition("10.0.4.2", 7000, 0, body, right, left) && body[22][2] > 1.0f;
  }));
  const uint8_t shortConnect[] = {0xB0, 0x00, 0x01};
  network.deliver(connectSource, sim::frameP1(shortConnect));
  ASSERT_TRUE(waitUntil([&] {
    return receiver.getRecvInitialTposePosition("10.0.4.2", 7000, 0, body, right, left) && body[22][2] == 0.0f;
  }));
  for (int j = 0; j < 23; ++j) EXPECT_EQ(body[j][2], 0.0f) << j;
}

TEST(ReceiverLifetime, DestroyingAnOpenReceiverJoinsItsThreads) {
  test::ConsoleCapture console;
  ScriptedNetwork network;
  auto receiver = std::make_unique<UdpDataRead>(network);
  ASSERT_TRUE(receiver->open(6200));
  for (uint16_t port = 1; port <= 5; ++port) network.deliver(peerAddress("10.0.1.1", port), dataFrame());
  ASSERT_TRUE(waitUntil([&] { return receiver->sourceThreadsStarted() == 5; }));
  receiver.reset();
  EXPECT_TRUE(console.contains("运行析构函数的close\n调用close\n"));
  EXPECT_TRUE(console.contains("udp is closed!\n"));
  EXPECT_EQ(network.closes(), 1);
}

}  // namespace
}  // namespace kinolyt
