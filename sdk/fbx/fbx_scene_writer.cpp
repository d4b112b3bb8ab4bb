#include "sdk/fbx/fbx_scene_writer.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <tuple>

#include "platform/os/console.h"
#include "platform/os/shared_work.h"
#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/fbx_key_sets.h"
#include "sdk/fbx/fbx_skeleton_layout.h"
#include "sdk/files/task_failure.h"

namespace kinolyt {
namespace {

using namespace fbx;

constexpr double kZeroRateFps = 60.0;
// Frames converted as one part of the shared work.
constexpr size_t kFramesPerPart = 512;

void zeroAngles(float (*euler)[3], int n) {
  for (int j = 0; j < n; ++j) euler[j][0] = euler[j][1] = euler[j][2] = 0.0f;
}

}  // namespace

double fbxFrameRate(double takeRate, uint8_t frameRate) {
  if (takeRate > 0.0) return takeRate;
  return frameRate == 0 ? kZeroRateFps : static_cast<double>(frameRate);
}

void FbxSceneWriter::releaseRecords() {
  std::vector<FbxBodyKeyFrame>().swap(bodyRecords_);
  std::vector<FbxHandKeyFrame>().swap(rightRecords_);
  std::vector<FbxHandKeyFrame>().swap(leftRecords_);
  recordCount_ = 0;
}

void FbxSceneWriter::convertFrames(int mode, const double (*body)[3], const double (*right)[3],
                                   const double (*left)[3], const FrameList& frames, double frameRate) {
  mode_ = mode;
  releaseRecords();
  computeFbxOffsets(mode, body, right, left, offsets_);
  const bool withBody = FbxExportMode::withBody(mode);
  const bool withRight = FbxExportMode::withHands(mode) || mode == FbxExportMode::RightHand;
  const bool withLeft = FbxExportMode::withHands(mode) || mode == FbxExportMode::LeftHand;
  if (!withBody && !withRight && !withLeft) return;
  const size_t n = frames.size();
  if (n == 0) return;
  // Record 0 is the T-pose, record i + 1 frame i.
  if (withBody) bodyRecords_.resize(n + 1);
  if (withRight) rightRecords_.resize(n + 1);
  if (withLeft) leftRecords_.resize(n + 1);

  // The T-pose record: identity rotations, the T-pose's hip or wrist position.
  const double fps0 = fbxFrameRate(frameRate, frames[0].frameRate);
  if (withBody) {
    FbxBodyKeyFrame& r = bodyRecords_[0];
    r.fps = fps0;
    positionToFbxAxes(body[BodyJoint::Hips], r.root);
    zeroAngles(r.euler, kBodyJointCount);
  }
  for (auto [wanted, tpose, records] : {std::tuple{withRight, right, &rightRecords_}, std::tuple{withLeft, left, &leftRecords_}}) {
    if (!wanted) continue;
    FbxHandKeyFrame& r = (*records)[0];
    r.fps = fps0;
    positionToFbxAxes(tpose[HandJoint::Hand], r.wrist);
    zeroAngles(r.euler, kHandJointCount);
  }

  // The frames' angles, each frame on its own, in parts shared with helper threads (the angles
  // are most of the export's work); the writer's own thread reports the frames it converts.
  const bool wristsFromHands = FbxExportMode::withHands(mode);
  auto convert = [&](size_t i) {
    const ImportedFrame& frame = frames[i];
    const double fps = fbxFrameRate(frameRate, frame.frameRate);
    FbxBodyKeyFrame* b = withBody ? &bodyRecords_[i + 1] : nullptr;
    FbxHandKeyFrame* r = withRight ? &rightRecords_[i + 1] : nullptr;
    FbxHandKeyFrame* l = withLeft ? &leftRecords_[i + 1] : nullptr;
    storedFrameLocalEuler(frame.bodyRotation, frame.rightRotation, frame.leftRotation, wristsFromHands,
                          b ? b->euler : nullptr, r ? r->euler : nullptr, l ? l->euler : nullptr);
    if (b) {
      b->fps = fps;
      positionToFbxAxes(frame.bodyPosition[BodyJoint::Hips], b->root);
    }
    if (r) {
      r->fps = fps;
      positionToFbxAxes(frame.rightPosition[HandJoint::Hand], r->wrist);
    }
    if (l) {
      l->fps = fps;
      positionToFbxAxes(frame.leftPosition[HandJoint::Hand], l->wrist);
    }
  };
  const size_t parts = (n + kFramesPerPart - 1) / kFramesPerPart;
  os::shareWork(parts, os::helperThreadCount(kFbxWriterThreads), [&](size_t part, bool onCaller) {
    const size_t end = std::min(n, (part + 1) * kFramesPerPart);
    for (size_t i = part * kFramesPerPart; i < end; ++i) {
      if (onCaller) observe(FbxWriteStage::Converting, i);
      if (running_.load(std::memory_order_relaxed) == 0) return;
      convert(i);
    }
  });
  if (running_.load() == 0) {
    // Cancelled: some frames were never converted, and nothing is keyed or saved.
    releaseRecords();
    return;
  }
  // Each angle unwrapped against the same angle of the frame before, in frame order (the first
  // frame's record is not unwrapped against the T-pose record). Every angle is a chain of its own:
  // the joints are unwrapped in groups shared with helper threads.
  shareJointGroups(parts > 1, [&](int b0, int b1, int h0, int h1) {
    for (size_t i = 2; i <= n; ++i) {
      if (withBody) unwrapAnglesToPrevious(bodyRecords_[i].euler + b0, bodyRecords_[i - 1].euler + b0, b1 - b0);
      if (withRight) unwrapAnglesToPrevious(rightRecords_[i].euler + h0, rightRecords_[i - 1].euler + h0, h1 - h0);
      if (withLeft) unwrapAnglesToPrevious(leftRecords_[i].euler + h0, leftRecords_[i - 1].euler + h0, h1 - h0);
    }
  });
  recordCount_ = n + 1;
}

bool FbxSceneWriter::buildScene(FbxScene* scene) {
  if (!buildFbxSkeleton(scene, mode_, offsets_, names_, nodes_)) return false;
  if (recordCount_ > 0) setFbxTakeFrameRate(scene, recordFps(0));
  animate(scene);
  return true;
}

void FbxSceneWriter::animate(FbxScene* scene) {
  FbxAnimStack* stack = FbxAnimStack::Create(scene, "Animation Stack");
  FbxAnimLayer* layer = FbxAnimLayer::Create(scene, "Animation Layer");
  stack->AddMember(layer);

  // The curves in the order of a key set's values (keySetValues).
  std::vector<FbxAnimCurve*> curves;
  auto add = [&](int node, const char* property, const char* channel) {
    curves.push_back(nodes_[node]->FindProperty(property).GetCurve(layer, channel, true));
  };
  auto addRotation = [&](int node) {
    for (const char* channel : {"Z", "Y", "X"}) add(node, "Lcl Rotation", channel);
  };
  auto addTranslation = [&](int node) {
    for (const char* channel : {"X", "Y", "Z"}) add(node, "Lcl Translation", channel);
  };
  if (FbxExportMode::withBody(mode_)) {
    addTranslation(fbxBodyNode(BodyJoint::Hips));
    for (int j = 0; j < kBodyJointCount; ++j) addRotation(fbxBodyNode(j));
    if (FbxExportMode::withHands(mode_)) {
      for (int k = 1; k < kHandJointCount; ++k) addRotation(fbxHandNode(HandSide::Right, k));
      for (int k = 1; k < kHandJointCount; ++k) addRotation(fbxHandNode(HandSide::Left, k));
    }
  } else {
    const HandSide side = mode_ == FbxExportMode::RightHand ? HandSide::Right : HandSide::Left;
    addTranslation(fbxHandNode(side, HandJoint::Hand));
    for (int k = 0; k < kHandJointCount; ++k) addRotation(fbxHandNode(side, k));
  }

  // Records 0, step, 2 step, ... each read once, their key sets added a block at a time.
  const uint64_t step = static_cast<uint32_t>(framesBetween_.load()) + uint64_t{1};
  FbxKeySets keys;
  keys.setCurves(std::move(curves), static_cast<FbxAnimCurveDef::EInterpolationType>(kInterpolation));
  keys.reserve(static_cast<size_t>((recordCount_ + step - 1) / step));
  std::vector<float> values(keys.curveCount());
  const auto beforeCurve = [this](size_t curve) {
    observe(FbxWriteStage::Keying, curve);
    return running();
  };
  double seconds = 0.0;
  for (uint64_t e = 0; e < recordCount_ && running(); e += step) {
    if (e > 0) seconds += static_cast<double>(step) / recordFps(e);
    FbxTime t;
    t.SetSecondDouble(seconds);
    keySetValues(e, values.data());
    keys.add(t, values.data());
    if (keys.full() && !keys.flush(beforeCurve)) return;
  }
  if (running()) keys.flush(beforeCurve);
}

double FbxSceneWriter::recordFps(uint64_t e) const {
  if (FbxExportMode::withBody(mode_)) return bodyRecords_[e].fps;
  return mode_ == FbxExportMode::RightHand ? rightRecords_[e].fps : leftRecords_[e].fps;
}

void FbxSceneWriter::keySetValues(uint64_t e, float* out) const {
  auto put = [&](const float* v, size_t n) {
    std::memcpy(out, v, n * sizeof(float));
    out += n;
  };
  constexpr size_t kFingerAngles = 3 * (kHandJointCount - 1);
  if (FbxExportMode::withBody(mode_)) {
    const FbxBodyKeyFrame& body = bodyRecords_[e];
    put(body.root, 3);
    put(&body.euler[0][0], 3 * kBodyJointCount);
    if (FbxExportMode::withHands(mode_)) {
      put(&rightRecords_[e].euler[1][0], kFingerAngles);
      put(&leftRecords_[e].euler[1][0], kFingerAngles);
    }
  } else {
    const FbxHandKeyFrame& hand = mode_ == FbxExportMode::RightHand ? rightRecords_[e] : leftRecords_[e];
    put(hand.wrist, 3);
    put(&hand.euler[0][0], 3 * kHandJointCount);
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
                           double frameRate, const std::function<void()>& beforeEnd) {
  const bool tposes = (body != nullptr || right != nullptr || left != nullptr) &&
                      (mode != FbxExportMode::Body || body != nullptr) &&
                      (!FbxExportMode::withHands(mode) || (body != nullptr && right != nullptr && left != nullptr)) &&
                      (mode != FbxExportMode::RightHand || right != nullptr) &&
                      (mode != FbxExportMode::LeftHand || left != nullptr);
  if (!tposes) return finish(TaskStatus::Failed, beforeEnd);
  // A cancel that came before this point stays in force.
  running_.store(cancelled() ? 0 : 1);
  mode_ = mode;
  status_.set(TaskStatus::Started, 0.0f);
  FbxManager* manager = nullptr;
  try {
    const std::string target = path + ".fbx";
    convertFrames(mode, body, right, left, frames, frameRate);
    status_.setStatus(TaskStatus::Running);
    FbxScene* scene = nullptr;
    if (!createFbxContext(manager, scene)) {
      // The kit makes its manager and scene of free memory and nothing else.
      os::consolePrintf("%s\n", kFbxExportOutOfMemory);
      return finish(TaskStatus::Failed, beforeEnd);
    }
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
    // Out of memory while converting, building or writing the file: the export fails with a
    // message and the host goes on. A temporary file went with the save that threw.
    reportTaskException(kFbxExportOutOfMemory, kFbxExportFailed);
    if (manager != nullptr) manager->Destroy();
    return finish(TaskStatus::Failed, beforeEnd);
  }
}

}  // namespace kinolyt
