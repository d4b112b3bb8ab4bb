/*
 * Checks the frame record helpers by their bytes and layout. Each clear function must leave a
 * record wholly zero, apart from the −1 frame index of the motion and model records, and chosen
 * fields must read back as expected afterwards. It also pins the relative placement of gesture and
 * joint blocks. The joint tables are checked for hand roots shared with the body, side-prefixed
 * finger names, names distinct across the set, parent chains that reach the hips, and fingers laid
 * out as consecutive runs from the hand.
 */
#include "sdk/motion/frame_records.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace kinolyt {
namespace {

// Fills a record with a non-zero byte pattern, clears it, and returns the offsets of the bytes
// that did not become zero.
template <typename Record, typename Clear>
std::vector<size_t> nonZeroBytesAfterClear(Clear clear) {
  Record record;
  // The memset covers padding as well as fields, and the scan reads every byte, so a clear
  // function has to zero padding too.
  std::memset(&record, 0xA5, sizeof record);
  clear(record);
  std::vector<size_t> offsets;
  const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    if (bytes[i] != 0) offsets.push_back(i);
  }
  return offsets;
}

// Offsets offset to offset + count − 1; e.g. bytesOf(8, 4) is {8, 9, 10, 11}.
std::vector<size_t> bytesOf(size_t offset, size_t count) {
  std::vector<size_t> v;
  for (size_t i = 0; i < count; ++i) v.push_back(offset + i);
  return v;
}

TEST(FrameRecords, ClearSetsEveryByteToZeroExceptTheFrameIndexOfTheInputRecords) {
  // The input records keep frame index -1 (all four bytes 0xFF); the outputs are wholly zero.
  EXPECT_EQ(nonZeroBytesAfterClear<MotionFrame>(clearMotionFrame),
            bytesOf(offsetof(MotionFrame, frameIndex), 4));
  EXPECT_EQ(nonZeroBytesAfterClear<ModelFrame>(clearModelFrame),
            bytesOf(offsetof(ModelFrame, frameIndex), 4));
  EXPECT_TRUE(nonZeroBytesAfterClear<CalculatedFrame>(clearCalculatedFrame).empty());
  EXPECT_TRUE(nonZeroBytesAfterClear<CalculatedFramePlus>(clearCalculatedFramePlus).empty());
}

TEST(FrameRecords, ClearedFieldsReadAsDescribed) {
  MotionFrame motion;
  std::memset(&motion, 0x5A, sizeof motion);
  clearMotionFrame(motion);
  EXPECT_EQ(motion.frameIndex, -1);
  for (const auto& q : motion.bodyRotation) {
    EXPECT_EQ(q[0], 0.0);  // an all-zero quaternion, not the identity
  }
  // The last left-hand joint, so the check reaches the end of that block.
  EXPECT_EQ(motion.leftRotation[kHandJointCount - 1][0], 0.0);

  ModelFrame model;
  std::memset(&model, 0x5A, sizeof model);
  clearModelFrame(model);
  EXPECT_EQ(model.frameIndex, -1);
  EXPECT_EQ(model.leftPart.rotation[0], 0.0);

  CalculatedFrame calculated;
  std::memset(&calculated, 0x5A, sizeof calculated);
  clearCalculatedFrame(calculated);
  // Unlike the motion and model records, the calculated record's frame index is cleared to 0.
  EXPECT_EQ(calculated.frameIndex, 0);
  EXPECT_EQ(calculated.leftGesture, 0);
  EXPECT_EQ(calculated.rightGesture, 0);
}

TEST(FrameRecords, GesturesAreStoredLeftThenRightWhileJointsAreRightThenLeft) {
  // offsetof pins only the order of blocks, not their sizes.
  EXPECT_LT(offsetof(CalculatedFrame, leftGesture), offsetof(CalculatedFrame, rightGesture));
  EXPECT_LT(offsetof(CalculatedFrame, rightPosition), offsetof(CalculatedFrame, leftPosition));
  EXPECT_LT(offsetof(CalculatedFramePlus, leftGesture), offsetof(CalculatedFramePlus, rightGesture));
  EXPECT_LT(offsetof(CalculatedFramePlus, rightRotation), offsetof(CalculatedFramePlus, leftRotation));
}

TEST(JointSet, HandRootsAreTheBodyHands) {
  EXPECT_EQ(kBodyJointNames[BodyJoint::RightHand], "RightHand");
  // Hand entry 0 is the hand itself and carries the body joint's name, at body index 18 on the
  // right and 22 on the left.
  EXPECT_EQ(kRightHandJointNames[HandJoint::Hand], kBodyJointNames[18]);
  EXPECT_EQ(kBodyJointNames[BodyJoint::LeftHand], "LeftHand");
  EXPECT_EQ(kLeftHandJointNames[HandJoint::Hand], kBodyJointNames[22]);
  EXPECT_EQ(kRightHandBodyJoint, 18);
  EXPECT_EQ(kLeftHandBodyJoint, 22);
}

TEST(JointSet, SidePrefixedHandNamesFollowTheShortNames) {
  // Entry 0 is skipped because it is the body's hand joint, checked above.
  for (int j = 1; j < kHandJointCount; ++j) {
    EXPECT_EQ(std::string(kRightHandJointNames[j]), "Right" + std::string(kHandJointNames[j]));
    EXPECT_EQ(std::string(kLeftHandJointNames[j]), "Left" + std::string(kHandJointNames[j]));
  }
  EXPECT_EQ(kRightHandJointNames[3], "RightThumbFinger2");
  EXPECT_EQ(kLeftHandJointNames[19], "LeftPinkyFinger3");
}

TEST(JointSet, NamesAreDistinctAcrossTheWholeSet) {
  // Hand entry 0 is left out since it repeats a body joint. A set shrinks only on duplicates, so a
  // size of body count + 2·(hand count − 1) proves every name distinct.
  std::set<std::string_view> names(kBodyJointNames.begin(), kBodyJointNames.end());
  names.insert(kRightHandJointNames.begin() + 1, kRightHandJointNames.end());
  names.insert(kLeftHandJointNames.begin() + 1, kLeftHandJointNames.end());
  EXPECT_EQ(names.size(), static_cast<size_t>(kBodyJointCount + 2 * (kHandJointCount - 1)));
  std::set<std::string_view> face(kFaceChannelNames.begin(), kFaceChannelNames.end());
  EXPECT_EQ(face.size(), static_cast<size_t>(kFaceChannelCount));
  EXPECT_EQ(kFaceChannelNames.front(), "BrowDownLeft");
  EXPECT_EQ(kFaceChannelNames[24], "JawOpen");
  EXPECT_EQ(kFaceChannelNames.back(), "TongueOut");
}

// Every chain of the skeleton: walking parents from a joint must reach the root through exactly
// the joints a person would name.
std::string chainToRoot(int joint, const std::array<int, kBodyJointCount>& parents,
                        const std::array<std::string_view, kBodyJointCount>& names) {
  std::string chain(names[joint]);
  // Follows parents until a negative index, the root's marker, joining the names with "<".
  for (int j = parents[joint]; j >= 0; j = parents[j]) chain += "<" + std::string(names[j]);
  return chain;
}

TEST(JointSet, BodyParentChainsFollowTheSkeleton) {
  EXPECT_EQ(chainToRoot(BodyJoint::RightToe, kBodyJointParents, kBodyJointNames),
            "RightToe<RightFoot<RightLowerLeg<RightUpperLeg<Hips");
  EXPECT_EQ(chainToRoot(BodyJoint::LeftToe, kBodyJointParents, kBodyJointNames),
            "LeftToe<LeftFoot<LeftLowerLeg<LeftUpperLeg<Hips");
  EXPECT_EQ(chainToRoot(BodyJoint::Head, kBodyJointParents, kBodyJointNames),
            "Head<Neck<Spine3<Spine2<Spine1<Spine<Hips");
  EXPECT_EQ(chainToRoot(BodyJoint::RightHand, kBodyJointParents, kBodyJointNames),
            "RightHand<RightLowerArm<RightUpperArm<RightShoulder<Spine3<Spine2<Spine1<Spine<Hips");
  EXPECT_EQ(chainToRoot(BodyJoint::LeftHand, kBodyJointParents, kBodyJointNames),
            "LeftHand<LeftLowerArm<LeftUpperArm<LeftShoulder<Spine3<Spine2<Spine1<Spine<Hips");
}

TEST(JointSet, HandParentsStartEveryFingerAtTheHand) {
  // Finger bases hang from the hand; the thumb has three joints, every other finger four.
  int fingerBases = 0;
  std::vector<int> lengths;
  for (int j = 1; j < kHandJointCount; ++j) {
    // A finger base has parent 0, the hand, and any other joint must hang from the joint just
    // before it, so each finger is one consecutive run. A non-base joint 1 fails the ASSERT, so
    // lengths is never empty when back() is used.
    if (kHandJointParents[j] == 0) {
      ++fingerBases;
      lengths.push_back(1);
    } else {
      ASSERT_EQ(kHandJointParents[j], j - 1) << kRightHandJointNames[j];
      ++lengths.back();
    }
  }
  EXPECT_EQ(fingerBases, 5);
  // 3 + 4·4 = 19 finger joints follow the hand at entry 0.
  EXPECT_EQ(lengths, (std::vector<int>{3, 4, 4, 4, 4}));
  EXPECT_EQ(kHandJointParents[0], -1);
}

}  // namespace
}  // namespace kinolyt
