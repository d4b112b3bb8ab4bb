// The joint tree of the BVH export: joint, End Site and channel counts for every naming scheme,
// with and without hands and for every root; names; End Site placement; offsets with their
// negative zeros; the scheme-1 forearm turn; rotation orders kept across exports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "sdk/files/data_import.h"
#include "sdk/files/export_bvh.h"
#include "tools/performer/tpose.h"

namespace kinolyt {
namespace {

// Counts read from a HIERARCHY text.
struct TreeCounts {
  int joints = 0;     // ROOT and JOINT lines
  int endSites = 0;
  int channels = 0;   // sum of the CHANNELS counts
  // Lines holding only { or } after their tabs; every block the tree writes opens and closes once.
  int opens = 0;
  int closes = 0;
  // Joint names in text order, duplicates kept.
  std::vector<std::string> names;
};

TreeCounts countTree(const std::string& text) {
  TreeCounts t;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    // Only leading tabs are stripped, and a line of nothing but tabs becomes empty.
    const size_t start = line.find_first_not_of('\t');
    const std::string s = start == std::string::npos ? "" : line.substr(start);
    // rfind(prefix, 0) == 0 is a starts-with test.
    if (s.rfind("ROOT ", 0) == 0 || s.rfind("JOINT ", 0) == 0) {
      ++t.joints;
      t.names.push_back(s.substr(s.find(' ') + 1));
    } else if (s == "End Site") {
      ++t.endSites;
    } else if (s.rfind("CHANNELS ", 0) == 0) {
      // Index 9 is just past "CHANNELS ", where the count begins.
      t.channels += std::stoi(s.substr(9));
    } else if (s == "{") {
      ++t.opens;
    } else if (s == "}") {
      ++t.closes;
    }
  }
  return t;
}

class BvhTree : public ::testing::Test {
 protected:
  DataImport take;  // never imported: the tree is built from given T-poses
  // The exporter is built over the never-imported take.
  std::unique_ptr<ExportBvh> bvh = std::make_unique<ExportBvh>(take);
  performer::Tpose tpose = performer::makeTpose();

  // Values of the T-pose row (identity rotations) for the tree as it is.
  int rowCount(int root) {
    float identity[kBodyJointCount][4] = {};
    for (auto& q : identity) q[0] = 1.0f;
    const float position[3] = {0, 0, 0};
    double values[ExportBvh::kMaxChannels];
    return bvh->frameChannelValues(root, position, identity, identity, identity, values);
  }
};

struct CountCase {
  int scheme;
  bool hands;
  int root;
  int joints;
  int endSites;
};

TEST_F(BvhTree, JointEndSiteAndChannelCountsForEverySchemeHandsAndRoot) {
  // For scheme 0 with hands and root 0: 61 joints, 13 End Sites, 6 + 3 x 60 = 186 channels and 3 +
  // 3 x 61 = 186 row values. Scheme 1 drops four finger joints per hand, so 61 becomes 53 and a
  // hand root's 20 becomes 16.
  const CountCase cases[] = {
      {0, false, 0, 23, 5},  {1, false, 0, 23, 5},  {0, true, 0, 61, 13},  {1, true, 0, 53, 13},
      {0, false, 18, 1, 1},  {0, false, 22, 1, 1},  {1, false, 18, 1, 1},  {0, true, 18, 20, 5},
      {0, true, 22, 20, 5},  {1, true, 18, 16, 5},  {1, true, 22, 16, 5},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE("scheme " + std::to_string(c.scheme) + (c.hands ? " hands" : " body") + " root " +
                 std::to_string(c.root));
    ASSERT_TRUE(bvh->setSkeleton(c.scheme, 3, tpose.body, c.hands ? tpose.right : nullptr,
                                 c.hands ? tpose.left : nullptr));
    bvh->prepareOffsets();
    const TreeCounts t = countTree(bvh->hierarchyText(c.root));
    EXPECT_EQ(t.joints, c.joints);
    EXPECT_EQ(t.endSites, c.endSites);
    // The root has 6 channels and every other joint has 3.
    EXPECT_EQ(t.channels, 6 + 3 * (c.joints - 1));
    // Each joint and each End Site writes one brace pair.
    EXPECT_EQ(t.opens, c.joints + c.endSites);
    EXPECT_EQ(t.closes, t.opens);
    // A row holds three root position values plus three rotations per joint.
    EXPECT_EQ(rowCount(c.root), 3 + 3 * c.joints);
    const std::set<std::string> distinct(t.names.begin(), t.names.end());
    EXPECT_EQ(distinct.size(), t.names.size()) << "every joint name is written once";
    EXPECT_EQ(distinct.count("NULL"), 0u);
    EXPECT_EQ(distinct.count(""), 0u);
  }
}

TEST_F(BvhTree, NamesOfBothSchemes) {
  struct NameCase {
    int scheme;
    std::vector<std::string> inOrder;  // a few joints in the order the HIERARCHY writes them
  };
  const NameCase cases[] = {
      {0, {"Hips", "RightUpperLeg", "RightLowerLeg", "RightFoot", "RightToe", "LeftUpperLeg", "Spine", "Spine3",
           "Neck", "Head", "RightShoulder", "RightHand", "RightThumbFinger", "RightThumbFinger2", "RightIndexFinger",
           "RightIndexFinger3", "RightPinkyFinger3", "LeftShoulder", "LeftHand", "LeftThumbFinger",
           "LeftPinkyFinger3"}},
      {1, {"Hips", "RightHip", "RightKnee", "RightAnkle", "RightToe", "LeftHip", "Chest", "Chest4", "Neck",
           "Head", "RightCollar", "RightShoulder", "RightElbow", "RightWrist", "RightFinger0", "RightFinger02",
           "RightFinger1", "RightFinger12", "RightFinger42", "LeftCollar", "LeftWrist", "LeftFinger0",
           "LeftFinger42"}},
  };
  for (const NameCase& c : cases) {
    ASSERT_TRUE(bvh->setSkeleton(c.scheme, 3, tpose.body, tpose.right, tpose.left));
    bvh->prepareOffsets();
    const std::vector<std::string> names = countTree(bvh->hierarchyText(0)).names;
    auto at = names.begin();
    for (const std::string& name : c.inOrder) {
      // Searching on from the last match checks order as well as presence. A missing name sends
      // every later search to the end.
      at = std::find(at, names.end(), name);
      EXPECT_NE(at, names.end()) << "scheme " << c.scheme << ": " << name << " missing or out of order";
    }
  }
  // The first joint of each long finger has no name in scheme 1 and is left out of the tree.
  EXPECT_EQ(bvh->jointNames().right(4), "NULL");
  EXPECT_EQ(bvh->jointNames().left(16), "NULL");
  EXPECT_EQ(bvh->bodyNode(BodyJoint::RightHand).childCount(), 5);
  // With right node 4 left out, node 5 hangs directly from the hand as its second child.
  EXPECT_EQ(bvh->bodyNode(BodyJoint::RightHand).children[1], &bvh->rightNode(5));
}

TEST_F(BvhTree, EndSitesExtendTheLastBoneAlongItsAxis) {
  ASSERT_TRUE(bvh->setSkeleton(0, 3, tpose.body, nullptr, nullptr));
  // A joint's End Site is its last child.
  const auto endOf = [&](int joint) { return bvh->bodyNode(joint).children.back(); };
  const double(*p)[3] = tpose.body;
  struct EndCase {
    int joint, before, axis;
    double factor;
  };
  // Each case gives the joint, the joint before it, the single axis extended and the fraction of
  // the last bone added. For joint 14, z gains 2.0 times its difference from joint 13.
  const EndCase cases[] = {{4, 3, 1, 0.2}, {8, 7, 1, 0.2}, {14, 13, 2, 2.0}, {18, 17, 0, 0.3}, {22, 21, 0, 0.3}};
  for (const EndCase& c : cases) {
    const BvhNode* end = endOf(c.joint);
    ASSERT_TRUE(end->isEndSite()) << c.joint;
    for (int k = 0; k < 3; ++k) {
      // Coordinates other than the chosen axis stay at the joint's own position.
      const double expected = k == c.axis ? p[c.joint][k] + c.factor * (p[c.joint][k] - p[c.before][k]) : p[c.joint][k];
      EXPECT_DOUBLE_EQ(end->position[k], expected) << "joint " << c.joint << " coordinate " << k;
    }
  }
  // Fingertips extend the last finger bone in all three coordinates.
  ASSERT_TRUE(bvh->setSkeleton(0, 3, tpose.body, tpose.right, tpose.left));
  // Right node 3 and left node 19 end their fingers, and each one's first child is the tip.
  const BvhNode* thumbTip = bvh->rightNode(3).children.at(0);
  const BvhNode* pinkyTip = bvh->leftNode(19).children.at(0);
  for (int k = 0; k < 3; ++k) {
    EXPECT_DOUBLE_EQ(thumbTip->position[k], tpose.right[3][k] + 0.858 * (tpose.right[3][k] - tpose.right[2][k]));
    EXPECT_DOUBLE_EQ(pinkyTip->position[k], tpose.left[19][k] + 0.882 * (tpose.left[19][k] - tpose.left[18][k]));
  }
}

TEST_F(BvhTree, ToeEndSiteOffsetKeepsItsNegativeZero) {
  // Toe straight ahead of the foot in y: the End Site lies at y = 0.20 + 0.2 x 0.10 = 0.22, with x
  // and z unchanged.
  tpose.body[3][0] = 0.09, tpose.body[3][1] = 0.10, tpose.body[3][2] = 0.05;
  tpose.body[4][0] = 0.09, tpose.body[4][1] = 0.20, tpose.body[4][2] = 0.05;
  ASSERT_TRUE(bvh->setSkeleton(0, 3, tpose.body, nullptr, nullptr));
  bvh->prepareOffsets();
  const BvhNode* end = bvh->bodyNode(4).children.at(0);
  EXPECT_NEAR(end->position[1], 0.22, 1e-12);
  // X = -100 x (0.09 - 0.09) gives -0, and the sign is kept.
  EXPECT_TRUE(std::signbit(end->offset[0]));
  const std::string text = bvh->hierarchyText(0);
  // The offset is (-0, 100 x 0, 100 x 0.02) after the axis swap. hierarchyText ends lines in \n,
  // and the toe's End Site sits six tabs deep.
  const std::string toeEnd = "\t\t\t\t\t\tOFFSET -0.0000 0.0000 2.0000\n";
  EXPECT_NE(text.find("\t\t\t\t\tEnd Site\n\t\t\t\t\t{\n" + toeEnd), std::string::npos) << text;
}

TEST_F(BvhTree, OffsetsAreTposeDifferencesInBvhAxesAndTheRootsOffsetIsZero) {
  ASSERT_TRUE(bvh->setSkeleton(0, 3, tpose.body, tpose.right, tpose.left));
  bvh->prepareOffsets();
  // The root's own offset is zero whatever its T-pose position.
  EXPECT_EQ(bvh->bodyNode(0).offset[0], 0.0);
  EXPECT_EQ(bvh->bodyNode(0).offset[1], 0.0);
  EXPECT_EQ(bvh->bodyNode(0).offset[2], 0.0);
  // Sum of offsets from the Hips to a fingertip = the tip's T-pose position relative to the Hips,
  // in centimetres, X = -x, Y = z, Z = y.
  const int chain[] = {9, 10, 11, 12, 15, 16, 17, 18};
  double sum[3] = {};
  for (int j : chain)
    for (int k = 0; k < 3; ++k) sum[k] += bvh->bodyNode(j).offset[k];
  for (int k : {8, 9, 10, 11})
    for (int c = 0; c < 3; ++c) sum[c] += bvh->rightNode(k).offset[c];
  const BvhNode* tip = bvh->rightNode(11).children.at(0);
  for (int c = 0; c < 3; ++c) sum[c] += tip->offset[c];
  const double* h = tpose.body[0];
  EXPECT_NEAR(sum[0], -100 * (tip->position[0] - h[0]), 1e-9);
  EXPECT_NEAR(sum[1], 100 * (tip->position[2] - h[2]), 1e-9);
  EXPECT_NEAR(sum[2], 100 * (tip->position[1] - h[1]), 1e-9);
  // A hand as ROOT keeps its offset from the forearm.
  EXPECT_NE(bvh->hierarchyText(18).find("ROOT RightHand\n{\n\tOFFSET -" ), std::string::npos);
}

TEST_F(BvhTree, SchemeOneTurnsTheForearmOffsets) {
  // Right forearm offset (10, 2, 0) and left (-10, 2, 0): x differences -0.1 and 0.1, z +0.02.
  tpose.body[17][0] = tpose.body[16][0] - 0.1, tpose.body[17][1] = tpose.body[16][1], tpose.body[17][2] = tpose.body[16][2] + 0.02;
  tpose.body[21][0] = tpose.body[20][0] + 0.1, tpose.body[21][1] = tpose.body[20][1], tpose.body[21][2] = tpose.body[20][2] + 0.02;
  const double kUnturned[2][3] = {{10, 2, 0}, {-10, 2, 0}};  // right, left
  // Turned, the right offset (10, 2, 0) becomes (-2, 10, 0) and the left offset (-10, 2, 0)
  // becomes (2, 10, 0).
  const double kTurned[2][3] = {{-2, 10, 0}, {2, 10, 0}};
  for (int scheme : {0, 1}) {
    ASSERT_TRUE(bvh->setSkeleton(scheme, 3, tpose.body, tpose.right, tpose.left));
    bvh->prepareOffsets();
    const double(*expected)[3] = scheme == 0 ? kUnturned : kTurned;
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(bvh->bodyNode(17).offset[c], expected[0][c], 1e-9) << "scheme " << scheme;
      EXPECT_NEAR(bvh->bodyNode(21).offset[c], expected[1][c], 1e-9) << "scheme " << scheme;
    }
    if (scheme == 0) continue;
    // Everything below the forearm turns with it, (X, Y, Z) := (-Y, X, Z); the upper arm does not.
    const double* p17 = tpose.body[17];
    const double* p18 = tpose.body[18];
    // Node 18's turned offset is written out from the T-pose differences: new X = -Y, new Y = X.
    EXPECT_NEAR(bvh->bodyNode(18).offset[0], -100 * (p18[2] - p17[2]), 1e-9);
    EXPECT_NEAR(bvh->bodyNode(18).offset[1], -100 * (p18[0] - p17[0]), 1e-9);
    EXPECT_NEAR(bvh->bodyNode(18).offset[2], 100 * (p18[1] - p17[1]), 1e-9);
    // The upper arm, node 16, keeps the plain X = -x mapping.
    EXPECT_NEAR(bvh->bodyNode(16).offset[0], -100 * (tpose.body[16][0] - tpose.body[15][0]), 1e-9);
  }
}

TEST_F(BvhTree, RotationOrderAndNamesPersistUnlessTheStartNamesValidValues) {
  // A new exporter starts at rotation order 3.
  EXPECT_EQ(bvh->rotationOrderText(), "Yrotation Xrotation Zrotation");
  // Order 7 is out of range. The call still succeeds but keeps the previous order.
  ASSERT_TRUE(bvh->setSkeleton(0, 7, tpose.body, nullptr, nullptr));
  EXPECT_EQ(bvh->rotationOrder(), 3);
  EXPECT_EQ(bvh->rotationOrderText(), "Yrotation Xrotation Zrotation");
  const char* texts[] = {"Zrotation Yrotation Xrotation", "Zrotation Xrotation Yrotation", "Yrotation Zrotation Xrotation",
                         "Yrotation Xrotation Zrotation", "Xrotation Yrotation Zrotation", "Xrotation Zrotation Yrotation"};
  for (int order = 0; order < 6; ++order) {
    ASSERT_TRUE(bvh->setSkeleton(0, order, tpose.body, nullptr, nullptr));
    EXPECT_EQ(bvh->rotationOrderText(), texts[order]);
    bvh->prepareOffsets();
    EXPECT_NE(bvh->hierarchyText(0).find(std::string("CHANNELS 3 ") + texts[order] + "\n"), std::string::npos);
  }
  // -1 likewise keeps order 5 from the loop's last pass.
  ASSERT_TRUE(bvh->setSkeleton(0, -1, tpose.body, nullptr, nullptr));
  EXPECT_EQ(bvh->rotationOrderText(), texts[5]);

  // A naming value other than 0 and 1 keeps the names: empty on a new exporter.
  ExportBvh fresh(take);
  ASSERT_TRUE(fresh.setSkeleton(2, 3, tpose.body, nullptr, nullptr));
  EXPECT_EQ(fresh.bodyNode(0).name, "");
  ASSERT_TRUE(fresh.setSkeleton(1, 3, tpose.body, nullptr, nullptr));
  // Scheme 5 leaves the scheme-1 names in place.
  ASSERT_TRUE(fresh.setSkeleton(5, 3, tpose.body, nullptr, nullptr));
  EXPECT_EQ(fresh.bodyNode(1).name, "RightHip");
  // A missing body T-pose makes setSkeleton return false, even with both hands given.
  EXPECT_FALSE(fresh.setSkeleton(0, 3, nullptr, tpose.right, tpose.left));
}

}  // namespace
}  // namespace kinolyt
