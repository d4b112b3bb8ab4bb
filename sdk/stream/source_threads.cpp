// The source threads of a receiver: one per bound slot, started by the receive thread for each
// new source. A thread polls its slot, takes the newest frame, and
//   - decodes a data frame, solves it twice (processed: on the caller's T-pose and scale;
//     original: on the source's own skeleton), and leaves both results in the receiver's stores in
//     the caller's coordinate convention;
//   - answers a connect frame, and ends on its source's remove frame.
// It also ends when the receiver closes, and, clearing up as on a remove frame, when the receive
// thread gives its slot to a new source because its own source fell silent. The single-model thread (CalculateOn) classifies both
// hands' gestures itself; the multi-model thread (calculateThreadPlus) keeps one pair of solvers
// per model id and takes the gesture ids from the model blocks.
//
// Solving, classification and conversion run outside every lock; a lock is held only while the
// finished records are copied into a store or a user T-pose is read.
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

#include "sdk/motion/derivative_history.h"
#include "sdk/motion/hand_gesture_classifier.h"
#include "sdk/motion/motion_calculator.h"
#include "sdk/stream/mocap_records.h"
#include "sdk/stream/packet_decoders.h"
#include "sdk/stream/udp_data_read.h"

namespace kinolyt {
namespace {

using namespace std::chrono_literals;

constexpr auto kSinglePollInterval = 3ms;
constexpr auto kMultiPollInterval = 1ms;
// Below this Hips-to-RightToe height a T-pose counts as missing (no connect frame yet).
constexpr double kMinSourceHeight = 0.00001;

// The height of a T-pose's Hips above its RightToe, which sets the processed solver's scale.
double legHeight(const double body[kBodyJointCount][3]) {
  return std::fabs(body[BodyJoint::Hips][2] - body[BodyJoint::RightToe][2]);
}

// Counts a source thread down when its body is left, however it is left.
class RunningThread {
 public:
  explicit RunningThread(std::atomic<int>& running) : running_(running) {}
  ~RunningThread() { running_.fetch_sub(1); }
  RunningThread(const RunningThread&) = delete;
  RunningThread& operator=(const RunningThread&) = delete;

 private:
  std::atomic<int>& running_;
};

// The work records of a single-model thread (kept off the thread's stack: about 80 KB).
struct SingleSourceWork {
  MotionFrame frame;
  CalculatedFrame processed;
  CalculatedFrame original;
  MocapData processedRecord;
  MocapData originalRecord;
  TposeSetting setting;  // the convention and T-pose the processed frames are handed out in
  double sourceBody[kBodyJointCount][3] = {};
  double sourceRight[kHandJointCount][3] = {};
  double sourceLeft[kHandJointCount][3] = {};
  double leftHand[kHandJointCount][4] = {};
  HandGestureClassifier leftClassifier;   // classifies the mirrored left hand
  HandGestureClassifier rightClassifier;
  std::unique_ptr<MotionCalculator> processedSolver;
  std::unique_ptr<MotionCalculator> originalSolver;

  SingleSourceWork() {
    clearMotionFrame(frame);
    clearCalculatedFrame(processed);
    clearCalculatedFrame(original);
    std::memset(&processedRecord, 0, sizeof processedRecord);
    std::memset(&originalRecord, 0, sizeof originalRecord);
  }
};

// The work records of a multi-model thread and its solvers, one pair per model id.
struct MultiModelWork {
  ModelFrame frame;
  CalculatedFramePlus processed;
  CalculatedFramePlus original;
  MocapDataPlus processedRecord;
  MocapDataPlus originalRecord;
  TposeSetting userTpose;  // a caller's T-pose being applied to one model
  PacketFieldReader reader;
  MultiModelHeader header;
  std::unique_ptr<MotionCalculator> processedSolvers[UdpDataRead::kModelIdCount];
  std::unique_ptr<MotionCalculator> originalSolvers[UdpDataRead::kModelIdCount];

  MultiModelWork() {
    clearModelFrame(frame);
    clearCalculatedFramePlus(processed);
    clearCalculatedFramePlus(original);
    clearMocapDataPlus(processedRecord);
    clearMocapDataPlus(originalRecord);
  }
};

// The entry the multi-model thread creates for a model id that has no user T-pose: every field 0.
TposeSetting zeroTposeSetting() {
  TposeSetting setting;
  setting.coordinateType = 0;
  setting.axisCode = 0;
  return setting;
}

bool sameTpose(const TposeSetting& entry, const ModelFrame& block) {
  return std::memcmp(entry.body, block.bodyTpose, sizeof entry.body) == 0 &&
         std::memcmp(entry.right, block.rightTpose, sizeof entry.right) == 0 &&
         std::memcmp(entry.left, block.leftTpose, sizeof entry.left) == 0;
}

}  // namespace

sockaddr_in UdpDataRead::slotSource(int slot) const {
  std::lock_guard lock(slotMutex_);
  return slots_[slot].from;
}

void UdpDataRead::CalculateOn(int slot) {
  RunningThread running(sourceThreadsRunning_);
  auto work = std::make_unique<SingleSourceWork>();
  SingleSourceWork& w = *work;
  SlotFrame frame;

  const sockaddr_in source = slotSource(slot);
  const SourceKey key = sourceKeyOf(source);
  // A source whose connect frame is not stored yet starts on a zero T-pose.
  readSourceTpose(source, w.sourceBody, w.sourceRight, w.sourceLeft);
  double sourceHeight = legHeight(w.sourceBody);
  w.processedSolver = std::make_unique<MotionCalculator>(w.sourceBody, w.sourceRight, w.sourceLeft);
  w.originalSolver = std::make_unique<MotionCalculator>(w.sourceBody, w.sourceRight, w.sourceLeft);

  const int protocol = protocol_.load();
  while (open_.load()) {
    std::this_thread::sleep_for(kSinglePollInterval);
    if (slots_[slot].evicted.load() != 0) {
      releaseSource(slot, source, false);
      return;
    }
    if (!takeSlotFrame(slot, frame)) continue;

    // The caller's T-pose, when one was stored (or asked to be applied again) since the last pass.
    bool hasEntry = false;
    bool applyEntry = false;
    {
      std::lock_guard lock(tposeMutex_);
      auto it = userTposes_.find(key);
      if (it != userTposes_.end()) {
        hasEntry = true;
        if (it->second.newFlag != 0) {
          w.setting = it->second;
          it->second.newFlag = 0;
          applyEntry = true;
        }
      }
    }
    if (applyEntry) {
      w.processedSolver->setTpose(w.setting.body, w.setting.right, w.setting.left);
      if (sourceHeight > kMinSourceHeight) w.processedSolver->setScale(legHeight(w.setting.body) / sourceHeight);
    } else if (!hasEntry && sourceHeight < kMinSourceHeight &&
               readSourceTpose(source, w.sourceBody, w.sourceRight, w.sourceLeft)) {
      // The thread started before the source's connect frame was stored.
      sourceHeight = legHeight(w.sourceBody);
      w.processedSolver->setTpose(w.sourceBody, w.sourceRight, w.sourceLeft);
      w.processedSolver->setScale(1.0);
    }

    const uint8_t* bytes = frame.bytes.data();
    const size_t length = frame.bytes.size();
    bool decoded = false;
    if (length >= 8) {
      if (protocol == kPacketProtocol1) {
        decoded = bytes[5] == PacketCommand::kDataP1 && bytes[7] != 0 && parseMocapPacketP1(bytes, length, w.frame);
      } else {
        decoded = bytes[6] == PacketCommand::kDataP0 && bytes[5] == wire::kDataSubCommandP0 &&
                  parseMocapPacketP0(bytes, length, w.frame);
      }
    }
    if (!decoded) {
      if (handleSourceCommand(slot, frame, protocol, false)) return;
      continue;
    }
    if (!(w.frame.frameRate > 0)) w.frame.frameRate = kDefaultFrameRate;

    w.processedSolver->calculate(w.frame, w.processed);
    w.originalSolver->calculateOriginal(w.frame, w.original);

    const int rightGesture = w.rightClassifier.classify(w.processed.rightRotation);
    std::memcpy(w.leftHand, w.processed.leftRotation, sizeof w.leftHand);
    mirrorHandQuats(w.leftHand);
    const int leftGesture = w.leftClassifier.classify(w.leftHand);
    for (CalculatedFrame* solved : {&w.processed, &w.original}) {
      solved->leftGesture = leftGesture;
      solved->rightGesture = rightGesture;
    }

    toMocapData(w.processed, w.processedRecord, w.setting.coordinateType, w.setting.axisCode);
    toMocapData(w.original, w.originalRecord, w.setting.coordinateType, w.setting.axisCode);
    std::lock_guard lock(outputMutex_);
    processedFrames_[key] = w.processedRecord;
    originalFrames_[key] = w.originalRecord;
  }
}

void UdpDataRead::calculateThreadPlus(int slot) {
  RunningThread running(sourceThreadsRunning_);
  auto work = std::make_unique<MultiModelWork>();
  MultiModelWork& w = *work;
  SlotFrame frame;
  uint32_t served = 0;  // bit n: this thread stored records of model id n

  // However the thread ends, it leaves no records or per-model T-poses of the models it served;
  // those of models served by other sources stay.
  struct ClearServed {
    UdpDataRead& receiver;
    const uint32_t& served;
    ~ClearServed() { receiver.clearServedModels(served); }
  } clearOnExit{*this, served};

  while (open_.load()) {
    std::this_thread::sleep_for(kMultiPollInterval);
    if (slots_[slot].evicted.load() != 0) {
      releaseSource(slot, slotSource(slot), true);
      return;
    }
    if (!takeSlotFrame(slot, frame)) continue;
    const uint8_t* bytes = frame.bytes.data();
    const size_t length = frame.bytes.size();
    if (length < 8) continue;

    if (bytes[6] != PacketCommand::kDataP0) {
      if (handleSourceCommand(slot, frame, kPacketProtocol0, true)) return;
      continue;
    }
    if (!parseMultiModelHeader(bytes, length, w.reader, w.header)) continue;  // sub-command not 1
    storeBroadcastModelIds(w.header);

    for (int block = 0; block < w.header.blockCount; ++block) {
      clearModelFrame(w.frame);
      if (!parseModelBlockAt(bytes, length, w.header, block, w.reader, w.frame)) continue;
      const int model = w.frame.modelId;  // 0..19: other ids are dropped by the decoder

      if (!w.processedSolvers[model]) {
        w.processedSolvers[model] = std::make_unique<MotionCalculator>(w.frame.bodyTpose, w.frame.rightTpose,
                                                                       w.frame.leftTpose);
        w.originalSolvers[model] = std::make_unique<MotionCalculator>(w.frame.bodyTpose, w.frame.rightTpose,
                                                                      w.frame.leftTpose);
      }
      MotionCalculator& processedSolver = *w.processedSolvers[model];
      const double sourceHeight = legHeight(w.frame.bodyTpose);

      // The model's user T-pose: a caller's new one is applied; without a caller's entry the
      // model follows the T-pose its blocks carry.
      bool applyEntry = false;
      bool followBlock = false;
      int coordinateType = 0;
      int axisCode = 0;
      {
        std::lock_guard lock(tposeMutex_);
        auto [it, created] = userTposesByModel_.try_emplace(model, zeroTposeSetting());
        TposeSetting& entry = it->second;
        if (entry.newFlag != 0) {
          entry.newFlag = 0;
          applyEntry = true;
          w.userTpose = entry;
        } else if (!entry.callerMark && !sameTpose(entry, w.frame)) {
          // Only a changed T-pose is given to the solver: a solver that takes a T-pose keeps
          // its Hips where they stood, so taking one with every frame would hold the model still.
          std::memcpy(entry.body, w.frame.bodyTpose, sizeof entry.body);
          std::memcpy(entry.right, w.frame.rightTpose, sizeof entry.right);
          std::memcpy(entry.left, w.frame.leftTpose, sizeof entry.left);
          followBlock = true;
        }
        coordinateType = entry.coordinateType;
        axisCode = entry.axisCode;
      }
      if (applyEntry) {
        processedSolver.setTpose(w.userTpose.body, w.userTpose.right, w.userTpose.left);
        if (sourceHeight > kMinSourceHeight) processedSolver.setScale(legHeight(w.userTpose.body) / sourceHeight);
      } else if (followBlock) {
        processedSolver.setTpose(w.frame.bodyTpose, w.frame.rightTpose, w.frame.leftTpose);
        processedSolver.setScale(1.0);
      }

      if (w.frame.frameRate <= 0) w.frame.frameRate = static_cast<int32_t>(kDefaultFrameRate);
      processedSolver.calculatePlus(w.frame, w.processed);
      w.originalSolvers[model]->calculatePlusOriginal(w.frame, w.original);
      toMocapDataPlus(w.processed, w.processedRecord, coordinateType, axisCode);
      toMocapDataPlus(w.original, w.originalRecord, coordinateType, axisCode);
      {
        std::lock_guard lock(modelMutexes_[model]);
        modelFrames_->processed[model] = w.processedRecord;
        modelFrames_->original[model] = w.originalRecord;
      }
      served |= 1u << model;
    }
    clearModelFrame(w.frame);
  }
}

void UdpDataRead::clearServedModels(uint32_t served) {
  for (int model = 0; model < kModelIdCount; ++model) {
    if ((served & (1u << model)) == 0) continue;
    {
      std::lock_guard lock(modelMutexes_[model]);
      modelFrames_->processed[model].reset();
      modelFrames_->original[model].reset();
    }
    std::lock_guard lock(tposeMutex_);
    userTposesByModel_.erase(model);
  }
}

void UdpDataRead::releaseSource(int slot, const sockaddr_in& from, bool multiModel) {
  slots_[slot].closed.store(1);
  const SourceKey source = sourceKeyOf(from);
  {
    std::lock_guard lock(slotMutex_);
    connectFrames_.erase(source);
  }
  {
    std::lock_guard lock(outputMutex_);
    processedFrames_.erase(source);
    if (!multiModel) originalFrames_.erase(source);
  }
}

bool UdpDataRead::handleSourceCommand(int slot, const SlotFrame& frame, int protocol, bool multiModel) {
  const auto& bytes = frame.bytes;
  if (bytes.size() < 8) return false;
  const bool p1 = protocol == kPacketProtocol1;
  const uint8_t command = p1 ? bytes[5] : bytes[6];
  const uint8_t connect = p1 ? PacketCommand::kConnectP1 : PacketCommand::kConnectP0;
  const uint8_t remove = p1 ? PacketCommand::kRemoveP1 : PacketCommand::kRemoveP0;
  if (command == connect) {
    answerConnect(frame.from, p1 ? bytes[7] : bytes[5]);
    return false;
  }
  if (command != remove) return false;

  releaseSource(slot, frame.from, multiModel);
  if (!p1 && bytes[5] == wire::kRemoveAskAckP0) {
    SlotFrame ack = frame;
    ack.bytes[5] = wire::kRemoveAckP0;
    sendPacket(frame.from, ack.bytes.data(), ack.length());
  }
  return true;
}

}  // namespace kinolyt
