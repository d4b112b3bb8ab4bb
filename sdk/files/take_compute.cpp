/*
 * Turns a take's raw records into ImportedFrames. fileTposeOf and rootScaleOf prepare the solver's
 * T-poses and scale, and takeFrameCount decides how many frames the take has. computeTake builds
 * the records a data source lacks, converts each frame to a MotionFrame and fills gaps in the
 * frame indexes (missingFramesBetween) within filledFrameBudget. It then runs MotionCalculator and
 * appends to the FrameSink. The filled copies reuse the output buffer, which still holds the last
 * computed frame.
 */
#include "sdk/files/take_compute.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "sdk/files/record_conversion.h"
#include "sdk/motion/motion_calculator.h"

namespace kinolyt {

// Millimetres to metres: 1,000 becomes 1.0.
void fileTposeOf(const MotionFileHeader& header, TposeSet& out) {
  for (int j = 0; j < kBodyJointCount; ++j)
    for (int c = 0; c < 3; ++c) out.body[j][c] = header.tposeBody[j][c] * 0.001;
  for (int j = 0; j < kHandJointCount; ++j) {
    for (int c = 0; c < 3; ++c) {
      out.right[j][c] = header.tposeRight[j][c] * 0.001;
      out.left[j][c] = header.tposeLeft[j][c] * 0.001;
    }
  }
}

double rootScaleOf(const TposeSet& t, const TposeSet& f) {
  // The height of the hips above the right toe in each T-pose: 0.9 for computeWith and 1.0 for the
  // file give a scale of 0.9. The negated test also returns 1.0 for a NaN denominator.
  const double denominator = std::fabs(f.body[BodyJoint::Hips][2] - f.body[BodyJoint::RightToe][2]);
  if (!(denominator > 0.00001)) return 1.0;
  return std::fabs(t.body[BodyJoint::Hips][2] - t.body[BodyJoint::RightToe][2]) / denominator;
}

size_t takeFrameCount(const RawRecords& r, int32_t dataSource) {
  // The lists can differ in length when the file ends inside a frame; records beyond the shortest
  // list are not computed.
  auto least = [](std::initializer_list<size_t> sizes) {
    size_t n = SIZE_MAX;
    for (size_t s : sizes) n = s < n ? s : n;
    return n;
  };
  switch (dataSource) {
    case DataSource::BodyHandsFace: return least({r.body.size(), r.right.size(), r.left.size(), r.face.size()});
    case DataSource::BodyHands:
    case DataSource::HandsBody: return least({r.body.size(), r.right.size(), r.left.size()});
    case DataSource::Body: return r.body.size();
    case DataSource::Hands: return least({r.right.size(), r.left.size()});
    default: return 0;
  }
}

int missingFramesBetween(uint8_t previous, uint8_t current) {
  // Adding 256 before the modulo keeps the step positive across the wrap: previous 250, current 3
  // gives d = 9, so 8 copies; previous 10, current 5 gives d = 251, so none.
  const int d = (static_cast<int>(current) - static_cast<int>(previous) + 256) % 256;
  if (d < 61) return d > 1 ? d - 1 : 0;
  if (d < 128) return 59;
  return 0;
}

ComputeResult computeTake(const RawRecords& records, int32_t dataSource, double frameRate, const TposeSet& file,
                          const TposeSet& computeWith, const std::atomic<uint8_t>& running, FrameSink& sink) {
  auto solver = std::make_unique<MotionCalculator>();
  // The order matters: init builds on the file's T-pose, then setTpose and setScale give the
  // target pose and its root scale.
  solver->init(file.body, file.right, file.left);
  solver->setTpose(computeWith.body, computeWith.right, computeWith.left);
  solver->setScale(rootScaleOf(computeWith, file));

  // The source range is checked only after the solver is set up; an unknown source ends as
  // kStopped with nothing appended.
  if (dataSource < DataSource::Body || dataSource > DataSource::BodyHandsFace) return ComputeResult::kStopped;
  const size_t n = takeFrameCount(records, dataSource);
  // One budget for the whole take: 1,000 records allow 5,600 filled frames in all.
  const size_t fillBudget = filledFrameBudget(n);
  size_t filled = 0;

  // Working buffers live on the heap: a worker's stack stays small.
  struct Work {
    BodyRecord body;
    HandRecord right;
    HandRecord left;
    FaceRecord face;
    MotionFrame motion;
    CalculatedFrame calculated;
    ImportedFrame frame;
  };
  auto work = std::make_unique<Work>();
  // Zeroed once, so the built records start from defined content; only frames after the first can
  // be filled, so the zeroed output buffer is never appended.
  std::memset(work.get(), 0, sizeof(Work));
  ImportedFrame& buffer = work->frame;

  // uint8_t, so the serial after 255 is 0.
  uint8_t serial = 0;
  uint8_t previousIndex = 0;
  for (size_t i = 0; i < n; ++i) {
    if (running.load() == 0) return ComputeResult::kStopped;
    const BodyRecord* body = nullptr;
    const HandRecord* right = nullptr;
    const HandRecord* left = nullptr;
    const FaceRecord* face = nullptr;
    switch (dataSource) {
      case DataSource::BodyHandsFace:
        body = &records.body[i];
        right = &records.right[i];
        left = &records.left[i];
        face = &records.face[i];
        break;
      case DataSource::BodyHands:
      case DataSource::HandsBody:
        body = &records.body[i];
        right = &records.right[i];
        left = &records.left[i];
        makeFaceRecord(body->frameIndex, body->frameRate, work->face);
        face = &work->face;
        break;
      case DataSource::Body:
        body = &records.body[i];
        makeHandRecordFromBody(*body, HandSide::Right, work->right);
        makeHandRecordFromBody(*body, HandSide::Left, work->left);
        makeFaceRecord(body->frameIndex, body->frameRate, work->face);
        right = &work->right;
        left = &work->left;
        face = &work->face;
        break;
      // Only Hands reaches here: the range check and the cases above leave no other source. The
      // body record is built with the target T-pose's hips.
      default:  // DataSource::Hands
        right = &records.right[i];
        left = &records.left[i];
        makeBodyRecordFromHand(*right, computeWith.body[BodyJoint::Hips], work->body);
        makeFaceRecord(right->frameIndex, right->frameRate, work->face);
        body = &work->body;
        face = &work->face;
        break;
    }
    recordsToMotionFrame(*body, *right, *left, *face, work->motion);

    // Only the low 8 bits of the frame index are compared, matching the wrap in
    // missingFramesBetween.
    const uint8_t index = static_cast<uint8_t>(work->motion.frameIndex);
    const int missing = i == 0 ? 0 : missingFramesBetween(previousIndex, index);
    previousIndex = index;
    filled += static_cast<size_t>(missing);
    // Checked before any copy is appended, so a take over budget stops without adding that gap's
    // copies.
    if (filled > fillBudget) return ComputeResult::kBadFrameIndexes;
    for (int k = 0; k < missing; ++k) {
      // Only measured and serial change: each copy repeats the previous computed frame, marked as
      // not measured.
      buffer.measured = 0;
      buffer.serial = ++serial;
      sink.append(buffer);
    }

    if (frameRate > 0.0) {
      // The derivatives at the take's own rate; the frame keeps its record's.
      const double recordRate = work->motion.frameRate;
      work->motion.frameRate = frameRate;
      solver->calculate(work->motion, work->calculated);
      work->calculated.frameRate = recordRate;
    } else {
      solver->calculate(work->motion, work->calculated);
    }
    calculatedFrameToImportedFrame(work->calculated, buffer);
    buffer.measured = 1;
    buffer.serial = ++serial;
    sink.append(buffer);
    // Reported once per record, not for the filled copies.
    sink.progress(i, n);
  }
  // A stop requested after the last frame's check still ends as kStopped.
  return running.load() != 0 ? ComputeResult::kDone : ComputeResult::kStopped;
}

}  // namespace kinolyt
