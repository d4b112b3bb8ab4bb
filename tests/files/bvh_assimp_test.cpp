// BVH files read back by Assimp, a reader no one here wrote: every naming scheme, rotation order
// and root loads, and the world position of every joint, rebuilt by Assimp's reading of the
// offsets and Euler channels, equals the solver's position of that frame within 0.05 cm (the
// T-pose row: the take's T-pose).
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <map>
#include <string>

#include "sdk/files/export_bvh.h"
#include "sdk/instance/import_export.h"
#include "tests/files/bvh_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::TempFolder;
namespace rec = kinolyt::recording;

constexpr double kToleranceCm = 0.05;

struct JointRef {
  int group;  // 0 body, 1 right hand, 2 left hand
  int index;
};

std::map<std::string, JointRef> jointsByName(const BvhJointNames& names) {
  std::map<std::string, JointRef> joints;
  for (int j = 0; j < kBodyJointCount; ++j) joints[names.body(j)] = {0, j};
  for (int k = 1; k < kHandJointCount; ++k) {
    if (names.right(k) != "NULL") joints[names.right(k)] = {1, k};
    if (names.left(k) != "NULL") joints[names.left(k)] = {2, k};
  }
  return joints;
}

// World positions of the scene's nodes at one animation frame, as Assimp's keys place them.
void worldPositions(const aiScene& scene, unsigned frame, std::map<std::string, aiVector3D>& out) {
  std::map<std::string, const aiNodeAnim*> channels;
  const aiAnimation& animation = *scene.mAnimations[0];
  for (unsigned c = 0; c < animation.mNumChannels; ++c) {
    channels[animation.mChannels[c]->mNodeName.C_Str()] = animation.mChannels[c];
  }
  auto visit = [&](auto&& self, const aiNode* node, const aiMatrix4x4& parent) -> void {
    aiMatrix4x4 local = node->mTransformation;
    auto it = channels.find(node->mName.C_Str());
    if (it != channels.end()) {
      const aiNodeAnim* anim = it->second;
      aiVector3D position(local.a4, local.b4, local.c4);
      if (anim->mNumPositionKeys > frame) position = anim->mPositionKeys[frame].mValue;
      aiMatrix4x4 rotation;
      if (anim->mNumRotationKeys > frame) rotation = aiMatrix4x4(anim->mRotationKeys[frame].mValue.GetMatrix());
      aiMatrix4x4 translation;
      aiMatrix4x4::Translation(position, translation);
      local = translation * rotation;
    }
    const aiMatrix4x4 world = parent * local;
    out[node->mName.C_Str()] = aiVector3D(world.a4, world.b4, world.c4);
    for (unsigned c = 0; c < node->mNumChildren; ++c) self(self, node->mChildren[c], world);
  };
  visit(visit, scene.mRootNode, aiMatrix4x4());
}

// A position of the take (metres, internal axes) in BVH centimetres.
aiVector3D inBvhAxes(const float p[3]) { return aiVector3D(-100.0f * p[0], 100.0f * p[2], 100.0f * p[1]); }
aiVector3D inBvhAxes(const double p[3]) {
  return aiVector3D(static_cast<float>(-100.0 * p[0]), static_cast<float>(100.0 * p[2]), static_cast<float>(100.0 * p[1]));
}

class BvhAssimp : public ::testing::Test {
 protected:
  TempFolder folder;
  test::ConsoleCapture console;

  // Exports the take and compares every written joint at the given frames of the file (0: the
  // T-pose row; f: take frame f - 1). Returns the number of joints compared per frame.
  int checkExport(ImportExport& ie, int scheme, int order, int root, const std::vector<unsigned>& frames) {
    const std::string path = folder.file("s" + std::to_string(scheme) + "o" + std::to_string(order) + "r" + std::to_string(root));
    EXPECT_EQ(test::exportTake(ie, path, scheme, order, root), TaskStatus::Done);
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path + ".bvh", 0);
    if (scene == nullptr || scene->mNumAnimations != 1) {
      ADD_FAILURE() << "Assimp cannot read " << path << ".bvh: " << importer.GetErrorString();
      return 0;
    }
    const size_t takeFrames = ie.dataImport().frameCount();
    EXPECT_EQ(scene->mAnimations[0]->mChannels[0]->mNumRotationKeys, takeFrames + 1);
    const std::map<std::string, JointRef> joints = jointsByName(ie.exportBvh().jointNames());
    const TposeSet tpose = ie.dataImport().currentTpose();
    int compared = 0;
    for (unsigned frame : frames) {
      std::map<std::string, aiVector3D> world;
      worldPositions(*scene, frame, world);
      ImportedFrame f{};
      if (frame > 0) {
        EXPECT_TRUE(ie.dataImport().copyTakeFrame(frame - 1, f));
      }
      compared = 0;
      for (const auto& [name, position] : world) {
        auto it = joints.find(name);
        if (it == joints.end()) continue;  // End Sites
        const JointRef j = it->second;
        aiVector3D expected;
        if (frame == 0) {
          const double(*t)[3] = j.group == 0 ? tpose.body : j.group == 1 ? tpose.right : tpose.left;
          expected = inBvhAxes(t[j.index]);
        } else {
          const float(*p)[3] = j.group == 0 ? f.bodyPosition : j.group == 1 ? f.rightPosition : f.leftPosition;
          expected = inBvhAxes(p[j.index]);
        }
        const float distance = (position - expected).Length();
        EXPECT_LT(distance, kToleranceCm) << name << " at file frame " << frame << " (scheme " << scheme
                                          << ", order " << order << ", root " << root << ")";
        ++compared;
      }
    }
    return compared;
  }
};

TEST_F(BvhAssimp, EverySchemeOrderAndRootRebuildsTheSolversPositions) {
  auto ie = test::importedTake(folder, rec::Source::BodyHandsFace, 60);
  const std::vector<unsigned> frames = {0, 1, 16, 31, 47, 60};
  struct RootCase {
    int root;
    int joints[2];  // per scheme
  };
  const RootCase roots[] = {{0, {61, 53}}, {18, {20, 16}}, {22, {20, 16}}};
  for (int scheme : {0, 1}) {
    for (int order = 0; order < 6; ++order) {
      for (const RootCase& r : roots) {
        EXPECT_EQ(checkExport(*ie, scheme, order, r.root, frames), r.joints[scheme])
            << "scheme " << scheme << ", order " << order << ", root " << r.root;
      }
    }
  }
}

TEST_F(BvhAssimp, BodyOnlyAndHandsOnlyTakes) {
  auto body = test::importedTake(folder, rec::Source::Body, 40, "body.qdat");
  for (int scheme : {0, 1}) {
    EXPECT_EQ(checkExport(*body, scheme, 3, 0, {0, 1, 20, 40}), 23);
    EXPECT_EQ(checkExport(*body, scheme, 0, 22, {0, 1, 20, 40}), 1);
  }
  auto hands = test::importedTake(folder, rec::Source::Hands, 40, "hands.qdat");
  for (int scheme : {0, 1}) {
    EXPECT_EQ(checkExport(*hands, scheme, 5, 18, {0, 1, 20, 40}), scheme == 0 ? 20 : 16);
    EXPECT_EQ(checkExport(*hands, scheme, 2, 22, {0, 1, 20, 40}), scheme == 0 ? 20 : 16);
  }
}

// The whole performer turned rigidly by `bvhTurn`, a rotation given in BVH axes (X = -x, Y = z,
// Z = y of the internal axes).
rec::TakeFrame turnedPerformer(const performer::Quat& bvhTurn, int frame) {
  const performer::Quat q{bvhTurn.w, -bvhTurn.x, bvhTurn.z, bvhTurn.y};
  performer::Pose pose = performer::restPose(test::performerTpose());
  for (auto& r : pose.body) performer::store(q, r);
  for (auto& r : pose.right) performer::store(q, r);
  for (auto& r : pose.left) performer::store(q, r);
  return rec::takeFrame(pose, frame);
}

// Rotations whose Euler angles sit at the gimbal lock (middle angle +-90 degrees): a turned stance
// (in scheme 1 the arms' fixed quarter turn about Z then locks orders YZX and XZY), lying hips
// Ry(30) Rx(90) (order YXZ, the default), and for every order a turn with the middle axis at +-90
// between two other turns. Each frame of the take turns the whole performer by one of them.
TEST_F(BvhAssimp, RowsAtTheGimbalLockRebuildThePositions) {
  const performer::Vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  constexpr int kOrderAxes[6][3] = {{2, 1, 0}, {2, 0, 1}, {1, 2, 0}, {1, 0, 2}, {0, 1, 2}, {0, 2, 1}};
  const double degree = 3.141592653589793 / 180.0;
  std::vector<performer::Quat> turns = {
      performer::axisAngle(axes[1], 10 * degree),
      performer::multiply(performer::axisAngle(axes[1], 30 * degree), performer::axisAngle(axes[0], 90 * degree)),
  };
  for (const auto& order : kOrderAxes) {
    for (double middle : {90.0, -90.0}) {
      turns.push_back(performer::multiply(
          performer::multiply(performer::axisAngle(axes[order[0]], 40 * degree), performer::axisAngle(axes[order[1]], middle * degree)),
          performer::axisAngle(axes[order[2]], -25 * degree)));
    }
  }
  std::vector<rec::TakeFrame> frames;
  for (const auto& turn : turns) frames.push_back(turnedPerformer(turn, static_cast<int>(frames.size())));
  ImportExport ie;
  ASSERT_EQ(test::importRecording(ie.dataImport(), folder.file("lock.qdat"),
                                  rec::buildRecording(rec::Source::BodyHandsFace, rec::takeTpose(test::performerTpose()), frames)),
            TaskStatus::Done);
  std::vector<unsigned> rows;
  for (unsigned f = 0; f <= frames.size(); ++f) rows.push_back(f);
  for (int scheme : {0, 1}) {
    for (int order = 0; order < 6; ++order) {
      EXPECT_EQ(checkExport(ie, scheme, order, 0, rows), scheme == 0 ? 61 : 53) << "scheme " << scheme << ", order " << order;
    }
  }
}

}  // namespace
}  // namespace kinolyt
