// The generated skeleton of the FBX export: the export modes, the table of its 76 node names
// (FbxNodeNames) and where each joint, End node and finger sits in that table.
//
// Table order: the body chain in joint order with an End node after each toe, the head and each
// hand (indices 0 to 27), then the right hand's fingers (28 to 51) and the left hand's (52 to 75),
// each finger's joints followed by its End node. Which nodes a scene has depends on the mode:
//   1 body only            the 28 nodes 0 to 27;
//   2, 3 body and hands    74 nodes: all but "RightHandEnd" and "LeftHandEnd" (the fingers hang
//                          from "RightHand" and "LeftHand");
//   4 right hand only      "RightHand" and its 24 finger nodes (28 to 51);
//   5 left hand only       "LeftHand" and its 24 finger nodes (52 to 75).
#pragma once

#include <cstdint>

#include "sdk/motion/joint_set.h"

namespace kinolyt {

struct FbxExportMode {
  enum : int32_t {
    Body = 1,
    BodyHands = 2,
    HandsBody = 3,  // handled exactly like BodyHands
    RightHand = 4,
    LeftHand = 5,
  };
  static bool withBody(int mode) { return mode == Body || mode == BodyHands || mode == HandsBody; }
  static bool withHands(int mode) { return mode == BodyHands || mode == HandsBody; }
  static bool handOnly(int mode) { return mode == RightHand || mode == LeftHand; }
};

inline constexpr int kFbxNodeCount = 76;
inline constexpr int kFbxBodyEnds = 5;  // right toe, left toe, head, right hand, left hand
inline constexpr int kFbxHandEnds = 5;  // thumb, index, middle, ring, pinky
inline constexpr int kFbxFingerCount = 5;

struct FbxBodyEnd {
  enum : int { RightToe = 0, LeftToe = 1, Head = 2, RightHand = 3, LeftHand = 4 };
};

// The node names, by table index; each writer holds its own copy.
class FbxNodeNames {
 public:
  FbxNodeNames();
  const char* operator[](int index) const { return names_[index]; }

 private:
  const char* names_[kFbxNodeCount];
};

// Table index of body joint j (0..22).
int fbxBodyNode(int joint);
// Table index of a body End node (FbxBodyEnd).
int fbxBodyEndNode(int end);
// Table index of hand joint k (0..19) of one hand; k 0 is the hand itself ("RightHand" or
// "LeftHand").
int fbxHandNode(HandSide side, int joint);
// Table index of the End node of finger f (0 thumb .. 4 pinky) of one hand.
int fbxHandEndNode(HandSide side, int finger);
// The last joint of finger f (hand joint index): 3, 7, 11, 15, 19.
int fbxFingerLastJoint(int finger);
// Whether a scene of the mode has the node.
bool fbxNodeInMode(int index, int mode);

}  // namespace kinolyt
