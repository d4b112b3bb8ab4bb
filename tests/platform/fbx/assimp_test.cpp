// Files written by the kit, read by Assimp (a reader no one here wrote): the node hierarchy, the
// rest transforms and the animation keys must come out as the kit put them in. And the transforms
// that the kit computes for a model written by Blender must match Assimp's.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "tests/platform/fbx/assimp_positions.h"
#include "tests/platform/fbx/kit_character.h"

namespace kinolyt::fbx {
namespace {

using test::buildKitCharacter;
using test::fixturePath;
using test::scratchDir;
using test::assimpGlobal;
using test::fromAssimp;
using test::readWithAssimp;
using test::sceneNodes;

const aiNode* findNode(const aiNode* n, const std::string& name) { return test::findAssimpNode(n, name); }

// Compares all sixteen entries separately with an absolute tolerance, so a failure names the entry
// as [row][column] after the label. Both arguments must be in the kit's layout: an Assimp matrix
// goes through fromAssimp or assimpGlobal first, or the check would compare a matrix with its
// transpose.
void expectSameTransform(const FbxAMatrix& kit, const FbxAMatrix& ref, double tol, const std::string& what) {
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(kit.m[r][c], ref.m[r][c], tol) << what << " [" << r << "][" << c << "]";
}

void expectSameRotation(const FbxQuaternion& a, const aiQuaternion& b, double tol, const std::string& what) {
  double dot = a[0] * b.x + a[1] * b.y + a[2] * b.z + a[3] * b.w;
  EXPECT_NEAR(std::fabs(dot), 1.0, tol) << what;
}

// Imports the same fixture through the kit and through Assimp, then requires the same parent,
// local and global matrix, world translation and world rotation for each node, within 1e-4.
TEST(FbxAssimp, BlenderModelTransformsMatchAssimp) {
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxImporter* importer = FbxImporter::Create(manager, "");
  std::string path = fixturePath("blender_3.4_character_anim_binary.fbx");
  ASSERT_TRUE(importer->Initialize(path.c_str(), -1, nullptr));
  ASSERT_TRUE(importer->Import(scene)) << importer->GetStatus().GetErrorString();

  Assimp::Importer assimp;
  const aiScene* ref = readWithAssimp(assimp, path);
  ASSERT_NE(ref, nullptr);
  std::vector<FbxNode*> nodes = sceneNodes(scene);
  ASSERT_EQ(nodes.size(), 7u);  // Rig, Body and the five bones
  for (FbxNode* n : nodes) {
    const aiNode* a = findNode(ref->mRootNode, n->GetName());
    ASSERT_NE(a, nullptr) << n->GetName();
    ASSERT_NE(a->mParent, nullptr);
    // The kit's top-level nodes hang under its scene root, while Assimp puts them under its own
    // root node, which has a name of its own. For those nodes the expected parent name is
    // therefore Assimp's root name.
    std::string parent = n->GetParent() == scene->GetRootNode() ? ref->mRootNode->mName.C_Str() : n->GetParent()->GetName();
    EXPECT_EQ(parent, a->mParent->mName.C_Str()) << n->GetName();
    // The Assimp reading folds pivots and pre- and post-rotations into one node per kit node. Its
    // node matrix can therefore be compared directly with the kit's evaluated local transform,
    // once fromAssimp has transposed it.
    expectSameTransform(n->EvaluateLocalTransform(), fromAssimp(a->mTransformation), 1e-4,
                        std::string("local ") + n->GetName());
    FbxAMatrix global = n->EvaluateGlobalTransform();
    FbxAMatrix refGlobal = assimpGlobal(a);
    expectSameTransform(global, refGlobal, 1e-4, std::string("global ") + n->GetName());
    FbxVector4 t = global.GetT(), rt = refGlobal.GetT();
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(t[i], rt[i], 1e-4) << n->GetName();
    aiVector3D scaling, position;
    aiQuaternion rotation;
    aiMatrix4x4 g;
    for (int r = 0; r < 4; ++r)
      for (int c = 0; c < 4; ++c) g[r][c] = static_cast<ai_real>(refGlobal.m[c][r]);
    g.Decompose(scaling, rotation, position);
    // Decompose separates scaling from rotation, so the kit's world quaternion is compared with a
    // pure rotation even for a scaled node.
    expectSameRotation(global.GetQ(), rotation, 1e-4, std::string("rotation ") + n->GetName());
  }
  manager->Destroy();
}

// One export setting. name labels the scratch file and the test instance, writerFormat is the
// format index passed to the exporter's Initialize (0 for the binary instances, 1 for ascii), and
// version is the file version set before writing.
struct Case {
  const char* name;
  int writerFormat;
  int version;
};

class FbxAssimpReadsKit : public ::testing::TestWithParam<Case> {};

// Exports the kit character in one format and reads it with Assimp. It checks parent names, child
// order, rest matrices, the single mesh with three anim meshes, one animation with rotation and
// position keys for three bones, the Hips positions and the JawOpen morph keys.
TEST_P(FbxAssimpReadsKit, SameHierarchyRestPoseAndKeys) {
  const Case& c = GetParam();
  test::KitCharacter kit = buildKitCharacter();
  std::string path = scratchDir() + "assimp_" + c.name + ".fbx";
  FbxExporter* exporter = FbxExporter::Create(kit.manager, "");
  ASSERT_TRUE(exporter->SetFileExportVersion(c.version));
  ASSERT_TRUE(exporter->Initialize(path.c_str(), c.writerFormat, kit.manager->GetIOSettings()));
  ASSERT_TRUE(exporter->Export(kit.scene)) << exporter->GetStatus().GetErrorString();

  Assimp::Importer assimp;
  const aiScene* ref = readWithAssimp(assimp, path);
  ASSERT_NE(ref, nullptr);
  for (FbxNode* n : sceneNodes(kit.scene)) {
    const aiNode* a = findNode(ref->mRootNode, n->GetName());
    ASSERT_NE(a, nullptr) << n->GetName();
    std::string parent =
        n->GetParent() == kit.scene->GetRootNode() ? ref->mRootNode->mName.C_Str() : n->GetParent()->GetName();
    EXPECT_EQ(parent, a->mParent->mName.C_Str()) << n->GetName();
    EXPECT_EQ(static_cast<unsigned>(n->GetChildCount()), a->mNumChildren - (n->GetMesh() ? 0u : 0u)) << n->GetName();
    for (int i = 0; i < n->GetChildCount(); ++i)
      EXPECT_STREQ(a->mChildren[i]->mName.C_Str(), n->GetChild(i)->GetName()) << "children keep their order";
    expectSameTransform(n->EvaluateLocalTransform(), fromAssimp(a->mTransformation), 1e-5,
                        std::string("rest ") + n->GetName());
  }
  // The mesh and its blend shape.
  ASSERT_EQ(ref->mNumMeshes, 1u);
  EXPECT_EQ(ref->mMeshes[0]->mNumAnimMeshes, 3u);

  // Keys: one animation with channels for Hips, Spine and RightUpperArm.
  ASSERT_EQ(ref->mNumAnimations, 1u);
  const aiAnimation* anim = ref->mAnimations[0];
  EXPECT_STREQ(anim->mName.C_Str(), "Take 001");
  std::map<std::string, const aiNodeAnim*> channels;
  for (unsigned i = 0; i < anim->mNumChannels; ++i) channels[anim->mChannels[i]->mNodeName.C_Str()] = anim->mChannels[i];
  for (const char* name : {"Hips", "Spine", "RightUpperArm"}) {
    ASSERT_TRUE(channels.count(name)) << name;
    const aiNodeAnim* ch = channels[name];
    FbxNode* node = kit.scene->GetRootNode()->FindChild(name);
    ASSERT_EQ(ch->mNumRotationKeys, static_cast<unsigned>(test::kCharacterKeys)) << name;
    ASSERT_EQ(ch->mNumPositionKeys, static_cast<unsigned>(test::kCharacterKeys)) << name;
    FbxAnimCurve* rx = node->LclRotation.GetCurve(kit.layer, "X");
    FbxAnimCurve* ry = node->LclRotation.GetCurve(kit.layer, "Y");
    FbxAnimCurve* rz = node->LclRotation.GetCurve(kit.layer, "Z");
    for (int k = 0; k < test::kCharacterKeys; ++k) {
      // Assimp key times are in ticks; dividing by ticks per second gives seconds, with a rate of
      // 1 when the file gives none above zero. For example, 250 ticks at 1000 per second is 0.25
      // s, which must equal k times kCharacterKeyStep.
      double seconds = ch->mRotationKeys[k].mTime / (anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0);
      EXPECT_NEAR(seconds, k * test::kCharacterKeyStep, 1e-6) << name << " key " << k;
      // The node's local rotation with the key's Euler angles, pre-rotation included.
      FbxDouble3 rest = node->LclRotation.Get();
      // Assimp's rotation keys hold the whole local rotation, with pre-rotation and rotation order
      // applied, not bare Euler angles. So the key's three angles are set on the node, the local
      // transform is evaluated and its quaternion taken, and the rest value goes back at once so
      // that later keys and nodes see the unchanged scene.
      node->LclRotation.Set(FbxDouble3(rx->KeyGetValue(k), ry->KeyGetValue(k), rz->KeyGetValue(k)));
      FbxQuaternion q = node->EvaluateLocalTransform().GetQ();
      node->LclRotation.Set(rest);
      expectSameRotation(q, ch->mRotationKeys[k].mValue, 1e-6, std::string(name) + " rotation key");
    }
    // Positions are checked for Hips only: key k must be (2k, 95 + 2k, 2k), so key 3 is (6, 101,
    // 6).
    if (std::string(name) == "Hips") {
      for (int k = 0; k < test::kCharacterKeys; ++k) {
        const aiVector3D& p = ch->mPositionKeys[k].mValue;
        EXPECT_NEAR(p.x, 2.0 * k, 1e-5);
        EXPECT_NEAR(p.y, 95.0 + 2.0 * k, 1e-5);
        EXPECT_NEAR(p.z, 2.0 * k, 1e-5);
      }
    }
  }
  // The keys of the blend-shape channel JawOpen (0 to 100 in the file), as morph weights 0 to 1.
  ASSERT_EQ(anim->mNumMorphMeshChannels, 1u);
  const aiMeshMorphAnim* morph = anim->mMorphMeshChannels[0];
  ASSERT_EQ(morph->mNumKeys, static_cast<unsigned>(test::kCharacterKeys));
  const aiMesh* mesh = ref->mMeshes[0];
  for (int k = 0; k < test::kCharacterKeys; ++k) {
    const aiMeshMorphKey& key = morph->mKeys[k];
    double seconds = key.mTime / (anim->mTicksPerSecond > 0 ? anim->mTicksPerSecond : 1.0);
    EXPECT_NEAR(seconds, k * test::kCharacterKeyStep, 1e-6) << "morph key " << k;
    ASSERT_EQ(key.mNumValuesAndWeights, 1u);
    ASSERT_LT(key.mValues[0], mesh->mNumAnimMeshes);
    EXPECT_STREQ(mesh->mAnimMeshes[key.mValues[0]]->mName.C_Str(), "JawOpen");
    // The file's weights from 0 to 100 reach Assimp as 0 to 1, so key k expects 0.25 k: key 2 is
    // 0.5, stored as 50 in the file.
    EXPECT_NEAR(key.mWeights[0], 0.25 * k, 1e-6) << "morph key " << k;
  }
  kit.manager->Destroy();
}

// The transform chain at once (offsets, pivots, pre-rotation, uneven scaling), under each rotation
// order, in a chain of nodes: Assimp folds the chain into each node's matrix on its own, so its
// local and global matrices check the kit's. Post-rotation stays out: Assimp (and Blender) apply it
// as it stands, while the chain of the FBX SDK, which the kit follows, applies its inverse.
TEST(FbxAssimp, FullTransformChainOfKitNodesMatchesAssimp) {
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxNode* parent = scene->GetRootNode();
  std::vector<FbxNode*> nodes;
  // Builds six nodes, one per rotation order value 0 to 5, each the child of the previous one; k =
  // order + 1 gives each node its own offsets, pivots, angles and scale offsets. For order 2, k is
  // 3: translation (3, -2, 3), pre-rotation (30, -20, 30), rotation (-15, 40, 40).
  for (int order = 0; order < 6; ++order) {
    FbxNode* n = FbxNode::Create(scene, ("Chain" + std::to_string(order)).c_str());
    double k = order + 1;
    n->LclTranslation.Set(FbxDouble3(1 * k, -2, 3));
    n->RotationOffset.Set(FbxDouble3(0.5, -0.25 * k, 0.75));
    n->RotationPivot.Set(FbxDouble3(4, 5 - k, -6));
    n->PreRotation.Set(FbxDouble3(10 * k, -20, 30));
    n->LclRotation.Set(FbxDouble3(-15, 25 + 5 * k, 40));
    n->RotationActive.Set(true);
    n->ScalingOffset.Set(FbxDouble3(0.1 * k, 0.25, -0.3));
    n->ScalingPivot.Set(FbxDouble3(-1, 0.5 * k, 2));
    n->LclScaling.Set(FbxDouble3(1.5, 0.75, 1.25));
    n->SetRotationOrder(FbxNode::eSourcePivot, static_cast<EFbxRotationOrder>(order));
    // Assimp multiplies the matrices of a chain as they stand: the inheritance type RSrs.
    n->SetTransformationInheritType(FbxNode::eInheritRSrs);
    parent->AddChild(n);
    nodes.push_back(n);
    parent = n;
  }
  std::string path = scratchDir() + "assimp_chain.fbx";
  FbxExporter* exporter = FbxExporter::Create(manager, "");
  ASSERT_TRUE(exporter->Initialize(path.c_str(), -1, nullptr));
  ASSERT_TRUE(exporter->Export(scene)) << exporter->GetStatus().GetErrorString();

  Assimp::Importer assimp;
  const aiScene* ref = readWithAssimp(assimp, path);
  ASSERT_NE(ref, nullptr);
  for (FbxNode* n : nodes) {
    const aiNode* a = findNode(ref->mRootNode, n->GetName());
    ASSERT_NE(a, nullptr) << n->GetName();
    expectSameTransform(n->EvaluateLocalTransform(), fromAssimp(a->mTransformation), 1e-4,
                        std::string("local ") + n->GetName());
    expectSameTransform(n->EvaluateGlobalTransform(), assimpGlobal(a), 1e-4, std::string("global ") + n->GetName());
  }
  manager->Destroy();
}

// Names each instance after Case::name, which gtest requires to be made of letters, digits and
// underscores. The three instances write binary 7400, ASCII 7400 and binary 7500.
INSTANTIATE_TEST_SUITE_P(Formats, FbxAssimpReadsKit,
                         ::testing::Values(Case{"binary7400", 0, 7400}, Case{"ascii", 1, 7400},
                                           Case{"binary7500", 0, 7500}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kinolyt::fbx
