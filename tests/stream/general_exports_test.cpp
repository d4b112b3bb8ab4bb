// SetProtocol and GetBroadcastModelId through the live-stream registry.
#include <gtest/gtest.h>

#include <memory>
#include <stop_token>
#include <thread>

#include "sdk/api/KinolytSDK_DataRead.h"
#include "sdk/api/registries.h"
#include "sdk/stream/packet_decoders.h"
#include "sdk/stream/udp_data_read.h"

namespace kinolyt {
namespace {

// Builds a header whose first modelCount entries of modelIds hold modelId and whose first
// blockCount entries of blockModelIds hold blockId. The remaining entries of the 20 are set to -9,
// so any id read past a count shows up as a value no test expects. For example, headerOf(2, 4, 3,
// 6) gives modelIds {4, 4, -9, …} and blockModelIds {6, 6, 6, -9, …}.
MultiModelHeader headerOf(int modelCount, int modelId, int blockCount, int blockId) {
  MultiModelHeader h;
  h.modelCount = modelCount;
  h.blockCount = blockCount;
  for (int i = 0; i < 20; ++i) {
    h.modelIds[i] = i < modelCount ? modelId : -9;
    h.blockModelIds[i] = i < blockCount ? blockId : -9;
  }
  return h;
}

// Registers a fresh receiver only when the index is still free. Tests that use the same index
// therefore share one receiver for the life of the process. The reference always points at the
// registry's entry.
UdpDataRead& receiverAt(int index) {
  if (findUdpDataRead(index) == nullptr) registerUdpDataRead(index, std::make_unique<UdpDataRead>());
  return *findUdpDataRead(index);
}

TEST(SetProtocol, SetsTheReceiversProtocolAndCreatesNothing) {
  // With no receiver at index 5, the call must leave the registry without one.
  SetProtocol(5, 1);
  EXPECT_EQ(findUdpDataRead(5), nullptr);
  UdpDataRead& receiver = receiverAt(-3);
  // A newly made receiver starts at protocol 0.
  EXPECT_EQ(receiver.protocol(), 0);
  SetProtocol(-3, 1);
  EXPECT_EQ(receiver.protocol(), 1);
  SetProtocol(-3, 7);  // stored unchanged; such a receiver accepts and sends nothing
  EXPECT_EQ(receiver.protocol(), 7);
}

TEST(GetBroadcastModelId, CopiesTheListsOfTheLastMultiModelPacket) {
  int modelCount = 77, blockCount = 77;
  int modelIds[20], blockIds[20];
  std::fill(std::begin(modelIds), std::end(modelIds), 77);
  std::fill(std::begin(blockIds), std::end(blockIds), 77);

  // No receiver: false, nothing touched.
  EXPECT_FALSE(GetBroadcastModelId(404, "1.2.3.4", 1, &modelCount, modelIds, &blockCount, blockIds));
  EXPECT_EQ(modelCount, 77);
  EXPECT_EQ(modelIds[0], 77);

  // Before any multi-model packet both counts are 0.
  UdpDataRead& receiver = receiverAt(12);
  // The address and port arguments play no part in the lookup: nullptr, "ignored" and -1 all
  // succeed. With zero counts no id is written, so the arrays keep 77.
  EXPECT_TRUE(GetBroadcastModelId(12, nullptr, 0, &modelCount, modelIds, &blockCount, blockIds));
  EXPECT_EQ(modelCount, 0);
  EXPECT_EQ(blockCount, 0);
  EXPECT_EQ(modelIds[0], 77);

  receiver.storeBroadcastModelIds(headerOf(2, 4, 3, 6));
  EXPECT_TRUE(GetBroadcastModelId(12, "ignored", -1, &modelCount, modelIds, &blockCount, blockIds));
  EXPECT_EQ(modelCount, 2);
  EXPECT_EQ(blockCount, 3);
  EXPECT_EQ(modelIds[1], 4);
  EXPECT_EQ(modelIds[2], 77);  // only `count` ids are written
  EXPECT_EQ(blockIds[2], 6);
  EXPECT_EQ(blockIds[3], 77);

  // A null count pointer or a null id array makes the call fail.
  EXPECT_FALSE(GetBroadcastModelId(12, nullptr, 0, nullptr, modelIds, &blockCount, blockIds));
  EXPECT_FALSE(GetBroadcastModelId(12, nullptr, 0, &modelCount, modelIds, &blockCount, nullptr));
}

TEST(GetBroadcastModelId, NeverCopiesAHalfWrittenList) {
  UdpDataRead& receiver = receiverAt(13);
  // Stopped and joined when the test ends, also when an assertion ends it early.
  std::jthread writer([&receiver](std::stop_token stop) {
    for (int round = 0; !stop.stop_requested(); ++round) {
      receiver.storeBroadcastModelIds(round % 2 ? headerOf(2, 1, 2, 1) : headerOf(20, 20, 20, 20));
    }
  });
  for (int i = 0; i < 20000; ++i) {
    int modelCount = 0, blockCount = 0, modelIds[20], blockIds[20];
    ASSERT_TRUE(GetBroadcastModelId(13, nullptr, 0, &modelCount, modelIds, &blockCount, blockIds));
    // A count of 2 can only come from the 2/1 header; any other count must come from the 20/20
    // one.
    const int expectedId = modelCount == 2 ? 1 : 20;
    ASSERT_EQ(blockCount, modelCount);
    for (int k = 0; k < modelCount; ++k) {
      ASSERT_EQ(modelIds[k], expectedId);
      ASSERT_EQ(blockIds[k], expectedId);
    }
  }
}

}  // namespace
}  // namespace kinolyt
