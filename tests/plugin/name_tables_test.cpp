// The plug-in's name tables against the names the host stand-in's rig builders give, which were
// written separately from the plug-in's tables.
#include "plugin/name_tables.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/maya/testing/rig_names.h"
#include "plugin/face_slots.h"

namespace kinolyt::plugin {
namespace {

namespace rig = maya::testing;

TEST(NameTablesTest, BodyTablesMatchTheHumanIkJointSet) {
  for (int j = 0; j < 23; ++j) {
    SCOPED_TRACE(j);
    EXPECT_STREQ(kHikBodyBoneNames[j], rig::kBodyJoints[j].name);
    EXPECT_EQ(kHikBodySlotIds[j], rig::kBodyJoints[j].slot);
    EXPECT_EQ(kBodyParentIndex[j], rig::kBodyJoints[j].parent);
  }
  EXPECT_STREQ(kBodyBoneNames[1], "RightUpperLeg");
  EXPECT_STREQ(kBodyBoneNames[22], "LeftHand");
}

TEST(NameTablesTest, HandTablesMatchTheHumanIkJointSet) {
  for (int j = 0; j < 20; ++j) {
    SCOPED_TRACE(j);
    EXPECT_STREQ(kHikFingerNames[j], rig::kRightHandJoints[j].name);
    EXPECT_STREQ(kHikFingerNames[20 + j], rig::kLeftHandJoints[j].name);
    EXPECT_EQ(kHikRightHandSlotIds[j], rig::kRightHandJoints[j].slot);
    EXPECT_EQ(kHikLeftHandSlotIds[j], rig::kLeftHandJoints[j].slot);
    EXPECT_EQ(kHandParentIndex[j], rig::kRightHandJoints[j].parent);
    EXPECT_EQ(kHandParentIndex[j], rig::kLeftHandJoints[j].parent);

    // The created names of the left hand are those of the right with "Left" for "Right".
    std::string right = kFingerNames[j];
    ASSERT_EQ(right.rfind("Right", 0), 0u);
    EXPECT_EQ("Left" + right.substr(5), kFingerNames[20 + j]);
  }
  // Row 0 of each hand is the body's hand joint.
  EXPECT_STREQ(kFingerNames[0], kBodyBoneNames[18]);
  EXPECT_STREQ(kFingerNames[20], kBodyBoneNames[22]);
  EXPECT_EQ(kHikRightHandSlotIds[0], kHikBodySlotIds[18]);
  EXPECT_EQ(kHikLeftHandSlotIds[0], kHikBodySlotIds[22]);
  EXPECT_STREQ(kFingerNames[1], "RightThumb");
  EXPECT_STREQ(kFingerNames[4], "RightIndexFinger");
}

TEST(NameTablesTest, ControllerAndFaceNamesMatchTheRigs) {
  for (int i = 0; i < 70; ++i) EXPECT_STREQ(kMetaHumanControllerNames[i], rig::kMetaHumanControllerNames[i]) << i;
  for (int i = 0; i < 46; ++i) EXPECT_STREQ(kPanelControllerNames[i], rig::kPanelControllerNames[i]) << i;
  for (int i = 0; i < 52; ++i) EXPECT_STREQ(kFaceSlotNames[i], rig::kFaceChannelNames[i]) << i;
}

}  // namespace
}  // namespace kinolyt::plugin
