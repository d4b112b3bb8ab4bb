/*
 * Turns each solved frame into keys on a character's matched nodes and blend-shape channels.
 * selectAnimStack picks the stack and layer and clears started_. writeFrame then converts the
 * frame through computeValues, unwraps its angles and parks its values in a block, and flushKeys
 * moves a full block onto the curves that collectCurves gathered at the first key set. finish adds
 * the last block and widens the time spans. writeFrame and flushKeys walk the curves in the same
 * order (hips translation, then three angles per rotation curve), so the two must change together.
 */
#include "sdk/fbx/model_key_writer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "sdk/fbx/fbx_skeleton_layout.h"
#include "sdk/fbx/model_euler.h"

namespace kinolyt {

using fbx::FbxAnimCurve;
using fbx::FbxQuaternion;

namespace {

// The local date and time as YYYYMMDDhhmmss.
std::string localDateTime() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets that give a four-digit year and
  // months 01..12.
  std::snprintf(text, sizeof text, "%d%02d%02d%02d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                local.tm_hour, local.tm_min, local.tm_sec);
  return text;
}

// A frame quaternion (w, x, y, z, internal axes) on the model's axes (x, y, z, w), scaled to unit
// length: the stored frames keep four decimals of each component, truncated, which leaves them up
// to 0.02 % short, and the Euler angles of a short quaternion are off by hundredths of a degree.
// The vector part moves as a position does; a map that mirrors the axes also turns its sign.
FbxQuaternion toModelAxes(const double in[4], const AxisMap& map) {
  const double norm = std::sqrt(in[0] * in[0] + in[1] * in[1] + in[2] * in[2] + in[3] * in[3]);
  const double scale = norm > 0 ? 1.0 / norm : 0.0;  // a zero quaternion stays zero
  const double q[4] = {in[0] * scale, in[1] * scale, in[2] * scale, in[3] * scale};
  // Each entry is a signed axis number 1..3 saying which model axis the internal x, y or z lands
  // on, and whether it flips.
  const int32_t entries[3] = {map.lateral, map.forward, map.up};
  FbxQuaternion out(0, 0, 0, q[0]);
  int columns[3][3] = {};
  for (int a = 0; a < 3; ++a) columns[std::abs(entries[a]) - 1][a] = entries[a] < 0 ? -1 : 1;
  const int det = columns[0][0] * (columns[1][1] * columns[2][2] - columns[1][2] * columns[2][1]) -
                  columns[0][1] * (columns[1][0] * columns[2][2] - columns[1][2] * columns[2][0]) +
                  columns[0][2] * (columns[1][0] * columns[2][1] - columns[1][1] * columns[2][0]);
  // columns is the map's signed permutation matrix and det (+1 or -1) says whether it mirrors. A
  // mirror flips the vector part once more: entries {1, 3, 2} swap y and z, give det -1, and turn
  // (w, x, y, z) into (-x, -z, -y, w).
  for (int a = 0; a < 3; ++a) out[std::abs(entries[a]) - 1] = det * (entries[a] < 0 ? -q[a + 1] : q[a + 1]);
  return out;
}

}  // namespace

// Stack and layer are reset before looking, so a null scene leaves both null; started_ is cleared
// only once a stack exists, making the next writeFrame collect curves afresh on this layer.
void FbxKeyWriter::selectAnimStack(fbx::FbxScene* scene) {
  scene_ = scene;
  stack_ = nullptr;
  layer_ = nullptr;
  if (scene == nullptr) return;
  if (scene->GetSrcObjectCount<fbx::FbxAnimStack>() > 0) {
    if (animStackMode_ == 0) {
      stack_ = scene->GetSrcObject<fbx::FbxAnimStack>(0);
    } else if (animStackMode_ == 1) {
      stack_ = scene->FindSrcObject<fbx::FbxAnimStack>(kKeyWriterStackName);
    }
  }
  // Mode 2 never looks for a stack; modes 0 and 1 get here when none is found, and any other mode
  // value also lands here with the plain name.
  if (stack_ == nullptr) {
    const std::string name = animStackMode_ == 2 ? std::string(kKeyWriterStackName) + "_" + localDateTime()
                                                 : std::string(kKeyWriterStackName);
    stack_ = fbx::FbxAnimStack::Create(scene, name.c_str());
  }
  if (stack_ == nullptr) return;
  layer_ = stack_->GetMember<fbx::FbxAnimLayer>(0);
  if (layer_ == nullptr) {
    layer_ = fbx::FbxAnimLayer::Create(scene, kKeyWriterLayerName);
    stack_->AddMember(layer_);
  }
  started_ = false;
}

void FbxKeyWriter::computeValues(const double root[3], const double body[kBodyJointCount][4],
                                 const double right[kHandJointCount][4], const double left[kHandJointCount][4]) {
  const AxisMap map = nodes_->usedAxisMap();
  const int32_t entries[3] = {map.lateral, map.forward, map.up};

  // The hips translation in the frame of the hips node's parent.
  double v[3] = {};
  // Metres become centimetres on the model's axes: with up = 2, a hips height of 0.95 gives v[1] =
  // 95.
  for (int a = 0; a < 3; ++a) v[std::abs(entries[a]) - 1] = (entries[a] < 0 ? -root[a] : root[a]) * 100.0;
  const double* parentT = nodes_->rootParentTranslation();
  const double* parentS = nodes_->rootParentScaling();
  const FbxQuaternion& parent = nodes_->parentOffset(BodyJoint::Hips);
  // The offset from the parent's origin, as a pure quaternion turned by the parent's inverse
  // rotation, is the position in the parent's axes; each component is then divided by the parent's
  // scale, a zero scale counting as 1.
  const FbxQuaternion local =
      parent.Conjugate() * FbxQuaternion(v[0] - parentT[0], v[1] - parentT[1], v[2] - parentT[2], 0.0) * parent;
  for (int c = 0; c < 3; ++c) rootTranslation_[c] = static_cast<float>(local[c] / (parentS[c] != 0.0 ? parentS[c] : 1.0));

  // Every slot's rotation on the model's axes.
  std::array<FbxQuaternion, kAllJointCount> rotations;
  // All rotations are converted before the loop below because a slot's keyed parent can come later
  // in slot order.
  for (int k = 0; k < kBodyJointCount; ++k) rotations[static_cast<size_t>(k)] = toModelAxes(body[k], map);
  for (int j = 0; j < kHandJointCount; ++j) {
    rotations[static_cast<size_t>(Fbx_GetUsedNode::rightHandSlot(j))] = toModelAxes(right[j], map);
    rotations[static_cast<size_t>(Fbx_GetUsedNode::leftHandSlot(j))] = toModelAxes(left[j], map);
  }
  for (int s = 0; s < kAllJointCount; ++s) {
    const size_t i = static_cast<size_t>(s);
    const FbxQuaternion newGlobal = rotations[i] * nodes_->initialRotation(s);
    FbxQuaternion parentTerm = nodes_->parentOffset(s);
    const int q = nodes_->keyedParentSlot(s);
    if (q >= 0) parentTerm = rotations[static_cast<size_t>(q)] * nodes_->initialRotation(q) * parentTerm;
    const FbxQuaternion localRotation = (parentTerm * nodes_->localOffset(s)).Inverse() * newGlobal;
    double euler[3];
    quatToEulerByOrder(localRotation, nodes_->rotationOrder(s), euler);
    for (int c = 0; c < 3; ++c) angles_[s][c] = static_cast<float>(euler[c]);
  }
}

// Both curve sets are rebuilt; GetCurve with true creates a missing curve, and KeyClear empties
// whatever an existing one held, so the job's first key set starts each curve afresh.
void FbxKeyWriter::collectCurves() {
  translationCurves_ = {};
  rotationCurves_.clear();
  auto curvesOf = [&](fbx::FbxPropertyT<fbx::FbxDouble3>& property) {
    std::array<FbxAnimCurve*, 3> curves{};
    const char* channels[3] = {fbx::FBXSDK_CURVENODE_COMPONENT_X, fbx::FBXSDK_CURVENODE_COMPONENT_Y,
                               fbx::FBXSDK_CURVENODE_COMPONENT_Z};
    for (int c = 0; c < 3; ++c) {
      FbxAnimCurve* curve = property.GetCurve(layer_, channels[c], true);
      if (curve != nullptr) {
        curve->KeyClear();
        curve->KeyReserve(expectedKeySets_);
      }
      curves[static_cast<size_t>(c)] = curve;
    }
    return curves;
  };
  if (fbx::FbxNode* hips = nodes_->node(BodyJoint::Hips)) translationCurves_ = curvesOf(hips->LclTranslation);
  auto addRotation = [&](int slot) {
    if (fbx::FbxNode* node = nodes_->node(slot)) rotationCurves_.emplace_back(slot, curvesOf(node->LclRotation));
  };
  // This order (body joints, then right and left alternating per finger joint) is the row order of
  // blockValues_; j starts at 1 because the first hand slot takes its pose from the body's hand
  // joint.
  for (int k = 0; k < kBodyJointCount; ++k) addRotation(k);
  for (int j = 1; j < kHandJointCount; ++j) {
    addRotation(Fbx_GetUsedNode::rightHandSlot(j));
    addRotation(Fbx_GetUsedNode::leftHandSlot(j));
  }
}

void FbxKeyWriter::addKeys(FbxAnimCurve* curve, const float* values, size_t stride, bool faceKeys) {
  if (curve == nullptr) return;
  for (size_t k = 0; k < blockTimes_.size(); ++k) {
    if (faceKeys && blockFace_[k] == 0) continue;
    curve->KeyModifyBegin();
    const int index = curve->KeyAdd(blockTimes_[k]);
    curve->KeySetValue(index, values[k * stride]);
    curve->KeySetInterpolation(index, interpolation_);
    curve->KeyModifyEnd();
  }
}

void FbxKeyWriter::flushKeys() {
  if (blockTimes_.empty()) return;
  size_t row = 0;
  // row advances as in writeFrame, so curve n reads row n: with 20 rotation curves the hips take
  // rows 0..2 and the last angle row 62, each row kBlockKeySets floats.
  for (int c = 0; c < 3; ++c) addKeys(translationCurves_[static_cast<size_t>(c)], &blockValues_[row++ * kBlockKeySets], 1, false);
  for (const auto& entry : rotationCurves_)
    for (int c = 0; c < 3; ++c) addKeys(entry.second[static_cast<size_t>(c)], &blockValues_[row++ * kBlockKeySets], 1, false);
  // Face weights are interleaved, 52 per key set, so a curve starts at its face index and steps by
  // 52.
  for (const FaceCurve& f : faceCurves_) addKeys(f.curve, &blockWeights_[static_cast<size_t>(f.face)], kFaceChannelCount, true);
  blockTimes_.clear();
  blockFace_.clear();
}

bool FbxKeyWriter::writeFrame(double rate, const double root[3], const double body[kBodyJointCount][4],
                              const double right[kHandJointCount][4], const double left[kHandJointCount][4],
                              const int32_t* face) {
  computeValues(root, body, right, left);
  ++keyCount_;
  // The first key set sits at time 0 and is not unwrapped; rate 30 puts each later one about
  // 0.0333 s after the previous.
  if (keyCount_ == 1) {
    time_ = 0.0;
  } else {
    time_ += 1.0 / rate;
    unwrapAnglesToPrevious(angles_, previousAngles_, kAllJointCount);
  }
  std::memcpy(previousAngles_, angles_, sizeof angles_);

  if (!started_) collectCurves();
  facePresent_ = face != nullptr;
  if (facePresent_) {
    for (int k = 0; k < kFaceChannelCount; ++k) faceWeights_[k] = face[k];
    // Face curves are looked up at the first key set with weights; flushing first adds the waiting
    // keys while faceCurves_ is still empty, and curves are cleared only when the job's first key
    // set brings weights.
    if (!started_ || faceCurves_.empty()) {
      // The face curves of the first key set that carries face weights, in key order; a curve
      // that serves several weights takes the last one's.
      flushKeys();
      faceCurves_.clear();
      for (const BlendShapeMesh& mesh : nodes_->faceMeshes()) {
        for (const BlendShapeMatch& m : mesh.matches) {
          FbxAnimCurve* curve = mesh.geometry->GetShapeChannel(m.deformer, m.channel, layer_, true);
          if (curve == nullptr) continue;
          if (!started_) {
            curve->KeyClear();
            curve->KeyReserve(expectedKeySets_);
          }
          faceCurves_.push_back({curve, m.face});
        }
      }
    }
  }

  // The key set waits in the block; each curve takes the block's keys in one go.
  const size_t k = blockTimes_.size();
  const size_t rows = 3 + 3 * rotationCurves_.size();
  if (blockValues_.size() < rows * kBlockKeySets) blockValues_.resize(rows * kBlockKeySets);
  if (blockWeights_.size() < kFaceChannelCount * kBlockKeySets) blockWeights_.resize(kFaceChannelCount * kBlockKeySets);
  size_t row = 0;
  for (int c = 0; c < 3; ++c) blockValues_[row++ * kBlockKeySets + k] = rootTranslation_[c];
  for (const auto& entry : rotationCurves_)
    for (int c = 0; c < 3; ++c) blockValues_[row++ * kBlockKeySets + k] = angles_[entry.first][c];
  // Without face weights faceWeights_ still holds earlier values, but blockFace_ marks the key set
  // so addKeys skips it.
  for (int w = 0; w < kFaceChannelCount; ++w) blockWeights_[k * kFaceChannelCount + static_cast<size_t>(w)] = static_cast<float>(faceWeights_[w]);
  fbx::FbxTime t;
  t.SetSecondDouble(time_);
  blockTimes_.push_back(t);
  blockFace_.push_back(facePresent_ ? 1 : 0);
  // started_ is set after the first pass, so curve collection and face curve clearing happen for
  // the first key set only.
  if (blockTimes_.size() == kBlockKeySets) flushKeys();
  started_ = true;
  return true;
}

void FbxKeyWriter::finish() {
  flushKeys();
  if (stack_ == nullptr || keyCount_ == 0) return;
  fbx::FbxTime last;
  last.SetSecondDouble(time_);
  auto widened = [&](const fbx::FbxTimeSpan& span) {
    // A 0-to-0 span counts as unset and becomes 0 to the last key's time; any other span only
    // widens: 1 s to 4 s with the last key at 10 s becomes 0 to 10 s.
    const bool empty = span.GetStart().Get() == 0 && span.GetStop().Get() == 0;
    const fbx::FbxTime start = empty ? fbx::FbxTime(0) : std::min(span.GetStart(), fbx::FbxTime(0));
    const fbx::FbxTime stop = empty ? last : std::max(span.GetStop(), last);
    return fbx::FbxTimeSpan(start, stop);
  };
  stack_->SetLocalTimeSpan(widened(stack_->GetLocalTimeSpan()));
  stack_->SetReferenceTimeSpan(widened(stack_->GetReferenceTimeSpan()));
  if (scene_ != nullptr) {
    fbx::FbxTimeSpan timeline;
    scene_->GetGlobalSettings().GetTimelineDefaultTimeSpan(timeline);
    scene_->GetGlobalSettings().SetTimelineDefaultTimeSpan(widened(timeline));
  }
}

}  // namespace kinolyt
