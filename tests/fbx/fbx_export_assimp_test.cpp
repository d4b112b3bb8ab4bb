// FBX files of the export read back by Assimp, a reader no one here wrote: every mode, binary and
// ASCII, both writers. The node tree is the mode's, the bind translations are the T-pose's bone
// vectors, every channel has one key per exported frame at the time it must have (counted in
// frames of the take's own rate, the file's time mode), and the world position of every joint
// rebuilt from the file's nodes and keys equals the solver's position of that frame (the T-pose
// for the first key) within 0.1 cm.
#include <gtest/gtest.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tests/fbx/fbx_export_test_support.h"
#include "tests/support/console_capture.h"

namespace kinolyt {
namespace {

using test::TempFolder;
namespace rec = kinolyt::recording;

constexpr double kToleranceCm = 0.1;
constexpr int kFrames = 40;

const aiNode* findNode(const aiNode* n, const std::string& name) {
  if (name == n->mName.C_Str()) return n;
  for (unsigned i = 0; i < n->mNumChildren; ++i)
    if (const aiNode* f = findNode(n->mChildren[i], name)) return f;
  return nullptr;
}

void collectNames(const aiNode* n, std::set<std::string>& out) {
  for (unsigned i = 0; i < n->mNumChildren; ++i) {
    out.insert(n->mChildren[i]->mName.C_Str());
    collectNames(n->mChildren[i], out);
  }
}

// World positions of every node at key `key` of the animation, as Assimp's nodes and keys place
// them; the key's time in seconds.
double worldPositionsAtKey(const aiScene& scene, unsigned key, std::map<std::string, aiVector3D>& out) {
  std::map<std::string, const aiNodeAnim*> channels;
  const aiAnimation& animation = *scene.mAnimations[0];
  for (unsigned c = 0; c < animation.mNumChannels; ++c) channels[animation.mChannels[c]->mNodeName.C_Str()] = animation.mChannels[c];
  double seconds = -1.0;
  auto visit = [&](auto&& self, const aiNode* node, const aiMatrix4x4& parent) -> void {
    aiMatrix4x4 local = node->mTransformation;
    auto it = channels.find(node->mName.C_Str());
    if (it != channels.end()) {
      const aiNodeAnim* anim = it->second;
      aiVector3D position(local.a4, local.b4, local.c4);
      if (anim->mNumPositionKeys > key) position = anim->mPositionKeys[key].mValue;
      aiMatrix4x4 rotation;
      if (anim->mNumRotationKeys > key) {
        rotation = aiMatrix4x4(anim->mRotationKeys[key].mValue.GetMatrix());
        seconds = anim->mRotationKeys[key].mTime / animation.mTicksPerSecond;
      }
      aiMatrix4x4 translation;
      aiMatrix4x4::Translation(position, translation);
      local = translation * rotation;
    }
    const aiMatrix4x4 world = parent * local;
    out[node->mName.C_Str()] = aiVector3D(world.a4, world.b4, world.c4);
    for (unsigned c = 0; c < node->mNumChildren; ++c) self(self, node->mChildren[c], world);
  };
  visit(visit, scene.mRootNode, aiMatrix4x4());
  return seconds;
}

struct ExportCase {
  int mode;
  int writerFormat;  // 0 binary, 1 ASCII
  bool stream;
  int framesBetween;
};

std::string describe(const ExportCase& c) {
  return "mode " + std::to_string(c.mode) + (c.writerFormat == 0 ? ", binary" : ", ASCII") +
         (c.stream ? ", stream writer" : ", whole-scene writer") + ", frames between " + std::to_string(c.framesBetween);
}

class FbxAssimp : public ::testing::Test {
 protected:
  TempFolder folder;
  test::ConsoleCapture console;
  std::map<rec::Source, std::unique_ptr<ImportExport>> takes;

  ImportExport& takeOf(int mode) {
    const rec::Source source = test::sourceOfMode(mode);
    auto& ie = takes[source];
    if (!ie) ie = test::importedTake(folder, source, kFrames, "take" + std::to_string(static_cast<int>(source)) + ".qdat");
    return *ie;
  }

  void check(const ExportCase& c) {
    SCOPED_TRACE(describe(c));
    ImportExport& ie = takeOf(c.mode);
    ie.exportFbx().setStreamThreshold(c.stream ? 10 : ExportFbx::kWholeSceneFrameLimit);
    const std::string path = folder.file("m" + std::to_string(c.mode) + "f" + std::to_string(c.writerFormat) + "s" +
                                         std::to_string(c.stream) + "b" + std::to_string(c.framesBetween));
    ASSERT_EQ(test::exportFbx(ie, path, c.writerFormat, test::typeOfMode(c.mode), c.framesBetween), TaskStatus::Done);
    EXPECT_EQ(ie.exportFbx().streaming(), c.stream);

    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* scene = importer.ReadFile(path + ".fbx", 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    ASSERT_EQ(scene->mNumAnimations, 1u);

    // The tree: "Reference" holds the mode's nodes and nothing else.
    const aiNode* reference = findNode(scene->mRootNode, "Reference");
    ASSERT_NE(reference, nullptr);
    std::set<std::string> names;
    collectNames(reference, names);
    const std::vector<std::string> expectedNames = test::modeNodeNames(c.mode);
    EXPECT_EQ(names, std::set<std::string>(expectedNames.begin(), expectedNames.end()));

    // Bind translations: the T-pose's bone vectors, the top node at the origin.
    const TposeSet tpose = ie.dataImport().currentTpose();
    for (const auto& [name, source] : test::jointNodes(c.mode)) {
      const aiNode* node = findNode(reference, name);
      ASSERT_NE(node, nullptr) << name;
      const aiNode* parent = node->mParent;
      test::Point expected{0, 0, 0};
      if (parent != reference) {
        const double(*t)[3] = source.group == 0 ? tpose.body : source.group == 1 ? tpose.right : tpose.left;
        const int p = source.group == 0 ? kBodyJointParents[source.joint] : kHandJointParents[source.joint];
        const double* a = t[source.joint];
        const double* b = t[p];
        const test::Point pa = test::fileAxes(a[0], a[1], a[2]), pb = test::fileAxes(b[0], b[1], b[2]);
        expected = {pa[0] - pb[0], pa[1] - pb[1], pa[2] - pb[2]};
      }
      const aiMatrix4x4& m = node->mTransformation;
      EXPECT_NEAR(m.a4, expected[0], 1e-3) << name;
      EXPECT_NEAR(m.b4, expected[1], 1e-3) << name;
      EXPECT_NEAR(m.c4, expected[2], 1e-3) << name;
    }

    // Keys: one per exported frame on every channel, at the times they must have, and the joints
    // where the solver put them.
    const size_t step = static_cast<size_t>(c.framesBetween) + 1;
    const size_t records = c.stream ? kFrames : kFrames + 1;
    const size_t keys = (records + step - 1) / step;
    const aiAnimation& animation = *scene->mAnimations[0];
    // Assimp counts key times in frames of the file's time mode: the take's rate (60 frames per
    // second) also when frames are skipped between keys.
    EXPECT_DOUBLE_EQ(animation.mTicksPerSecond, 60.0);
    for (unsigned ch = 0; ch < animation.mNumChannels; ++ch) {
      EXPECT_EQ(animation.mChannels[ch]->mNumRotationKeys, keys) << animation.mChannels[ch]->mNodeName.C_Str();
    }
    for (size_t key : {size_t{0}, size_t{1}, keys / 2, keys - 1}) {
      std::map<std::string, aiVector3D> world;
      const double seconds = worldPositionsAtKey(*scene, static_cast<unsigned>(key), world);
      const test::ExpectedKey expected = test::expectedKey(ie.dataImport(), c.mode, c.stream, c.framesBetween, key);
      EXPECT_NEAR(seconds, expected.seconds, 1e-6) << "key " << key;
      double worst = 0.0;
      std::string worstName;
      for (const auto& [name, p] : expected.positions) {
        auto it = world.find(name);
        ASSERT_NE(it, world.end()) << name;
        const double d = (it->second - aiVector3D(static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2]))).Length();
        if (d > worst) {
          worst = d;
          worstName = name;
        }
      }
      EXPECT_LT(worst, kToleranceCm) << "key " << key << ": " << worstName;
    }
  }
};

TEST_F(FbxAssimp, EveryModeInBothFormatsRebuildsTheSolversPositions) {
  for (int mode = FbxExportMode::Body; mode <= FbxExportMode::LeftHand; ++mode)
    for (int format : {0, 1}) check({mode, format, false, 0});
}

TEST_F(FbxAssimp, StreamWriterInBothFormats) {
  for (int mode : {FbxExportMode::BodyHands, FbxExportMode::HandsBody})
    for (int format : {0, 1}) check({mode, format, true, 0});
}

TEST_F(FbxAssimp, FramesBetweenKeepTheTimesOfTheKeyedFrames) {
  check({FbxExportMode::Body, 0, false, 2});
  check({FbxExportMode::BodyHands, 0, true, 3});
  check({FbxExportMode::RightHand, 1, false, 1});
}

}  // namespace
}  // namespace kinolyt
