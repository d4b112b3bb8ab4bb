/*
 * Wraps another PerformerSource and replaces each hand's finger rotations with a generated gesture
 * pose, while the T-pose still comes from the wrapped source. pose() takes the wrapped pose and
 * applies holdGesture to both hands. positions() then recomputes joint positions from that altered
 * pose, so the positions agree with the held fingers. The wrapped source must not be null, since
 * every method calls through it.
 */
#include "tools/capture_simulator/gesturing_performer.h"

#include <cstdint>
#include <cstring>

#include "tools/gesture_poses/gesture_poses.h"
#include "tools/performer/pose.h"

namespace kinolyt::sim {
namespace {

using performer::Quat;

static_assert(gesture::kHandJointCount == kHandJoints);

// Replaces the fingers of `hand` (20 global rotations) by those of `gesturePose`, turned onto the
// hand's own wrist: joint j becomes hand ⊗ conj(pose wrist) ⊗ pose j.
void holdGesture(double hand[kHandJoints][4], const gesture::HandPose& gesturePose) {
  // Joint 0 is the wrist and keeps the wrapped rotation, because the loop below starts at 1.
  const Quat wrist = performer::toQuat(hand[0]);
  const Quat toHand = performer::multiply(wrist, performer::conjugate(performer::toQuat(gesturePose.rotations[0])));
  for (int j = 1; j < kHandJoints; ++j) {
    performer::store(performer::multiply(toHand, performer::toQuat(gesturePose.rotations[j])), hand[j]);
  }
}

class GesturingPerformers final : public PerformerSource {
 public:
  explicit GesturingPerformers(std::unique_ptr<PerformerSource> base) : base_(std::move(base)) {}

  SimTpose tpose(int model) const override { return base_->tpose(model); }

  SimPose pose(int model, int frame) const override {
    SimPose p = base_->pose(model, frame);
    // One pose per held gesture: the hand stays still while it holds it.
    const uint64_t hold = static_cast<uint64_t>(frame / kFramesPerGesture);
    // The model goes in the upper 32 bits and the hold index in the lower ones. For frame 250 of
    // model 1 the seed is (1 << 32) ^ 2, and the right and left hands hold gestures 3 and 8. Both
    // hands share the seed.
    const uint64_t seed = (static_cast<uint64_t>(model) << 32) ^ hold;
    holdGesture(p.right, gesture::generateHandPose(heldGesture(model, frame, false), seed, gesture::HandSide::Right));
    holdGesture(p.left, gesture::generateHandPose(heldGesture(model, frame, true), seed, gesture::HandSide::Left));
    return p;
  }

  SimTpose positions(int model, int frame) const override {
    // The T-pose comes from the wrapped source but the pose from this one, so the forward
    // kinematics below places the gesture's fingers.
    const SimTpose t = base_->tpose(model);
    const SimPose p = pose(model, frame);
    performer::Tpose tpose;
    std::memcpy(tpose.body, t.body, sizeof tpose.body);
    std::memcpy(tpose.right, t.right, sizeof tpose.right);
    std::memcpy(tpose.left, t.left, sizeof tpose.left);
    performer::Pose at;
    std::memcpy(at.root, p.root, sizeof at.root);
    std::memcpy(at.body, p.body, sizeof at.body);
    std::memcpy(at.right, p.right, sizeof at.right);
    std::memcpy(at.left, p.left, sizeof at.left);
    const performer::PosePositions x = performer::jointPositions(tpose, at);
    SimTpose out;
    std::memcpy(out.body, x.body, sizeof out.body);
    std::memcpy(out.right, x.right, sizeof out.right);
    std::memcpy(out.left, x.left, sizeof out.left);
    return out;
  }

 private:
  std::unique_ptr<PerformerSource> base_;
};

}  // namespace

std::unique_ptr<PerformerSource> makeGesturingPerformers(std::unique_ptr<PerformerSource> base) {
  return std::make_unique<GesturingPerformers>(std::move(base));
}

}  // namespace kinolyt::sim
