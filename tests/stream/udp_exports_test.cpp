// The twelve live-stream exports: what an index without a receiver does, the T-pose setters'
// refusals, model ids outside 0..19, and a whole session through the C interface with a capture
// simulator that waits for the connect request.
#include <arpa/inet.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "platform/os/thread_start.h"
#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "sdk/stream/udp_data_read.h"
#include "tests/stream/wait_until.h"
#include "tests/support/console_capture.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

constexpr auto kWait = 10s;
// The exact text the T-pose setters show, whole, in a single "Warning" box when they refuse a
// skeleton; the test compares it character for character, so a change to the message must be made
// here too.
constexpr const char* kBadSkeleton = "请输入正确的骨架信息!";

// Caller-side T-pose buffers in the shapes the exports take: 23 body joints and 20 joints per
// hand, each an (x, y, z) triple.
struct Tpose {
  float body[23][3];
  float right[20][3];
  float left[20][3];
};

class UdpExports : public testing::Test {
 protected:
  // Dropping every receiver after each test means an index starts without a receiver, which the
  // first test relies on for index 41.
  void TearDown() override { destroyRegistries(); }
};

TEST_F(UdpExports, AnIndexWithoutAReceiverDoesNothing) {
  MocapData data;
  MocapDataPlus plus;
  Tpose tpose{};
  // The 0x5A fill is a sentinel: any write by a refusing export would change bytes 0 or 100, which
  // the loop below samples in all three buffers.
  std::memset(&data, 0x5A, sizeof data);
  std::memset(&plus, 0x5A, sizeof plus);
  std::memset(&tpose, 0x5A, sizeof tpose);
  const int index = 41;
  // Closing an index that was never opened must neither fail nor create a receiver, as the nullptr
  // check further down shows.
  UdpClose(index);
  EXPECT_FALSE(UdpIsOpen(index));
  EXPECT_FALSE(UdpRemove(index, "127.0.0.1", 7000));
  EXPECT_FALSE(UdpSendRequestConnect(index, "127.0.0.1", 7000));
  EXPECT_FALSE(UdpGetRecvInitialTposePosition(index, "127.0.0.1", 7000, 1, tpose.body, tpose.right, tpose.left));
  EXPECT_FALSE(UdpRecvMocapData(index, "127.0.0.1", 7000, &data));
  EXPECT_FALSE(UdpRecvOriginalMocapData(index, "127.0.0.1", 7000, &data));
  EXPECT_FALSE(UdpRecvMocapDataPlus(index, "127.0.0.1", 7000, 0, &plus));
  EXPECT_FALSE(UdpRecvOriginalMocapDataPlus(index, "127.0.0.1", 7000, 0, &plus));
  EXPECT_EQ(findUdpDataRead(index), nullptr);
  for (const uint8_t* bytes : {reinterpret_cast<const uint8_t*>(&data), reinterpret_cast<const uint8_t*>(&plus),
                               reinterpret_cast<const uint8_t*>(&tpose)}) {
    EXPECT_EQ(bytes[0], 0x5A);
    EXPECT_EQ(bytes[100], 0x5A);
  }
}

TEST_F(UdpExports, TposeSettersRefuseBadSkeletonsWithTheWarning) {
  const Tpose t{};
  struct Case {
    const char* what;
    const char* ip;
    int modelId;  // -100: the single-model setter
    int coordinateType;
    const float (*body)[3];
    const float (*right)[3];
    const float (*left)[3];
  };
  // The first six go to the single-model setter and the plus cases to the Plus setter with an
  // empty address; coordinate types 3 and -1 and model ids -1 and 20 sit just outside what the
  // setters accept.
  const Case cases[] = {
      {"null body", "127.0.0.1", -100, 0, nullptr, t.right, t.left},
      {"null right hand", "127.0.0.1", -100, 0, t.body, nullptr, t.left},
      {"null left hand", "127.0.0.1", -100, 0, t.body, t.right, nullptr},
      {"coordinate type 3", "127.0.0.1", -100, 3, t.body, t.right, t.left},
      {"coordinate type -1", "127.0.0.1", -100, -1, t.body, t.right, t.left},
      {"address that is not IPv4", "localhost", -100, 0, t.body, t.right, t.left},
      {"plus: null left hand", "", 0, 0, t.body, t.right, nullptr},
      {"plus: coordinate type 3", "", 0, 3, t.body, t.right, t.left},
      {"plus: model id -1", "", -1, 0, t.body, t.right, t.left},
      {"plus: model id 20", "", 20, 0, t.body, t.right, t.left},
  };
  int index = 50;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new capture per case, so boxes() holds only this call's output and the size check proves
    // exactly one warning box.
    test::ConsoleCapture console;
    // Each case gets its own index, 51 for the first through 60 for the last, so a receiver made
    // by one refusal cannot hide another.
    ++index;
    const bool stored =
        c.modelId == -100
            ? UdpSetPositionInInitialTpose(index, c.ip, 7000, c.coordinateType, c.body, c.right, c.left)
            : UdpSetPositionInInitialTposePlus(index, c.ip, 7000, c.modelId, c.coordinateType, c.body, c.right,
                                               c.left);
    EXPECT_FALSE(stored);
    EXPECT_TRUE(console.contains(kBadSkeleton));
    ASSERT_EQ(console.boxes().size(), 1u);
    EXPECT_EQ(console.boxes()[0].first, "Warning");
    EXPECT_EQ(console.boxes()[0].second, kBadSkeleton);
    // The receiver of the new index exists all the same, closed, and holds no T-pose.
    UdpDataRead* receiver = findUdpDataRead(index);
    ASSERT_NE(receiver, nullptr);
    EXPECT_FALSE(receiver->isOpen());
    sockaddr_in source{};
    source.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    source.sin_port = htons(7000);
    EXPECT_FALSE(receiver->userTpose(sourceKeyOf(source)).has_value());
    // None of the 20 model slots may hold a T-pose either.
    for (int model = 0; model < 20; ++model) EXPECT_FALSE(receiver->userTposeByModel(model).has_value());
  }
}

TEST_F(UdpExports, TposeSettersStoreTheCallersSkeletonInTheInternalConvention) {
  Tpose t{};
  t.body[0][0] = 0.1f;  // Hips at x 0.1, y 1.0 (Y up), z 0.2
  t.body[0][1] = 1.0f;
  t.body[0][2] = 0.2f;
  ASSERT_TRUE(UdpOpen(3, 0));
  UdpDataRead* receiver = findUdpDataRead(3);
  // Coordinate type 1 is stored with axis code 4, so the hips (0.1, 1.0, 0.2) come back as (0.1,
  // 0.2, 1.0) in the checks below.
  ASSERT_TRUE(UdpSetPositionInInitialTpose(3, "10.1.2.3", 7001, 1, t.body, t.right, t.left));
  EXPECT_EQ(findUdpDataRead(3), receiver);  // the index keeps its receiver
  sockaddr_in source{};
  ASSERT_EQ(inet_pton(AF_INET, "10.1.2.3", &source.sin_addr), 1);
  source.sin_port = htons(7001);
  const auto stored = receiver->userTpose(sourceKeyOf(source));
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(stored->newFlag, 1);
  EXPECT_TRUE(stored->callerMark);
  EXPECT_EQ(stored->coordinateType, 1);
  EXPECT_EQ(stored->axisCode, 4);
  EXPECT_EQ(stored->port, 7001);
  // Y up (axis code 4) is (x, z, y) of the internal convention.
  EXPECT_FLOAT_EQ(stored->body[0][0], 0.1f);
  EXPECT_FLOAT_EQ(stored->body[0][1], 0.2f);
  EXPECT_FLOAT_EQ(stored->body[0][2], 1.0f);

  for (int model : {0, 19}) {
    // The Plus setter keys by model alone and accepts a null address with port 0; models 0 and 19
    // are the two ends of the accepted range, and coordinate type 2 turns x 0.1 into -0.1.
    ASSERT_TRUE(UdpSetPositionInInitialTposePlus(3, nullptr, 0, model, 2, t.body, t.right, t.left));
    const auto byModel = receiver->userTposeByModel(model);
    ASSERT_TRUE(byModel.has_value());
    EXPECT_EQ(byModel->coordinateType, 2);
    EXPECT_EQ(byModel->axisCode, 2);
    EXPECT_FLOAT_EQ(byModel->body[0][0], -0.1f);  // Z up (axis code 2) is (-x, y, z)
  }
}

// A receive thread that cannot be started (the process at its thread limit) makes UdpOpen
// report false with a message and close its socket again; the next UdpOpen runs.
TEST_F(UdpExports, AReceiveThreadThatCannotStartIsAFailedOpenWithAMessage) {
  test::ConsoleCapture console;
  // Only the next single thread start fails, so the second UdpOpen below can start its thread.
  os::failThreadStarts(1);
  EXPECT_FALSE(UdpOpen(6, 0));
  EXPECT_TRUE(console.contains("无法启动UDP接收线程：Resource temporarily unavailable！")) << console.text();
  EXPECT_FALSE(UdpIsOpen(6));
  ASSERT_NE(findUdpDataRead(6), nullptr);
  // A bound port of 0 shows the socket was closed again; the streamed text is what a failure
  // prints.
  EXPECT_EQ(findUdpDataRead(6)->boundPort(), 0) << "the socket stays open";
  ASSERT_TRUE(UdpOpen(6, 0));
  EXPECT_TRUE(UdpIsOpen(6));
}

TEST_F(UdpExports, FrameExportsRightAfterOpeningAndForModelIdsOutOfRange) {
  ASSERT_TRUE(UdpOpen(4, 0));
  EXPECT_TRUE(UdpIsOpen(4));
  MocapData data;
  std::memset(&data, 0x5A, sizeof data);
  // Right after opening no frame exists: the call returns false but still writes isUpdate 0,
  // unlike the refusals that leave the output untouched.
  EXPECT_FALSE(UdpRecvMocapData(4, "127.0.0.1", 7000, &data));
  EXPECT_EQ(data.isUpdate, 0);
  EXPECT_FALSE(UdpRecvMocapData(4, "127.0.0.1", 7000, nullptr));

  for (int model : {-1, 20, 1000}) {
    SCOPED_TRACE(model);
    MocapDataPlus plus;
    std::memset(&plus, 0x5A, sizeof plus);
    EXPECT_FALSE(UdpRecvMocapDataPlus(4, "127.0.0.1", 7000, model, &plus));
    EXPECT_FALSE(UdpRecvOriginalMocapDataPlus(4, "127.0.0.1", 7000, model, &plus));
    // An out-of-range model id is refused before anything is written, so the sentinel survives;
    // model 19 below is in range and clears isUpdate to 0.
    EXPECT_EQ(plus.isUpdate, 0x5A);
  }
  MocapDataPlus plus;
  std::memset(&plus, 0x5A, sizeof plus);
  EXPECT_FALSE(UdpRecvMocapDataPlus(4, "127.0.0.1", 7000, 19, &plus));
  EXPECT_EQ(plus.isUpdate, 0);

  test::ConsoleCapture console;
  UdpClose(4);
  // The close is logged; the test looks for that text in the captured output.
  EXPECT_TRUE(console.contains("调用close"));
  EXPECT_FALSE(UdpIsOpen(4));
  UdpDataRead* receiver = findUdpDataRead(4);
  ASSERT_TRUE(UdpOpen(4, 0));  // reopened on the same receiver
  EXPECT_EQ(findUdpDataRead(4), receiver);
  EXPECT_FALSE(UdpOpen(4, 0));  // already open
}

TEST_F(UdpExports, ASessionThroughTheCInterface) {
  // The same session runs under both protocols; the registries are destroyed at the end of each
  // pass so the second pass gets a fresh receiver at index 9.
  for (int protocol : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "protocol " << protocol);
    sim::SimulatorOptions options;
    options.protocol = protocol;
    options.rate = 100;
    sim::CaptureSimulator capture(options);  // waits for a connect request
    ASSERT_TRUE(capture.start()) << capture.error();
    const int index = 9;
    ASSERT_TRUE(UdpOpen(index, 0));  // the simulator answers whoever asks it to connect
    SetProtocol(index, protocol);
    const std::string ip = "127.0.0.1";
    // The simulator's own bound port; together with the loopback address it is the source key
    // every later call uses.
    const int port = capture.port();

    ASSERT_TRUE(UdpSendRequestConnect(index, ip.c_str(), port));
    MocapData frame{};
    // Polls every millisecond for up to ten seconds until a frame has arrived and is flagged as
    // new.
    ASSERT_TRUE(waitUntil([&] { return UdpRecvMocapData(index, ip.c_str(), port, &frame) && frame.isUpdate == 1; }));
    EXPECT_EQ(frame.frameRate, capture.options().content.frameRate);
    Tpose t{};
    ASSERT_TRUE(UdpGetRecvInitialTposePosition(index, ip.c_str(), port, 0, t.body, t.right, t.left));
    // The hips' third coordinate received from the simulator must match its performer's T-pose
    // within 0.0006.
    EXPECT_NEAR(t.body[0][2], capture.performer().tpose(0).body[0][2], 0.0006);

    // The remove request stops the source; its remove frame ends the source's thread.
    ASSERT_TRUE(UdpRemove(index, ip.c_str(), port));
    // Once the remove frame is handled, the source yields no frames, so the frame export turns
    // false.
    ASSERT_TRUE(waitUntil([&] { return !UdpRecvMocapData(index, ip.c_str(), port, &frame); }));
    EXPECT_EQ(capture.removeRequests(), 1);
    UdpClose(index);
    EXPECT_FALSE(UdpIsOpen(index));
    // After the close, no thread for any source may still be running.
    EXPECT_EQ(findUdpDataRead(index)->sourceThreadsRunning(), 0);
    capture.stop();
    destroyRegistries();
  }
}

}  // namespace
}  // namespace kinolyt
