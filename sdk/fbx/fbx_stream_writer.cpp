/*
 * Streams a take with both hands into one FBX scene, key set by key set. prepare stores the
 * target, bind offsets and rate. init builds the scene, the skeleton, one stack and layer, and the
 * curves. writeTposeFrame keys the T-pose at once. writeFrame only queues a frame's time, hip
 * position and stored rotations. Queued frames are converted in blocks: their angles are computed
 * in parts across helper threads, unwrapped in frame order against the key set before, and added
 * to the curves. previousBody_, previousRight_ and previousLeft_ carry the last unwrapped angles
 * across blocks and the T-pose. flushKeys must end the write so the last partial block reaches the
 * curves.
 */
#include "sdk/fbx/fbx_stream_writer.h"

#include <algorithm>
#include <cstring>

#include "platform/os/shared_work.h"
#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/fbx_skeleton_layout.h"

namespace kinolyt {

using namespace fbx;

namespace {

// Key sets whose angles are computed as one part of the shared work.
constexpr size_t kKeySetsPerPart = 256;

}  // namespace

// Only stores settings and resets the count and clock, so the next write's first key set lands at
// 0 s; no scene is touched here.
void FbxStreamWriter::prepare(const std::string& path, int writerFormat, const FbxSkeletonOffsets& offsets,
                              double frameRate) {
  withHands_ = 1;
  path_ = path;
  writerFormat_ = writerFormat;
  frameRate_ = frameRate;
  offsets_ = offsets;
  keyCount_ = 0;
  time_ = 0.0;
}

// Pointers into the scene are cleared before the manager is destroyed. Swapping with empty vectors
// frees their capacity, not just their contents.
void FbxStreamWriter::destroyScene() {
  ready_ = 0;
  keys_.clear();
  std::vector<WaitingKeySet>().swap(waiting_);
  std::vector<KeySetAngles>().swap(waitingAngles_);
  layer_ = nullptr;
  for (FbxNode*& n : nodes_) n = nullptr;
  scene_ = nullptr;
  if (manager_ != nullptr) manager_->Destroy();
  manager_ = nullptr;
}

// destroyScene first, so a repeated init does not keep a previous manager. The curve order is the
// hip translation X, Y, Z; then Z, Y, X rotations of each body joint; then hand joints 1 onward,
// right before left for each joint. addKeys must fill its values in exactly this order. Hand joint
// 0 gets no curves here.
bool FbxStreamWriter::init() {
  destroyScene();
  if (!createFbxContext(manager_, scene_)) return false;
  buildFbxSkeleton(scene_, FbxExportMode::BodyHands, offsets_, names_, nodes_);
  setFbxTakeFrameRate(scene_, frameRate_);
  FbxAnimStack* stack = FbxAnimStack::Create(scene_, "Animation Stack");
  layer_ = FbxAnimLayer::Create(scene_, "Animation Layer");
  stack->AddMember(layer_);

  std::vector<FbxAnimCurve*> curves;
  curves.reserve(kCurveCount);
  auto add = [&](int node, const char* property, const char* channel) {
    curves.push_back(nodes_[node]->FindProperty(property).GetCurve(layer_, channel, true));
  };
  auto addRotation = [&](int node) {
    for (const char* channel : {"Z", "Y", "X"}) add(node, "Lcl Rotation", channel);
  };
  for (const char* channel : {"X", "Y", "Z"}) add(fbxBodyNode(BodyJoint::Hips), "Lcl Translation", channel);
  for (int j = 0; j < kBodyJointCount; ++j) addRotation(fbxBodyNode(j));
  for (int k = 1; k < kHandJointCount; ++k) {
    addRotation(fbxHandNode(HandSide::Right, k));
    addRotation(fbxHandNode(HandSide::Left, k));
  }
  keys_.setCurves(std::move(curves), static_cast<FbxAnimCurveDef::EInterpolationType>(kInterpolation));
  waiting_.reserve(FbxKeySets::kBlockKeySets);
  return true;
}

void FbxStreamWriter::reserveKeySets(size_t count) { keys_.reserve(count); }

// Queued frames are converted first, so this key set follows them in time and unwraps against the
// last of them. It is computed at once in double, with the wrists taken from the hands as for
// frames. After advance, keyCount_ == 1 marks the very first key set, which is not unwrapped.
bool FbxStreamWriter::writeTposeFrame(double rate, const double body[kBodyJointCount][3],
                                      const double bodyQuats[kBodyJointCount][4],
                                      const double rightQuats[kHandJointCount][4],
                                      const double leftQuats[kHandJointCount][4]) {
  if (ready_ == 0 || withHands_ != 1) return false;
  convertWaiting();  // the key sets stay in order
  advance(rate);
  positionToFbxAxes(body[BodyJoint::Hips], root_);
  double quats[kBodyJointCount][4];
  std::memcpy(quats, bodyQuats, sizeof quats);
  std::memcpy(quats[BodyJoint::RightHand], rightQuats[HandJoint::Hand], sizeof(double[4]));
  std::memcpy(quats[BodyJoint::LeftHand], leftQuats[HandJoint::Hand], sizeof(double[4]));
  bodyLocalEulerD(quats, bodyAngles_);
  handLocalEulerD(rightQuats, rightAngles_);
  handLocalEulerD(leftQuats, leftAngles_);
  keySet(keyCount_ == 1, time_);
  return true;
}

// A full block is converted before this frame is queued, so the queue never exceeds kBlockKeySets.
// The rotations are copied, so the caller's arrays need not outlive the call.
bool FbxStreamWriter::writeFrame(double rate, const float bodyPositions[kBodyJointCount][3],
                                 const int16_t bodyQuats[kBodyJointCount][4], const int16_t rightQuats[kHandJointCount][4],
                                 const int16_t leftQuats[kHandJointCount][4]) {
  if (ready_ == 0 || withHands_ != 1) return false;
  if (waiting_.size() == FbxKeySets::kBlockKeySets) convertWaiting();
  advance(rate);
  WaitingKeySet& w = waiting_.emplace_back();
  w.time = time_;
  w.first = keyCount_ == 1;
  positionToFbxAxes(bodyPositions[BodyJoint::Hips], w.root);
  std::memcpy(w.body, bodyQuats, sizeof w.body);
  std::memcpy(w.right, rightQuats, sizeof w.right);
  std::memcpy(w.left, leftQuats, sizeof w.left);
  return true;
}

// The rate given with a key set times the step into it. Example: a constant 30 puts the key sets
// at 0, 1/30 s, 2/30 s and so on.
void FbxStreamWriter::advance(double rate) {
  ++keyCount_;
  time_ = keyCount_ == 1 ? 0.0 : time_ + 1.0 / rate;
}

void FbxStreamWriter::convertWaiting() {
  const size_t n = waiting_.size();
  if (n == 0) return;
  waitingAngles_.resize(n);
  // Example: 600 queued key sets make 3 parts (0–255, 256–511, 512–599).
  const size_t parts = (n + kKeySetsPerPart - 1) / kKeySetsPerPart;
  os::shareWork(parts, os::helperThreadCount(kFbxWriterThreads), [&](size_t part, bool) {
    for (size_t i = part * kKeySetsPerPart; i < std::min(n, (part + 1) * kKeySetsPerPart); ++i) {
      const WaitingKeySet& w = waiting_[i];
      KeySetAngles& a = waitingAngles_[i];
      storedFrameLocalEuler(w.body, w.right, w.left, true, a.body, a.right, a.left);
    }
  });
  // Each angle unwrapped against the same angle of the key set before (the previous block's last
  // for the first), in order; every angle is a chain of its own, so the joints go in groups.
  shareJointGroups(parts > 1, [&](int b0, int b1, int h0, int h1) {
    // Within each joint range the key sets go in order, because each one unwraps against the one
    // just unwrapped before it. The write's first key set keeps its raw angles.
    for (size_t i = 0; i < n; ++i) {
      if (waiting_[i].first) continue;
      KeySetAngles& a = waitingAngles_[i];
      const KeySetAngles* before = i > 0 ? &waitingAngles_[i - 1] : nullptr;
      unwrapAnglesToPrevious(a.body + b0, (before ? before->body : previousBody_) + b0, b1 - b0);
      unwrapAnglesToPrevious(a.right + h0, (before ? before->right : previousRight_) + h0, h1 - h0);
      unwrapAnglesToPrevious(a.left + h0, (before ? before->left : previousLeft_) + h0, h1 - h0);
    }
  });
  // The keys are added serially in frame order, after all angles of the block are final.
  for (size_t i = 0; i < n; ++i) {
    const KeySetAngles& a = waitingAngles_[i];
    addKeys(waiting_[i].time, waiting_[i].root, a.body, a.right, a.left);
  }
  // The block's last angles become the reference for the next block's first key set or for the
  // T-pose.
  const KeySetAngles& last = waitingAngles_[n - 1];
  std::memcpy(previousBody_, last.body, sizeof previousBody_);
  std::memcpy(previousRight_, last.right, sizeof previousRight_);
  std::memcpy(previousLeft_, last.left, sizeof previousLeft_);
  waiting_.clear();
}

// The first key set keeps its raw angles; every later one is unwrapped, then becomes the new
// reference.
void FbxStreamWriter::keySet(bool first, double time) {
  if (!first) {
    unwrapAnglesToPrevious(bodyAngles_, previousBody_, kBodyJointCount);
    unwrapAnglesToPrevious(rightAngles_, previousRight_, kHandJointCount);
    unwrapAnglesToPrevious(leftAngles_, previousLeft_, kHandJointCount);
  }
  std::memcpy(previousBody_, bodyAngles_, sizeof previousBody_);
  std::memcpy(previousRight_, rightAngles_, sizeof previousRight_);
  std::memcpy(previousLeft_, leftAngles_, sizeof previousLeft_);
  addKeys(time, root_, bodyAngles_, rightAngles_, leftAngles_);
}

void FbxStreamWriter::addKeys(double time, const float root[3], const float (*body)[3], const float (*right)[3],
                              const float (*left)[3]) {
  float values[kCurveCount];
  float* value = values;
  auto put = [&](const float* v) {
    for (int c = 0; c < 3; ++c) *value++ = v[c];
  };
  put(root);
  for (int j = 0; j < kBodyJointCount; ++j) put(body[j]);
  for (int k = 1; k < kHandJointCount; ++k) {
    put(right[k]);
    put(left[k]);
  }
  FbxTime t;
  t.SetSecondDouble(time);
  keys_.add(t, values);
}

// Queued frames that never filled a block reach the curves only through this call.
void FbxStreamWriter::flushKeys() {
  convertWaiting();
  keys_.flush();
}

}  // namespace kinolyt
