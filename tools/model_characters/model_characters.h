// Characters built through the FBX kit's scene calls, in the rig styles that users' models come
// in, for writing motion onto them in tests and benchmarks. Every character stands in a T-pose
// with the SDK's joint names (optionally prefixed) and carries one animation stack "Take 001" of
// a few keys, a mesh "Body" with the material "Skin", and optionally a mesh "Face" whose blend
// shape has the 52 face channels under ARKit-like names ("blendShape1.eyeBlinkLeft", ...) and one
// channel that matches no face weight.
//
// The joint positions are given in the internal axes of the SDK (x the character's right, y the
// way it faces, z up; metres) and placed on the model's axes in centimetres: Y up facing +Z with
// its right at -X (internal x = -X, y = +Z, z = +Y), or Z up facing -Y with its right at -X
// (internal x = -X, y = -Y, z = +Z). Each node's translation is computed from its parent's global
// transform, so the joints land on those positions whatever rotations the rig style puts on the
// way.
#pragma once

#include <string>

#include "platform/fbx/fbx_kit.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt::characters {

struct ModelCharacterOptions {
  bool zUp = false;
  // Rest orientations: every joint node turned by a local rotation of its own (and, with
  // preRotations, a pre-rotation as well); without them every initial global rotation is the
  // identity.
  bool rotatedRests = false;
  bool preRotations = false;
  // Rotation orders 0..5 spread over the joints, and spherical XYZ (6) on every seventh joint
  // (Assimp does not read that order: it drops the rotation of such nodes).
  bool mixedRotationOrders = false;
  bool sphericalOrders = false;
  // A turned (and scaled, see rootScale) "Reference" node above the Hips, helper nodes between
  // Spine and Spine1 and between RightLowerArm and RightHand, and a limb (not limb node) between
  // LeftUpperLeg and LeftLowerLeg.
  bool helperNodes = false;
  double rootScale = 1.0;
  // Without Spine3 the neck and shoulders hang from Spine2.
  bool spine3 = true;
  // Fingers per hand from the thumb on (5 all; 3: thumb, index and middle; 0 none).
  int fingers = 5;
  bool face = true;
  std::string prefix;  // before every joint name, e.g. "Character1_"
};

struct ModelCharacter {
  fbx::FbxManager* manager = nullptr;  // the caller destroys it
  fbx::FbxScene* scene = nullptr;
  fbx::FbxAnimStack* stack = nullptr;  // "Take 001"
  fbx::FbxAnimLayer* layer = nullptr;
};

inline constexpr int kOriginalKeys = 4;  // keys of each curve of "Take 001", 0.1 s apart
inline constexpr const char* kOriginalStackName = "Take 001";
inline constexpr int kFaceChannels = kFaceChannelCount + 1;  // the 52 and one that matches none

// The joint positions of every character (internal axes, metres): body 0..22, right hand 23..42,
// left hand 43..62.
void characterJointPositions(double out[kAllJointCount][3]);
// The same on a character's model axes, in centimetres (before the Reference node's turn).
void toModelAxes(const ModelCharacterOptions& options, const double internal[3], double model[3]);
// Whether a joint slot (0..62) has a node in a character of these options.
bool hasJoint(const ModelCharacterOptions& options, int slot);
// The ARKit-like channel name of face weight k ("eyeBlinkLeft").
std::string arkitName(int k);

ModelCharacter buildModelCharacter(const ModelCharacterOptions& options);
// Builds and writes a character (writer format 0 binary, 1 ASCII); false when it cannot be written.
bool saveModelCharacter(const ModelCharacterOptions& options, const std::string& path, int writerFormat = 0);

}  // namespace kinolyt::characters
