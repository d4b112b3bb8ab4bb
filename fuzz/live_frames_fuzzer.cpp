// Datagrams from any address, followed past the decoders as a source thread takes them: every
// checked frame of one session goes through the solvers (the processed and the as-sent path),
// the gesture classifier (both hands) and the output records in the caller's convention, for a
// single-model source or the models of a multi-model stream. A connect frame gives the session
// its T-pose, as it gives a source its skeleton; solvers keep their state from frame to frame.
//
// Input: one settings byte, then datagrams, each preceded by its length (two bytes, big-endian).
// Settings: bit 0 the protocol (0 or 1), bit 1 multi-model (protocol 0 only), bits 2-3 the
// caller's coordinate type (0..2; 3 counts as 0), bits 4-6 the axis code.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "sdk/motion/derivative_history.h"
#include "sdk/motion/hand_gesture_classifier.h"
#include "sdk/motion/motion_calculator.h"
#include "sdk/stream/mocap_records.h"
#include "sdk/stream/packet_decoders.h"
#include "sdk/stream/wire_protocol.h"

namespace {

using namespace kinolyt;

constexpr int kMostDatagrams = 4;

struct Settings {
  int protocol;
  bool multiModel;
  int coordinateType;
  int axisCode;
};

// The two hands' classifiers, built once: loading the network takes far longer than a frame. Their
// vote history carries over from input to input, which changes nothing but the gesture ids.
struct Classifiers {
  HandGestureClassifier right;
  HandGestureClassifier left;
};
Classifiers& classifiers() {
  static Classifiers* shared = new Classifiers();
  return *shared;
}

class SingleSource {
 public:
  SingleSource() : processed_(body_, right_, left_), original_(body_, right_, left_) {
    clearMotionFrame(frame_);
    clearCalculatedFrame(processedOut_);
    clearCalculatedFrame(originalOut_);
  }

  void take(const Settings& s, const uint8_t* bytes, size_t length) {
    const bool p1 = s.protocol == kPacketProtocol1;
    if (length < 8) return;
    const bool connect = p1 ? bytes[5] == PacketCommand::kConnectP1 : bytes[6] == PacketCommand::kConnectP0;
    if (connect) {
      // The source's own skeleton; the processed path follows it at scale 1.
      const bool read = p1 ? parseTposePacketP1(bytes, length, body_, right_, left_)
                           : parseTposePacketP0(bytes, length, body_, right_, left_);
      if (read) {
        processed_.setTpose(body_, right_, left_);
        processed_.setScale(1.0);
      }
      return;
    }
    const bool decoded = p1 ? bytes[5] == PacketCommand::kDataP1 && bytes[7] != 0 && parseMocapPacketP1(bytes, length, frame_)
                            : bytes[6] == PacketCommand::kDataP0 && bytes[5] == wire::kDataSubCommandP0 &&
                                  parseMocapPacketP0(bytes, length, frame_);
    if (!decoded) return;
    if (!(frame_.frameRate > 0)) frame_.frameRate = kDefaultFrameRate;
    processed_.calculate(frame_, processedOut_);
    original_.calculateOriginal(frame_, originalOut_);
    const int rightGesture = classifiers().right.classify(processedOut_.rightRotation);
    std::memcpy(leftHand_, processedOut_.leftRotation, sizeof leftHand_);
    mirrorHandQuats(leftHand_);
    const int leftGesture = classifiers().left.classify(leftHand_);
    for (CalculatedFrame* out : {&processedOut_, &originalOut_}) {
      out->rightGesture = rightGesture;
      out->leftGesture = leftGesture;
    }
    toMocapData(processedOut_, record_, s.coordinateType, s.axisCode);
    toMocapData(originalOut_, record_, s.coordinateType, s.axisCode);
  }

 private:
  double body_[kBodyJointCount][3] = {};
  double right_[kHandJointCount][3] = {};
  double left_[kHandJointCount][3] = {};
  MotionCalculator processed_;
  MotionCalculator original_;
  MotionFrame frame_;
  CalculatedFrame processedOut_;
  CalculatedFrame originalOut_;
  double leftHand_[kHandJointCount][4];
  MocapData record_;
};

class MultiModelSource {
 public:
  MultiModelSource() {
    clearModelFrame(frame_);
    clearCalculatedFramePlus(processedOut_);
    clearCalculatedFramePlus(originalOut_);
  }

  void take(const Settings& s, const uint8_t* bytes, size_t length) {
    if (length < 8 || bytes[6] != PacketCommand::kDataP0) return;
    if (!parseMultiModelHeader(bytes, length, reader_, header_)) return;
    for (int block = 0; block < header_.blockCount; ++block) {
      clearModelFrame(frame_);
      if (!parseModelBlockAt(bytes, length, header_, block, reader_, frame_)) continue;
      const int model = frame_.modelId;
      if (!processed_[model]) {
        processed_[model] = std::make_unique<MotionCalculator>(frame_.bodyTpose, frame_.rightTpose, frame_.leftTpose);
        original_[model] = std::make_unique<MotionCalculator>(frame_.bodyTpose, frame_.rightTpose, frame_.leftTpose);
      } else if (std::memcmp(frame_.bodyTpose, tposes_[model], sizeof tposes_[model]) != 0) {
        // A model whose blocks bring another T-pose follows it.
        processed_[model]->setTpose(frame_.bodyTpose, frame_.rightTpose, frame_.leftTpose);
        processed_[model]->setScale(1.0);
      }
      std::memcpy(tposes_[model], frame_.bodyTpose, sizeof tposes_[model]);
      if (frame_.frameRate <= 0) frame_.frameRate = static_cast<int32_t>(kDefaultFrameRate);
      processed_[model]->calculatePlus(frame_, processedOut_);
      original_[model]->calculatePlusOriginal(frame_, originalOut_);
      toMocapDataPlus(processedOut_, record_, s.coordinateType, s.axisCode);
      toMocapDataPlus(originalOut_, record_, s.coordinateType, s.axisCode);
    }
  }

 private:
  std::unique_ptr<MotionCalculator> processed_[20];
  std::unique_ptr<MotionCalculator> original_[20];
  double tposes_[20][kBodyJointCount][3] = {};
  PacketFieldReader reader_;
  MultiModelHeader header_;
  ModelFrame frame_;
  CalculatedFramePlus processedOut_;
  CalculatedFramePlus originalOut_;
  MocapDataPlus record_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Settings s;
  s.protocol = data[0] & 1;
  s.multiModel = s.protocol == kPacketProtocol0 && (data[0] & 2) != 0;
  s.coordinateType = (data[0] >> 2) & 3;
  if (s.coordinateType == 3) s.coordinateType = 0;
  s.axisCode = (data[0] >> 4) & 7;

  // The sessions are large (solvers, classifiers, records): built once per input on the heap.
  auto single = s.multiModel ? nullptr : std::make_unique<SingleSource>();
  auto multi = s.multiModel ? std::make_unique<MultiModelSource>() : nullptr;
  std::vector<uint8_t> datagram;
  size_t at = 1;
  for (int n = 0; n < kMostDatagrams && at + 2 <= size; ++n) {
    const size_t length = (size_t{data[at]} << 8) | data[at + 1];
    at += 2;
    const size_t taken = length < size - at ? length : size - at;
    datagram.assign(data + at, data + at + taken);
    at += taken;
    const int frame = checkFrame(s.protocol, datagram.data(), static_cast<int>(datagram.size()));
    if (frame <= 0) continue;
    // The source thread sees exactly the frame's own bytes.
    datagram.resize(static_cast<size_t>(frame));
    if (multi) {
      multi->take(s, datagram.data(), datagram.size());
    } else {
      single->take(s, datagram.data(), datagram.size());
    }
  }
  return 0;
}
