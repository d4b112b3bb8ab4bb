// Models written by the write-motion job, read back by Assimp (a reader no one here wrote): every
// mesh, skin, blend shape, material and the model's own take come through; the new keys lie on
// the matched nodes at the expected times; face weights drive the blend shapes; and at every key
// each matched node has turned by exactly its joint's rotation of the solved frame, with the
// joints standing where the solver put them (the Blender character, with rotated rests, and
// kit-built characters of several rig styles).
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "sdk/fbx/model_node_lookup.h"
#include "tests/fbx/write_motion_test_support.h"

// Assimp 5.2 leaks a few objects of its own when it converts FBX meshes with skins or blend
// shapes; the leak checker of the sanitizer builds leaves those to it.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
  return "leak:libassimp.so\n";
}

namespace kinolyt {
namespace {

using test::Matrix3;

const aiScene* readWithAssimp(Assimp::Importer& importer, const std::string& path) {
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);  // one node per FBX node
  return importer.ReadFile(path, 0);
}

const aiAnimation* animationNamed(const aiScene* s, const std::string& name) {
  for (unsigned i = 0; i < s->mNumAnimations; ++i)
    if (name == s->mAnimations[i]->mName.C_Str()) return s->mAnimations[i];
  return nullptr;
}

struct World {
  Matrix3 rotation;
  double position[3];
};

// Column-vector matrices, as Assimp keeps them.
aiMatrix4x4 localAt(const aiNode* n, const aiNodeAnim* ch, double ticks) {
  if (ch == nullptr) return n->mTransformation;
  auto pick = [&](const auto* keys, unsigned count) {
    unsigned best = 0;
    for (unsigned i = 0; i < count; ++i)
      if (keys[i].mTime <= ticks + 1e-6) best = i;  // the key at that time (or the last before it)
    return &keys[best];
  };
  return aiMatrix4x4(pick(ch->mScalingKeys, ch->mNumScalingKeys)->mValue, pick(ch->mRotationKeys, ch->mNumRotationKeys)->mValue,
                     pick(ch->mPositionKeys, ch->mNumPositionKeys)->mValue);
}

// World rotation and position of every node at a time of an animation (none: at rest).
std::map<std::string, World> worldAt(const aiScene* s, const aiAnimation* anim, double seconds) {
  std::map<std::string, const aiNodeAnim*> channels;
  double ticks = 0;
  if (anim != nullptr) {
    for (unsigned i = 0; i < anim->mNumChannels; ++i) channels[anim->mChannels[i]->mNodeName.C_Str()] = anim->mChannels[i];
    ticks = seconds * (anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0);
  }
  std::map<std::string, World> out;
  std::function<void(const aiNode*, const aiMatrix4x4&)> walk = [&](const aiNode* n, const aiMatrix4x4& parent) {
    auto it = channels.find(n->mName.C_Str());
    const aiMatrix4x4 global = parent * localAt(n, it == channels.end() ? nullptr : it->second, ticks);
    World w;
    aiVector3D scaling, position;
    aiQuaternion q;
    global.Decompose(scaling, q, position);
    const double wxyz[4] = {q.w, q.x, q.y, q.z};
    w.rotation = test::matrixOfWxyz(wxyz);
    w.position[0] = position.x;
    w.position[1] = position.y;
    w.position[2] = position.z;
    out[n->mName.C_Str()] = w;
    for (unsigned i = 0; i < n->mNumChildren; ++i) walk(n->mChildren[i], global);
  };
  walk(s->mRootNode, aiMatrix4x4());
  return out;
}

Matrix3 axisMatrix(const AxisMap& map) {
  Matrix3 m{};
  const int32_t entries[3] = {map.lateral, map.forward, map.up};
  for (int a = 0; a < 3; ++a) m[std::abs(entries[a]) - 1][a] = entries[a] < 0 ? -1 : 1;
  return m;
}

// The angle (degrees) of the rotation between two rotation matrices, from its sine and cosine, so
// small angles are not drowned in rounding.
double angleBetween(const Matrix3& a, const Matrix3& b) {
  const Matrix3 d = test::multiply(test::transpose(a), b);
  const double s = std::hypot(d[2][1] - d[1][2], d[0][2] - d[2][0], d[1][0] - d[0][1]) / 2;
  return std::atan2(s, (d[0][0] + d[1][1] + d[2][2] - 1) / 2) * 180 / 3.141592653589793;
}

struct ModelCase {
  const char* name;
  std::function<std::string(const test::TempFolder&)> make;  // writes the model, returns its path
  AxisMap axes;
  std::vector<std::string> names;  // the node of each slot ("" when the model has none)
  int framesBetween;
};

std::vector<std::string> slotNames(const characters::ModelCharacterOptions& o) {
  std::vector<std::string> names(kAllJointCount);
  for (int s = 0; s < kAllJointCount; ++s) {
    if (!characters::hasJoint(o, s)) continue;
    std::string_view base = s < 23 ? kBodyJointNames[s] : s < 43 ? kRightHandJointNames[s - 23] : kLeftHandJointNames[s - 43];
    names[s] = o.prefix + std::string(base);
  }
  return names;
}

ModelCase kitCase(const char* name, const characters::ModelCharacterOptions& o, AxisMap axes, int framesBetween) {
  return {name,
          [o, name](const test::TempFolder& f) {
            const std::string path = f.file(std::string(name) + ".fbx");
            EXPECT_TRUE(characters::saveModelCharacter(o, path, 0));
            return path;
          },
          axes, slotNames(o), framesBetween};
}

std::vector<ModelCase> modelCases() {
  std::vector<ModelCase> cases;
  cases.push_back({"BlenderCharacter", [](const test::TempFolder&) { return test::blenderCharacterPath(); },
                   {-1, 3, 2}, slotNames({}), 0});
  cases.push_back(kitCase("KitIdentityRests", {}, {-1, 3, 2}, 0));
  characters::ModelCharacterOptions z;
  z.zUp = true;
  z.rotatedRests = true;
  z.preRotations = true;
  z.mixedRotationOrders = true;
  z.helperNodes = true;
  z.rootScale = 2.5;
  cases.push_back(kitCase("KitZUpPreRotationsHelpers", z, {-1, -2, 3}, 1));
  characters::ModelCharacterOptions sparse;
  sparse.spine3 = false;
  sparse.fingers = 3;
  sparse.rotatedRests = true;
  sparse.prefix = "Character1_";
  cases.push_back(kitCase("KitMissingJoints", sparse, {-1, 3, 2}, 0));
  return cases;
}

void PrintTo(const ModelCase& c, std::ostream* os) { *os << c.name; }

class WriteMotionAssimp : public ::testing::TestWithParam<ModelCase> {};

TEST_P(WriteMotionAssimp, WrittenModelKeepsItsDataAndFollowsTheSolver) {
  const ModelCase& c = GetParam();
  test::WriteMotionFolder folder;
  constexpr int kFrames = 12;
  auto ie = test::importedWalk(folder, kFrames);
  const std::string model = c.make(folder);
  test::writeTextFile(folder.file("settings.json"), test::settingsJson(1, c.framesBetween));
  ASSERT_TRUE(ie->writeMotion().loadSettingsJson(folder.file("settings.json").c_str()));
  ASSERT_TRUE(ie->writeMotion().start(model.c_str(), folder.file("out").c_str()));
  ASSERT_EQ(test::waitForWrite(ie->writeMotion()), TaskStatus::Done);

  Assimp::Importer originalReader, writtenReader;
  const aiScene* original = readWithAssimp(originalReader, model);
  const aiScene* written = readWithAssimp(writtenReader, folder.file("out.fbx"));
  ASSERT_NE(original, nullptr) << originalReader.GetErrorString();
  ASSERT_NE(written, nullptr) << writtenReader.GetErrorString();

  // Meshes with their skins and blend shapes, and the materials, as they were.
  ASSERT_EQ(written->mNumMeshes, original->mNumMeshes);
  ASSERT_GT(written->mNumMeshes, 0u);
  for (unsigned i = 0; i < original->mNumMeshes; ++i) {
    const aiMesh* a = original->mMeshes[i];
    const aiMesh* b = written->mMeshes[i];
    EXPECT_STREQ(b->mName.C_Str(), a->mName.C_Str());
    EXPECT_EQ(b->mNumVertices, a->mNumVertices);
    EXPECT_EQ(b->mNumFaces, a->mNumFaces);
    ASSERT_EQ(b->mNumBones, a->mNumBones) << a->mName.C_Str();
    for (unsigned k = 0; k < a->mNumBones; ++k) {
      EXPECT_STREQ(b->mBones[k]->mName.C_Str(), a->mBones[k]->mName.C_Str());
      EXPECT_EQ(b->mBones[k]->mNumWeights, a->mBones[k]->mNumWeights);
    }
    ASSERT_EQ(b->mNumAnimMeshes, a->mNumAnimMeshes) << a->mName.C_Str();
    for (unsigned k = 0; k < a->mNumAnimMeshes; ++k)
      EXPECT_STREQ(b->mAnimMeshes[k]->mName.C_Str(), a->mAnimMeshes[k]->mName.C_Str());
  }
  ASSERT_EQ(written->mNumMaterials, original->mNumMaterials);
  for (unsigned i = 0; i < original->mNumMaterials; ++i)
    EXPECT_STREQ(written->mMaterials[i]->GetName().C_Str(), original->mMaterials[i]->GetName().C_Str());

  // The model's own take, untouched, and the new one.
  ASSERT_EQ(written->mNumAnimations, original->mNumAnimations + 1);
  for (unsigned i = 0; i < original->mNumAnimations; ++i) {
    const aiAnimation* a = original->mAnimations[i];
    const aiAnimation* b = animationNamed(written, a->mName.C_Str());
    ASSERT_NE(b, nullptr) << a->mName.C_Str();
    ASSERT_EQ(b->mNumChannels, a->mNumChannels);
    for (unsigned k = 0; k < a->mNumChannels; ++k) {
      EXPECT_STREQ(b->mChannels[k]->mNodeName.C_Str(), a->mChannels[k]->mNodeName.C_Str());
      EXPECT_EQ(b->mChannels[k]->mNumRotationKeys, a->mChannels[k]->mNumRotationKeys);
    }
    EXPECT_EQ(b->mNumMorphMeshChannels, a->mNumMorphMeshChannels);
  }
  const aiAnimation* anim = animationNamed(written, "KYAnimStack");
  ASSERT_NE(anim, nullptr);
  const int keySets = 1 + kFrames / (c.framesBetween + 1);
  const double step = (c.framesBetween + 1) / 60.0;
  std::set<std::string> animated;
  for (unsigned i = 0; i < anim->mNumChannels; ++i) {
    const aiNodeAnim* ch = anim->mChannels[i];
    animated.insert(ch->mNodeName.C_Str());
    ASSERT_EQ(ch->mNumRotationKeys, static_cast<unsigned>(keySets)) << ch->mNodeName.C_Str();
    for (int k = 0; k < keySets; ++k)
      EXPECT_NEAR(ch->mRotationKeys[k].mTime / anim->mTicksPerSecond, k * step, 1e-6) << ch->mNodeName.C_Str();
  }
  std::set<std::string> matched;
  for (const std::string& n : c.names)
    if (!n.empty()) matched.insert(n);
  EXPECT_EQ(animated, matched) << "keys on the matched nodes, and on them alone";

  // The frames as the job solved them: the take's T-pose, then the model's.
  TakeLease take = ie->dataImport().leaseTake();
  ASSERT_TRUE(take);
  double modelPose[kAllJointCount][3];
  ie->writeMotion().modelTpose(modelPose);
  const std::vector<CalculatedFrame> solved = test::solveLikeTheJob(take, modelPose, kFrames);
  take.release();

  const Matrix3 m = axisMatrix(c.axes);
  const auto rest = worldAt(written, nullptr, 0);
  // The model's own axes place the solver's positions: the hips centre over the origin.
  const double* restHips = rest.at(c.names[0]).position;
  double offset[3];
  for (int r = 0; r < 3; ++r) {
    double solverRest = 0;
    for (int a = 0; a < 3; ++a) solverRest += m[r][a] * 100.0 * modelPose[0][a];
    offset[r] = restHips[r] - solverRest;
  }
  int checked = 0;
  for (int k = 0; k < keySets; ++k) {
    const auto pose = worldAt(written, anim, k * step);
    for (int s = 0; s < kAllJointCount; ++s) {
      if (c.names[s].empty()) continue;
      const World& now = pose.at(c.names[s]);
      if (k == 0) {
        // The T-pose key gives every node back its rest.
        EXPECT_LT(angleBetween(now.rotation, rest.at(c.names[s]).rotation), 1e-3) << c.name << " " << c.names[s];
        continue;
      }
      const CalculatedFrame& f = solved[k * (c.framesBetween + 1) - 1];
      const double* q = s == 23 ? f.bodyRotation[18] : s == 43 ? f.bodyRotation[22] : s < 23 ? f.bodyRotation[s]
                        : s < 43 ? f.rightRotation[s - 23] : f.leftRotation[s - 43];
      const Matrix3 turn = test::multiply(test::multiply(m, test::matrixOfWxyz(q)), test::transpose(m));
      EXPECT_LT(angleBetween(now.rotation, test::multiply(turn, rest.at(c.names[s]).rotation)), 0.01)
          << c.name << " key " << k << " " << c.names[s];
      // Where no joint is missing between a joint and the Hips, it stands where the solver put it.
      bool whole = true;
      for (int p = Fbx_GetUsedNode::parentSlot(s); p >= 0; p = Fbx_GetUsedNode::parentSlot(p))
        whole = whole && !c.names[p].empty();
      if (!whole || s == 23 || s == 43) continue;
      const double* solverPosition = s < 23 ? f.bodyPosition[s] : s < 43 ? f.rightPosition[s - 23] : f.leftPosition[s - 43];
      for (int r = 0; r < 3; ++r) {
        double expected = offset[r];
        for (int a = 0; a < 3; ++a) expected += m[r][a] * 100.0 * solverPosition[a];
        EXPECT_NEAR(now.position[r], expected, 0.05) << c.name << " key " << k << " " << c.names[s] << " axis " << r;
      }
      ++checked;
    }
  }
  EXPECT_GE(checked, 12 * (keySets - 1)) << "at least the hips, the spine and the legs";

  // Face weights: the keys of the blend shapes' channels are the frames' weights.
  unsigned faceChannels = 0;
  for (unsigned i = 0; i < anim->mNumMorphMeshChannels; ++i) {
    const aiMeshMorphAnim* morph = anim->mMorphMeshChannels[i];
    ASSERT_EQ(morph->mNumKeys, static_cast<unsigned>(keySets));
    // The channel is named after the mesh's node: "<node>*<mesh of the node>".
    const std::string channel = morph->mName.C_Str();
    const aiNode* node = written->mRootNode->FindNode(channel.substr(0, channel.find('*')).c_str());
    ASSERT_NE(node, nullptr) << channel;
    ASSERT_GT(node->mNumMeshes, 0u);
    const aiMesh* mesh = written->mMeshes[node->mMeshes[std::stoi(channel.substr(channel.find('*') + 1))]];
    for (int k = 1; k < keySets; ++k) {
      const aiMeshMorphKey& key = morph->mKeys[k];
      const CalculatedFrame& f = solved[k * (c.framesBetween + 1) - 1];
      for (unsigned v = 0; v < key.mNumValuesAndWeights; ++v) {
        // Assimp names a target after its channel: "jawOpen" (Blender), "blendShape1.jawOpen".
        const std::string shape = mesh->mAnimMeshes[key.mValues[v]]->mName.C_Str();
        for (int w = 0; w < kFaceChannelCount; ++w) {
          if (shape != characters::arkitName(w) && shape != "blendShape1." + characters::arkitName(w)) continue;
          EXPECT_NEAR(key.mWeights[v], f.faceValues[w] / 100.0, 1e-6) << shape << " key " << k;
          ++faceChannels;
        }
      }
    }
  }
  EXPECT_GE(faceChannels, 52u * (keySets - 1)) << "every face weight drives its shape";
}

INSTANTIATE_TEST_SUITE_P(Models, WriteMotionAssimp, ::testing::ValuesIn(modelCases()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinolyt
