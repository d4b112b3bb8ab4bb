// The scene part that both FBX writers build alike: the bind translations of one export, the
// generated skeleton's nodes (created and linked in one fixed order, which fixes the order of the
// objects in the file), the node "Reference" that carries the skeleton under the scene's root, and
// the bind pose.
#pragma once

#include "platform/fbx/fbx_kit.h"
#include "sdk/fbx/fbx_node_names.h"
#include "sdk/motion/joint_set.h"

namespace kinolyt {

// Bind translations, centimetres, file axes (see fbx_skeleton_layout.h).
struct FbxSkeletonOffsets {
  double body[kBodyJointCount][3];
  double bodyEnds[kFbxBodyEnds][3];
  double right[kHandJointCount][3];
  double rightEnds[kFbxHandEnds][3];
  double left[kHandJointCount][3];
  double leftEnds[kFbxHandEnds][3];
};

// The offsets of the parts a mode uses, from T-poses in metres and internal axes; a part the mode
// does not use is left as it is (its T-pose may be null).
void computeFbxOffsets(int mode, const double (*body)[3], const double (*right)[3], const double (*left)[3],
                       FbxSkeletonOffsets& out);

// Node references of one scene, by FbxNodeNames index; null for the nodes the scene lacks.
using FbxSkeletonNodes = fbx::FbxNode* [kFbxNodeCount];

// Creates the mode's skeleton in `scene` (each node with a skeleton attribute of its name, its
// skeleton type, display size and bind translation), "Reference" under the scene's root with the
// top node ("Hips", or the hand in a hand-only scene) under it, and the bind pose ("A Bind Tpose"
// with the body, "A Bind Pose" for a hand alone). `nodes` is emptied first. False, with nothing
// created, for a mode outside 1 to 5.
bool buildFbxSkeleton(fbx::FbxScene* scene, int mode, const FbxSkeletonOffsets& offsets, const FbxNodeNames& names,
                      FbxSkeletonNodes& nodes);

// The top node of a mode's skeleton.
int fbxTopNode(int mode);

// Sets the scene's time mode to a take's frame rate (frames per second): its standard mode, or a
// custom rate when none has it. The writers key frames of the take only (the T-pose at 0 and one
// frame every fb + 1), so every key lies on a frame of this rate whatever the frames between
// keys, and readers that place keys on frames of the time mode (Blender rounds the rate to a whole
// number) time them as they are, where a time mode of the keys' own rate (12.5 for 25 frames per
// second keyed every other frame) would be played stretched or shrunk. A rate that is not above 0
// (no frames) leaves the time mode to the kit.
void setFbxTakeFrameRate(fbx::FbxScene* scene, double fps);

}  // namespace kinolyt
