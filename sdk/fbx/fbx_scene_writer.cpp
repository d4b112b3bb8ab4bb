#include "sdk/fbx/fbx_scene_writer.h"

#include <cstring>
#include <exception>
#include <tuple>

#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/fbx_skeleton_layout.h"

namespace kinolyt {
namespace {

using namespace fbx;

constexpr double kZeroRateFps = 60.0;

// A curve of the animation and where its values come from: a record array (body, right, left)
// and a value of the record (0 to 2 the position, 3 + 3 j + c angle c of joint j).
struct KeyedCurve {
  FbxAnimCurve* curve;
  int source;
  int value;
};
enum Source { kBody = 0, kRight = 1, kLeft = 2 };

float bodyValue(const FbxBodyKeyFrame& r, int value) {
  return value < 3 ? r.root[value] : r.euler[(value - 3) / 3][(value - 3) % 3];
}

float handValue(const FbxHandKeyFrame& r, int value) {
  return value < 3 ? r.wrist[value] : r.euler[(value - 3) / 3][(value - 3) % 3];
}

void zeroAngles(float (*euler)[3], int n) {
  for (int j = 0; j < n; ++j) euler[j][0] = euler[j][1] = euler[j][2] = 0.0f;
}

}  // namespace

double fbxFrameRate(uint8_t frameRate) { return frameRate == 0 ? kZeroRateFps : static_cast<double>(frameRate); }

void FbxSceneWriter::releaseRecords() {
  std::vector<FbxBodyKeyFrame>().swap(bodyRecords_);
  std::vector<FbxHandKeyFrame>().swap(rightRecords_);
  std::vector<FbxHandKeyFrame>().swap(leftRecords_);
  recordCount_ = 0;
}

void FbxSceneWriter::convertFrames(int mode, const double (*body)[3], const double (*right)[3],
                                   const double (*left)[3], const FrameList& frames) {
  mode_ = mode;
  releaseRecords();
  computeFbxOffsets(mode, body, right, left, offsets_);
  const bool withBody = FbxExportMode::withBody(mode);
  const bool withRight = FbxExportMode::withHands(mode) || mode == FbxExportMode::RightHand;
  const bool withLeft = FbxExportMode::withHands(mode) || mode == FbxExportMode::LeftHand;
  if (!withBody && !withRight && !withLeft) return;
  const size_t n = frames.size();
  if (n == 0) return;
  if (withBody) bodyRecords_.reserve(n + 1);
  if (withRight) rightRecords_.reserve(n + 1);
  if (withLeft) leftRecords_.reserve(n + 1);

  // The T-pose record: identity rotations, the T-pose's hip or wrist position.
  const double fps0 = fbxFrameRate(frames[0].frameRate);
  if (withBody) {
    FbxBodyKeyFrame& r = bodyRecords_.emplace_back();
    r.fps = fps0;
    positionToFbxAxes(body[BodyJoint::Hips], r.root);
    zeroAngles(r.euler, kBodyJointCount);
  }
  for (auto [wanted, tpose, records] : {std::tuple{withRight, right, &rightRecords_}, std::tuple{withLeft, left, &leftRecords_}}) {
    if (!wanted) continue;
    FbxHandKeyFrame& r = records->emplace_back();
    r.fps = fps0;
    positionToFbxAxes(tpose[HandJoint::Hand], r.wrist);
    zeroAngles(r.euler, kHandJointCount);
  }

  float bodyQuats[kBodyJointCount][4];
  float rightQuats[kHandJointCount][4];
  float leftQuats[kHandJointCount][4];
  for (size_t i = 0; i < n && running_.load(std::memory_order_relaxed) != 0; ++i) {
    observe(FbxWriteStage::Converting, i);
    const ImportedFrame& frame = frames[i];
    const double fps = fbxFrameRate(frame.frameRate);
    storedQuatsToFloats(frame.bodyRotation, bodyQuats, kBodyJointCount);
    storedQuatsToFloats(frame.rightRotation, rightQuats, kHandJointCount);
    storedQuatsToFloats(frame.leftRotation, leftQuats, kHandJointCount);
    if (FbxExportMode::withHands(mode)) {
      // The wrists' orientation comes from the hand data.
      std::memcpy(bodyQuats[BodyJoint::RightHand], rightQuats[HandJoint::Hand], sizeof(float[4]));
      std::memcpy(bodyQuats[BodyJoint::LeftHand], leftQuats[HandJoint::Hand], sizeof(float[4]));
    }
    if (withBody) {
      FbxBodyKeyFrame r;
      r.fps = fps;
      positionToFbxAxes(frame.bodyPosition[BodyJoint::Hips], r.root);
      bodyLocalEuler(bodyQuats, r.euler);
      if (i > 0) unwrapAnglesToPrevious(r.euler, bodyRecords_.back().euler, kBodyJointCount);
      bodyRecords_.push_back(r);
    }
    auto addHand = [&](const float wrist[3], const float quats[kHandJointCount][4],
                       std::vector<FbxHandKeyFrame>& records) {
      FbxHandKeyFrame r;
      r.fps = fps;
      positionToFbxAxes(wrist, r.wrist);
      handLocalEuler(quats, r.euler);
      if (i > 0) unwrapAnglesToPrevious(r.euler, records.back().euler, kHandJointCount);
      records.push_back(r);
    };
    if (withRight) addHand(frame.rightPosition[HandJoint::Hand], rightQuats, rightRecords_);
    if (withLeft) addHand(frame.leftPosition[HandJoint::Hand], leftQuats, leftRecords_);
  }
  recordCount_ = withBody ? bodyRecords_.size() : withRight ? rightRecords_.size() : leftRecords_.size();
}

bool FbxSceneWriter::buildScene(FbxScene* scene) {
  if (!buildFbxSkeleton(scene, mode_, offsets_, names_, nodes_)) return false;
  animate(scene);
  return true;
}

void FbxSceneWriter::animate(FbxScene* scene) {
  FbxAnimStack* stack = FbxAnimStack::Create(scene, "Animation Stack");
  FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Animation Layer");
  stack->AddMember(layer);

  std::vector<KeyedCurve> curves;
  auto add = [&](int node, const char* property, const char* channel, int source, int value) {
    FbxProperty p = nodes_[node]->FindProperty(property);
    if (FbxAnimCurve* curve = p.GetCurve(layer, channel, true)) curves.push_back({curve, source, value});
  };
  auto addRotation = [&](int node, int source, int joint) {
    add(node, "Lcl Rotation", "Z", source, 3 + 3 * joint);
    add(node, "Lcl Rotation", "Y", source, 4 + 3 * joint);
    add(node, "Lcl Rotation", "X", source, 5 + 3 * joint);
  };
  auto addTranslation = [&](int node, int source) {
    add(node, "Lcl Translation", "X", source, 0);
    add(node, "Lcl Translation", "Y", source, 1);
    add(node, "Lcl Translation", "Z", source, 2);
  };
  if (FbxExportMode::withBody(mode_)) {
    addTranslation(fbxBodyNode(BodyJoint::Hips), kBody);
    for (int j = 0; j < kBodyJointCount; ++j) addRotation(fbxBodyNode(j), kBody, j);
    if (FbxExportMode::withHands(mode_)) {
      for (int k = 1; k < kHandJointCount; ++k) addRotation(fbxHandNode(HandSide::Right, k), kRight, k);
      for (int k = 1; k < kHandJointCount; ++k) addRotation(fbxHandNode(HandSide::Left, k), kLeft, k);
    }
  } else {
    const HandSide side = mode_ == FbxExportMode::RightHand ? HandSide::Right : HandSide::Left;
    const int source = side == HandSide::Right ? kRight : kLeft;
    addTranslation(fbxHandNode(side, HandJoint::Hand), source);
    for (int k = 0; k < kHandJointCount; ++k) addRotation(fbxHandNode(side, k), source, k);
  }

  // The keyed records and their times, the same for every curve.
  const uint64_t step = static_cast<uint32_t>(framesBetween_.load()) + uint64_t{1};
  std::vector<uint64_t> keyed;
  std::vector<FbxTime> times;
  double seconds = 0.0;
  for (uint64_t e = 0; e < recordCount_; e += step) {
    const double fps = FbxExportMode::withBody(mode_) ? bodyRecords_[e].fps
                       : mode_ == FbxExportMode::RightHand ? rightRecords_[e].fps
                                                           : leftRecords_[e].fps;
    if (e > 0) seconds += static_cast<double>(step) / fps;
    FbxTime t;
    t.SetSecondDouble(seconds);
    keyed.push_back(e);
    times.push_back(t);
  }

  for (size_t i = 0; i < curves.size(); ++i) {
    observe(FbxWriteStage::Keying, i);
    if (running_.load(std::memory_order_relaxed) == 0) break;
    const KeyedCurve& c = curves[i];
    c.curve->KeyModifyBegin();
    c.curve->KeyReserve(keyed.size());
    for (size_t k = 0; k < keyed.size() && running_.load(std::memory_order_relaxed) != 0; ++k) {
      const uint64_t e = keyed[k];
      const float value = c.source == kBody    ? bodyValue(bodyRecords_[e], c.value)
                          : c.source == kRight ? handValue(rightRecords_[e], c.value)
                                               : handValue(leftRecords_[e], c.value);
      const int index = c.curve->KeyAdd(times[k]);
      c.curve->KeySetValue(index, value);
      c.curve->KeySetInterpolation(index, kInterpolation);
    }
    c.curve->KeyModifyEnd();
  }
}

bool FbxSceneWriter::finish(int32_t status, const std::function<void()>& beforeEnd) {
  releaseRecords();
  if (beforeEnd) beforeEnd();
  for (FbxNode*& n : nodes_) n = nullptr;
  running_.store(0);
  cancelled_.store(0);
  status_.set(status, status == TaskStatus::Done ? 1.0f : 0.0f);
  return status != TaskStatus::Failed;
}

bool FbxSceneWriter::write(const std::string& path, int writerFormat, int mode, const double (*body)[3],
                           const double (*right)[3], const double (*left)[3], const FrameList& frames,
                           const std::function<void()>& beforeEnd) {
  const bool tposes = (body != nullptr || right != nullptr || left != nullptr) &&
                      (mode != FbxExportMode::Body || body != nullptr) &&
                      (!FbxExportMode::withHands(mode) || (body != nullptr && right != nullptr && left != nullptr)) &&
                      (mode != FbxExportMode::RightHand || right != nullptr) &&
                      (mode != FbxExportMode::LeftHand || left != nullptr);
  if (!tposes) return finish(TaskStatus::Failed, beforeEnd);
  const std::string target = path + ".fbx";
  // A cancel that came before this point stays in force.
  running_.store(cancelled() ? 0 : 1);
  mode_ = mode;
  status_.set(TaskStatus::Started, 0.0f);
  FbxManager* manager = nullptr;
  try {
    convertFrames(mode, body, right, left, frames);
    status_.setStatus(TaskStatus::Running);
    FbxScene* scene = nullptr;
    if (!createFbxContext(manager, scene)) return finish(TaskStatus::Failed, beforeEnd);
    const bool built = buildScene(scene);
    const bool saved = built && running() &&
                       saveFbxSceneReplacing(manager, scene, target, writerFormat, [this](bool written) {
                         observe(written ? FbxWriteStage::Saved : FbxWriteStage::Saving, 0);
                         return !cancelled();
                       });
    manager->Destroy();
    manager = nullptr;
    return finish(saved ? TaskStatus::Done : TaskStatus::Failed, beforeEnd);
  } catch (const std::exception&) {
    // Out of memory while converting or building: the export fails, the host goes on.
    if (manager != nullptr) manager->Destroy();
    return finish(TaskStatus::Failed, beforeEnd);
  }
}

}  // namespace kinolyt
