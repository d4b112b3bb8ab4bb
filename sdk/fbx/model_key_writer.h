// FbxKeyWriter: turns solved frames into animation keys on the nodes and blend-shape channels of a
// user's character that Fbx_GetUsedNode found. Per key set it converts the hips position into the
// translation of the model's hips node, every joint's rotation into the local Euler angles the
// model's node needs in its own rotation order and frame, and the 52 face weights into values of
// the blend-shape channels' DeformPercent curves.
//
// Rotations: a frame brings each joint's global rotation R_s relative to the T-pose, in the
// internal axes; moved onto the model's axes it turns the node's initial global rotation G_s into
// N_s = R_s * G_s. The node's actual parent then stands at R_q * G_q * O_s (q its keyed parent
// slot, O_s its parent offset; O_s alone for the Hips and for a node no keyed node moves), and its
// pre-rotation is A_s, so its local rotation is L_s = (P_s * A_s)^-1 * N_s, decomposed in the node's
// rotation order. Every matched node thus turns by exactly its joint's rotation, whatever the rest
// orientations of the rig. Quaternions of the frames are (w, x, y, z), all others the FBX kit's
// (x, y, z, w).
//
// The hips translation: the internal position (metres) on the model's axes in centimetres, taken
// into the frame of the hips node's parent (its initial global translation, rotation and scaling).
//
// One key writer serves one job on the worker's thread: the stack is chosen once, then writeFrame
// is called for the T-pose and for every kept frame, then finish. The first key set empties the
// curves it keys (whatever they held before), later ones append. Key sets wait in blocks of 2,048
// and each curve takes a block's keys in one go (a long take fills hundreds of curves, and one
// curve at a time keeps the memory it writes together); finish adds the last block.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/fbx/fbx_kit.h"
#include "sdk/fbx/model_node_lookup.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

inline constexpr const char* kKeyWriterStackName = "KYAnimStack";
inline constexpr const char* kKeyWriterLayerName = "KYAnimLayer";

class FbxKeyWriter {
 public:
  FbxKeyWriter() = default;

  // UsedAnimStack 0, 1 or 2 (the worker passes 0 for anything else).
  void setAnimStackMode(int32_t mode) { animStackMode_ = mode; }
  void setNodeSet(const Fbx_GetUsedNode* nodes) { nodes_ = nodes; }
  void setInterpolation(int32_t interpolation) { interpolation_ = interpolation; }

  // Chooses the stack and its layer: mode 0 the scene's first stack, mode 1 the first stack named
  // "KYAnimStack"; when there is none, or in mode 2, a new stack named "KYAnimStack" (mode 2:
  // "KYAnimStack_" and the local date and time, YYYYMMDDhhmmss). The stack's first layer, or a new
  // "KYAnimLayer". The chosen stack is not made the scene's current one.
  void selectAnimStack(fbx::FbxScene* scene);

  // One key set at the next time (0 for the first, then 1 / rate later each; rate is key sets per
  // second and must be above 0). root: the hips position, metres, internal axes; body, right, left:
  // the global rotations (w, x, y, z) of the 23 + 20 + 20 joints relative to the T-pose, internal
  // axes; face: 52 weights 0..100, or null for none. Angles are unwrapped against the previous key
  // set's. Always true.
  bool writeFrame(double rate, const double root[3], const double body[kBodyJointCount][4],
                  const double right[kHandJointCount][4], const double left[kHandJointCount][4],
                  const int32_t* face);

  // The number of key sets the job expects to write: each curve makes room for that many keys when
  // the first key set is written, so a long take does not grow its key arrays step by step.
  void expectKeySets(size_t count) { expectedKeySets_ = count; }

  // Adds the keys still waiting, and widens the chosen stack's time spans (and the scene's
  // timeline) to cover the keys written, so that readers play every key. Called once after the
  // last key set.
  void finish();

  fbx::FbxAnimStack* animStack() const { return stack_; }
  fbx::FbxAnimLayer* animLayer() const { return layer_; }
  int32_t keyCount() const { return keyCount_; }
  double time() const { return time_; }
  const float* rootTranslation() const { return rootTranslation_; }
  // The current angles (x, y, z degrees) of a slot (0..62).
  const float* angles(int slot) const { return angles_[slot]; }

 private:
  struct FaceCurve {
    fbx::FbxAnimCurve* curve;
    int32_t face;
  };
  void computeValues(const double root[3], const double body[kBodyJointCount][4],
                     const double right[kHandJointCount][4], const double left[kHandJointCount][4]);
  void collectCurves();
  // Adds the block's keys to a curve: value k at values[k * stride]; face keys only for the key
  // sets that carried face weights.
  void addKeys(fbx::FbxAnimCurve* curve, const float* values, size_t stride, bool faceKeys);
  void flushKeys();

  int32_t animStackMode_ = 0;
  const Fbx_GetUsedNode* nodes_ = nullptr;
  fbx::FbxScene* scene_ = nullptr;
  fbx::FbxAnimStack* stack_ = nullptr;
  fbx::FbxAnimLayer* layer_ = nullptr;
  int32_t interpolation_ = 8;
  int32_t keyCount_ = 0;
  double time_ = 0.0;
  float rootTranslation_[3] = {};
  float angles_[kAllJointCount][3] = {};
  float previousAngles_[kAllJointCount][3] = {};
  bool facePresent_ = false;
  int32_t faceWeights_[kFaceChannelCount] = {};
  bool started_ = false;
  size_t expectedKeySets_ = 0;

  // The curves of the job, looked up (and created) once at the first key set, in key order.
  std::array<fbx::FbxAnimCurve*, 3> translationCurves_{};
  std::vector<std::pair<int, std::array<fbx::FbxAnimCurve*, 3>>> rotationCurves_;
  std::vector<FaceCurve> faceCurves_;

  static constexpr size_t kBlockKeySets = 2048;
  std::vector<fbx::FbxTime> blockTimes_;
  std::vector<uint8_t> blockFace_;
  std::vector<float> blockValues_;   // row per translation and rotation curve, kBlockKeySets each
  std::vector<float> blockWeights_;  // the 52 face weights of each key set
};

}  // namespace kinolyt
