#include "sdk/fbx/fbx_stream_writer.h"

#include <cstring>

#include "sdk/fbx/fbx_context.h"
#include "sdk/fbx/fbx_skeleton_layout.h"

namespace kinolyt {

using namespace fbx;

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

void FbxStreamWriter::destroyScene() {
  ready_ = 0;
  keys_.clear();
  layer_ = nullptr;
  for (FbxNode*& n : nodes_) n = nullptr;
  scene_ = nullptr;
  if (manager_ != nullptr) manager_->Destroy();
  manager_ = nullptr;
}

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
  return true;
}

void FbxStreamWriter::reserveKeySets(size_t count) { keys_.reserve(count); }

bool FbxStreamWriter::writeTposeFrame(double rate, const double body[kBodyJointCount][3],
                                      const double bodyQuats[kBodyJointCount][4],
                                      const double rightQuats[kHandJointCount][4],
                                      const double leftQuats[kHandJointCount][4]) {
  if (ready_ == 0 || withHands_ != 1) return false;
  positionToFbxAxes(body[BodyJoint::Hips], root_);
  double quats[kBodyJointCount][4];
  std::memcpy(quats, bodyQuats, sizeof quats);
  std::memcpy(quats[BodyJoint::RightHand], rightQuats[HandJoint::Hand], sizeof(double[4]));
  std::memcpy(quats[BodyJoint::LeftHand], leftQuats[HandJoint::Hand], sizeof(double[4]));
  bodyLocalEulerD(quats, bodyAngles_);
  handLocalEulerD(rightQuats, rightAngles_);
  handLocalEulerD(leftQuats, leftAngles_);
  return keySet(rate);
}

bool FbxStreamWriter::writeFrame(double rate, const float bodyPositions[kBodyJointCount][3],
                                 const int16_t bodyQuats[kBodyJointCount][4], const int16_t rightQuats[kHandJointCount][4],
                                 const int16_t leftQuats[kHandJointCount][4]) {
  storedQuatsToFloats(bodyQuats, bodyQuats_, kBodyJointCount);
  storedQuatsToFloats(rightQuats, rightQuats_, kHandJointCount);
  storedQuatsToFloats(leftQuats, leftQuats_, kHandJointCount);
  if (ready_ == 0 || withHands_ != 1) return false;
  positionToFbxAxes(bodyPositions[BodyJoint::Hips], root_);
  std::memcpy(bodyQuats_[BodyJoint::RightHand], rightQuats_[HandJoint::Hand], sizeof(float[4]));
  std::memcpy(bodyQuats_[BodyJoint::LeftHand], leftQuats_[HandJoint::Hand], sizeof(float[4]));
  bodyLocalEuler(bodyQuats_, bodyAngles_);
  handLocalEuler(rightQuats_, rightAngles_);
  handLocalEuler(leftQuats_, leftAngles_);
  return keySet(rate);
}

bool FbxStreamWriter::keySet(double rate) {
  ++keyCount_;
  if (keyCount_ == 1) {
    time_ = 0.0;
  } else {
    time_ += 1.0 / rate;
    unwrapAnglesToPrevious(bodyAngles_, previousBody_, kBodyJointCount);
    unwrapAnglesToPrevious(rightAngles_, previousRight_, kHandJointCount);
    unwrapAnglesToPrevious(leftAngles_, previousLeft_, kHandJointCount);
  }
  std::memcpy(previousBody_, bodyAngles_, sizeof previousBody_);
  std::memcpy(previousRight_, rightAngles_, sizeof previousRight_);
  std::memcpy(previousLeft_, leftAngles_, sizeof previousLeft_);
  addKeys();
  return true;
}

void FbxStreamWriter::addKeys() {
  float values[kCurveCount];
  float* value = values;
  auto put = [&](const float* v) {
    for (int c = 0; c < 3; ++c) *value++ = v[c];
  };
  put(root_);
  for (int j = 0; j < kBodyJointCount; ++j) put(bodyAngles_[j]);
  for (int k = 1; k < kHandJointCount; ++k) {
    put(rightAngles_[k]);
    put(leftAngles_[k]);
  }
  FbxTime t;
  t.SetSecondDouble(time_);
  keys_.add(t, values);
}

void FbxStreamWriter::flushKeys() { keys_.flush(); }

}  // namespace kinolyt
