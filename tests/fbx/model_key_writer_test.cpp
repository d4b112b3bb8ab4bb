// Keys written onto a user's character: every matched node turns by exactly its joint's rotation
// and the hips go where the frame puts them, whatever the rig style; the stack, the times, the
// unwrapping and the face channels.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <regex>

#include "sdk/fbx/model_key_writer.h"
#include "tests/fbx/write_motion_test_support.h"

namespace kinolyt {
namespace {

using namespace fbx;
using characters::ModelCharacterOptions;
using test::Matrix3;

// A rig style's name paired with the options that build its character; the name labels the
// parameterised test.
struct RigCase {
  const char* name;
  ModelCharacterOptions options;
};

// GoogleTest calls this to print a parameter in failure messages, so a failing case shows its name
// and not the struct's raw bytes.
void PrintTo(const RigCase& c, std::ostream* os) { *os << c.name; }

// The options in `o` build up from case to case: RotationOrders also has rotated rests and
// pre-rotations, and HelperNodesAndScaledReference adds helper nodes and a 2.5 root scale on top
// of all of those. ZUp and MissingJoints start from fresh options.
std::vector<RigCase> rigCases() {
  std::vector<RigCase> cases;
  cases.push_back({"IdentityRests", {}});
  ModelCharacterOptions o;
  o.rotatedRests = true;
  cases.push_back({"RotatedRests", o});
  o.preRotations = true;
  cases.push_back({"PreRotations", o});
  o.mixedRotationOrders = true;
  o.sphericalOrders = true;
  cases.push_back({"RotationOrders", o});
  o.helperNodes = true;
  o.rootScale = 2.5;
  cases.push_back({"HelperNodesAndScaledReference", o});
  ModelCharacterOptions z;
  z.zUp = true;
  z.rotatedRests = true;
  z.helperNodes = true;
  cases.push_back({"ZUp", z});
  ModelCharacterOptions sparse;
  sparse.spine3 = false;
  sparse.fingers = 3;
  sparse.rotatedRests = true;
  sparse.prefix = "Character1_";
  cases.push_back({"MissingJoints", sparse});
  return cases;
}

// The keyed values of key `k` put onto the nodes, as a reader of the file evaluates them.
void poseAtKey(const Fbx_GetUsedNode& nodes, FbxAnimLayer* layer, int k) {
  // For every filled slot, key k of the X, Y and Z rotation curves becomes the node's local
  // rotation. Only the hips then get a keyed translation; every other node keeps its rest
  // translation. This relies on the writer having made all three rotation curves on each matched
  // node.
  for (int slot = 0; slot < kAllJointCount; ++slot) {
    FbxNode* node = nodes.node(slot);
    if (node == nullptr) continue;
    FbxDouble3 r;
    for (int c = 0; c < 3; ++c) r[c] = node->LclRotation.GetCurve(layer, c == 0 ? "X" : c == 1 ? "Y" : "Z")->KeyGetValue(k);
    node->LclRotation.Set(r);
  }
  FbxNode* hips = nodes.node(BodyJoint::Hips);
  FbxDouble3 t;
  for (int c = 0; c < 3; ++c) t[c] = hips->LclTranslation.GetCurve(layer, c == 0 ? "X" : c == 1 ? "Y" : "Z")->KeyGetValue(k);
  hips->LclTranslation.Set(t);
}

// Runs the same check once for each RigCase that rigCases returns.
class FbxKeyWriterRigs : public ::testing::TestWithParam<RigCase> {};

// The writer must hide each rig's rests, pre-rotations, helpers, orders and axes, so that a node's
// global rotation is the joint's rotation, on model axes, applied to the node's rest rotation.
TEST_P(FbxKeyWriterRigs, MatchedNodesTurnByTheirJointsRotation) {
  const RigCase& c = GetParam();
  characters::ModelCharacter character = characters::buildModelCharacter(c.options);
  Fbx_GetUsedNode nodes;
  nodes.findNodes(character.scene);
  ASSERT_TRUE(nodes.hasHips());
  // The rest of every node, before any key.
  std::array<Matrix3, kAllJointCount> rest{};
  // The local Euler values before writing, which key 0 (the T-pose) must give back.
  std::array<FbxDouble3, kAllJointCount> restLocal{};
  for (int s = 0; s < kAllJointCount; ++s)
    if (FbxNode* n = nodes.node(s)) {
      // The rest global rotation that each key's joint rotation is applied on top of.
      rest[s] = test::matrixOf(n->EvaluateGlobalTransform().GetQ());
      restLocal[s] = n->LclRotation.Get();
    }

  FbxKeyWriter writer;
  // Mode 1 looks for a stack named KYAnimStack and makes one when it is missing, as the
  // stack-choice table shows.
  writer.setAnimStackMode(1);
  writer.setNodeSet(&nodes);
  writer.selectAnimStack(character.scene);
  std::mt19937 random(11);
  constexpr int kSets = 4;
  // 23 body joints and 20 per hand, each a quaternion stored w first; the root positions are in
  // metres and are checked in centimetres below.
  double body[kSets][23][4], right[kSets][20][4], left[kSets][20][4], root[kSets][3];
  for (int k = 0; k < kSets; ++k) {
    for (auto& q : body[k]) test::randomRotation(random, q);
    for (auto& q : right[k]) test::randomRotation(random, q);
    for (auto& q : left[k]) test::randomRotation(random, q);
    root[k][0] = 0.1 * k;
    root[k][1] = -0.2 + 0.3 * k;
    root[k][2] = 0.9 + 0.01 * k;
  }
  // Key set 0 is forced to identity in all three parts, with 23 rows for the body and 20 for each
  // hand, so the first key is the T-pose.
  for (auto* part : {&body[0][0], &right[0][0], &left[0][0]})
    for (int j = 0; j < (part == &body[0][0] ? 23 : 20); ++j) {
      part[j][0] = 1;
      part[j][1] = part[j][2] = part[j][3] = 0;
    }
  // Each key set comes at 30 per second, with no face weights.
  for (int k = 0; k < kSets; ++k) writer.writeFrame(30.0, root[k], body[k], right[k], left[k], nullptr);
  // Curves are read only after finish.
  writer.finish();

  // m maps internal axes to the model's axes, so m·R·mᵀ is the joint's rotation expressed on the
  // model's axes. For key 0, R is the identity, so expected equals the rest.
  const Matrix3 m = test::internalToModel(c.options);
  for (int k = 0; k < kSets; ++k) {
    poseAtKey(nodes, writer.animLayer(), k);
    for (int s = 0; s < kAllJointCount; ++s) {
      FbxNode* n = nodes.node(s);
      if (n == nullptr) continue;
      // A hand's slot 0 is the body's hand node, keyed with the body joint's rotation.
      const double* q = s == 23 ? body[k][BodyJoint::RightHand]
                        : s == 43 ? body[k][BodyJoint::LeftHand]
                        : s < 23  ? body[k][s]
                        : s < 43  ? right[k][s - 23]
                                  : left[k][s - 43];
      // The joint's rotation, carried onto the model's axes and applied on the left of the node's
      // rest global rotation.
      const Matrix3 turn = test::multiply(test::multiply(m, test::matrixOfWxyz(q)), test::transpose(m));
      const Matrix3 expected = test::multiply(turn, rest[s]);
      EXPECT_LT(test::matrixDistance(test::matrixOf(n->EvaluateGlobalTransform().GetQ()), expected), 1e-5)
          << c.name << " key " << k << " slot " << s << " " << n->GetName();
      // Key 0 compares rotation matrices, not raw Euler triples, because different triples can
      // give the same rotation.
      if (k == 0) {
        // The T-pose key gives every node back its rest rotation.
        const Matrix3 keyed = test::matrixOf(rotationMatrix(n->LclRotation.Get(), n->GetRotationOrder()).GetQ());
        const Matrix3 before = test::matrixOf(rotationMatrix(restLocal[s], n->GetRotationOrder()).GetQ());
        EXPECT_LT(test::matrixDistance(keyed, before), 1e-5) << c.name << " slot " << s;
      }
    }
    // The hips stand on the frame's position, on the model's axes in centimetres.
    const FbxVector4 hips = nodes.node(BodyJoint::Hips)->EvaluateGlobalTransform().GetT();
    // Each model axis r is row r of m applied to the root scaled to centimetres. For key 1, the
    // root (0.1, 0.1, 0.91) m becomes (10, 10, 91) cm before m maps it.
    for (int r = 0; r < 3; ++r) {
      double expected = 0;
      for (int a = 0; a < 3; ++a) expected += m[r][a] * 100.0 * root[k][a];
      EXPECT_NEAR(hips[r], expected, 1e-3) << c.name << " key " << k << " axis " << r;
    }
  }
  // Destroying the manager frees the scene along with it.
  character.manager->Destroy();
}

// Uses each case's name as the test's suffix, for example
// Styles/FbxKeyWriterRigs.MatchedNodesTurnByTheirJointsRotation/ZUp.
INSTANTIATE_TEST_SUITE_P(Styles, FbxKeyWriterRigs, ::testing::ValuesIn(rigCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// A scene with a Hips joint and, optionally, stacks.
struct SmallScene {
  // Members are initialised in declaration order, so the manager exists before the scene is
  // created in it.
  FbxManager* manager = FbxManager::Create();
  FbxScene* scene = FbxScene::Create(manager, "My Scene");
  FbxNode* hips = nullptr;
  // Each stack pair is a name and a layer count; the layers are named Layer0, Layer1 and so on.
  explicit SmallScene(std::initializer_list<std::pair<const char*, int>> stacks = {}) {
    FbxSkeleton* a = FbxSkeleton::Create(scene, "Hips");
    a->SetSkeletonType(FbxSkeleton::eRoot);
    hips = FbxNode::Create(scene, "Hips");
    hips->SetNodeAttribute(a);
    hips->LclTranslation.Set(FbxDouble3(0, 95, 0));
    scene->GetRootNode()->AddChild(hips);
    for (auto [name, layers] : stacks) {
      FbxAnimStack* s = FbxAnimStack::Create(scene, name);
      for (int l = 0; l < layers; ++l) s->AddMember(FbxAnimLayer::Create(scene, ("Layer" + std::to_string(l)).c_str()));
    }
  }
  // Frees the scene and every object created in it.
  ~SmallScene() { manager->Destroy(); }
};

// Checks which stack and layer each mode picks, and how many stacks exist once the writer has
// chosen.
TEST(FbxKeyWriter, StackAndLayerChoice) {
  struct Case {
    const char* name;
    int mode;
    std::initializer_list<std::pair<const char*, int>> stacks;
    const char* stack;  // the chosen stack's name; "date" for KYAnimStack_ and the date
    const char* layer;
    int stacksAfter;
  };
  // Mode 0 takes the first stack and its first layer, and adds KYAnimLayer to a stack that has no
  // layer. Mode 1 reuses or adds KYAnimStack. Mode 2 always adds a timestamped stack.
  const Case cases[] = {
      {"mode 0 without stacks", 0, {}, "KYAnimStack", "KYAnimLayer", 1},
      {"mode 0 takes the first", 0, {{"Take 001", 2}, {"KYAnimStack", 1}}, "Take 001", "Layer0", 2},
      {"mode 0, a stack without layer", 0, {{"Empty", 0}}, "Empty", "KYAnimLayer", 1},
      {"mode 1 without that name", 1, {{"Take 001", 1}}, "KYAnimStack", "KYAnimLayer", 2},
      {"mode 1 finds it", 1, {{"Take 001", 1}, {"KYAnimStack", 1}}, "KYAnimStack", "Layer0", 2},
      {"mode 2 always makes one", 2, {{"Take 001", 1}, {"KYAnimStack", 1}}, "date", "KYAnimLayer", 3},
  };
  for (const Case& c : cases) {
    SmallScene s(c.stacks);
    Fbx_GetUsedNode nodes;
    nodes.findNodes(s.scene);
    FbxKeyWriter writer;
    writer.setAnimStackMode(c.mode);
    writer.setNodeSet(&nodes);
    writer.selectAnimStack(s.scene);
    ASSERT_NE(writer.animStack(), nullptr) << c.name;
    ASSERT_NE(writer.animLayer(), nullptr) << c.name;
    // "date" matches KYAnimStack_ followed by 14 digits whose ranges fit year, month, day, hour,
    // minute and second.
    if (std::string(c.stack) == "date") {
      EXPECT_TRUE(std::regex_match(writer.animStack()->GetName(), std::regex("KYAnimStack_20[0-9]{2}[01][0-9][0-3][0-9][0-2][0-9][0-5][0-9][0-5][0-9]")))
          << writer.animStack()->GetName();
    } else {
      EXPECT_STREQ(writer.animStack()->GetName(), c.stack) << c.name;
    }
    EXPECT_STREQ(writer.animLayer()->GetName(), c.layer) << c.name;
    // The chosen layer must belong to the chosen stack, not to some other one.
    EXPECT_EQ(writer.animLayer()->GetAnimStack(), writer.animStack()) << c.name;
    // The stack count shows whether selection created a stack: for example, mode 2 turns 2 stacks
    // into 3.
    EXPECT_EQ(s.scene->GetSrcObjectCount<FbxAnimStack>(), c.stacksAfter) << c.name;
  }
}

TEST(FbxKeyWriter, TimesUnwrappingAndTheFirstKeySetClearingTheCurves) {
  SmallScene s({{"Take 001", 1}});
  // The only stack's Layer0. No mode is set here, yet the writer is expected to key this layer,
  // since every curve check reads from it.
  FbxAnimLayer* layer = s.scene->GetSrcObject<FbxAnimStack>(0)->GetMember<FbxAnimLayer>(0);
  // An old key on the Hips' X rotation, which the first key set replaces.
  FbxAnimCurve* old = s.hips->LclRotation.GetCurve(layer, "X", true);
  // The old key sits at 123456 ticks; it must not survive among the four new ones.
  old->KeyAdd(FbxTime(123456));
  Fbx_GetUsedNode nodes;
  nodes.findNodes(s.scene);
  FbxKeyWriter writer;
  writer.setNodeSet(&nodes);
  writer.selectAnimStack(s.scene);
  double body[23][4] = {}, hand[20][4] = {};
  for (auto& q : hand) q[0] = 1;
  const double root[3] = {0, 0, 1};
  // Turns about the internal x axis (model -X): 179, then -179 degrees.
  const double angles[] = {0, 179, -179, -179};
  const double rates[] = {30, 30, 10, 30};
  for (int k = 0; k < 4; ++k) {
    // A half angle, because a quaternion about x is (cos θ/2, sin θ/2, 0, 0) with w first.
    const double half = angles[k] * 3.141592653589793 / 360;
    for (auto& q : body) {
      q[0] = std::cos(half);
      q[1] = std::sin(half);
      q[2] = q[3] = 0;
    }
    writer.writeFrame(rates[k], root, body, hand, hand, nullptr);
  }
  writer.finish();
  EXPECT_EQ(writer.keyCount(), 4);
  FbxAnimCurve* x = s.hips->LclRotation.GetCurve(layer, "X");
  // The writer keeps the existing X curve object and replaces its keys.
  ASSERT_EQ(x, old);
  ASSERT_EQ(x->KeyGetCount(), 4);
  const double times[] = {0, 1.0 / 30, 1.0 / 30 + 0.1, 1.0 / 30 + 0.1 + 1.0 / 30};
  // Internal +179 becomes model −179. The next internal −179 would be model +179, but it is
  // unwrapped to −181 so that the step is 2 degrees, not 358.
  const float values[] = {0, -179, -181, -181};  // model X is internal -x
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(x->KeyGetTime(k).GetSecondDouble(), times[k], 1e-9) << k;
    EXPECT_NEAR(x->KeyGetValue(k), values[k], 1e-3) << k;
    EXPECT_EQ(x->KeyGetInterpolation(k), FbxAnimCurveDef::eInterpolationCubic);
  }
  // No face weights, no face keys; no unmatched slot has curves.
  EXPECT_EQ(s.scene->GetSrcObjectCount<FbxAnimCurve>(), 6);
}

// A 5000-set take at 100 per second must keep every translation and face key in order.
TEST(FbxKeyWriter, KeySetsOfALongTakeAllArriveInOrder) {
  characters::ModelCharacter character = characters::buildModelCharacter({});
  Fbx_GetUsedNode nodes;
  nodes.findNodes(character.scene);
  FbxKeyWriter writer;
  writer.setAnimStackMode(1);
  writer.setNodeSet(&nodes);
  writer.selectAnimStack(character.scene);
  writer.expectKeySets(100);  // a hint: more key sets come than expected
  double body[23][4] = {}, hand[20][4] = {};
  for (auto& q : body) q[0] = 1;
  for (auto& q : hand) q[0] = 1;
  int32_t face[52] = {};
  constexpr int kSets = 5000;  // more than two blocks
  for (int k = 0; k < kSets; ++k) {
    const double root[3] = {0.001 * k, 0, 1};
    // The jaw weight (index 24) cycles through 0..100.
    face[24] = k % 101;
    // Every third key set, starting at 0, carries no face weights.
    writer.writeFrame(100.0, root, body, hand, hand, k % 3 == 0 ? nullptr : face);
  }
  writer.finish();
  FbxAnimCurve* x = nodes.node(BodyJoint::Hips)->LclTranslation.GetCurve(writer.animLayer(), "X");
  ASSERT_EQ(x->KeyGetCount(), kSets);
  // The checked keys straddle index 2048. At 100 per second, key k is at k/100 s; the root x of
  // 0.001·k m becomes 0.1·k cm, negated by the axis change.
  for (int k : {0, 1, 2047, 2048, 2049, 4999}) {
    EXPECT_NEAR(x->KeyGetTime(k).GetSecondDouble(), k / 100.0, 1e-9) << k;
    EXPECT_NEAR(x->KeyGetValue(k), -0.1 * k, 1e-3) << k;  // internal x is model -X, in centimetres
  }
  // The face keys of the key sets that carried face weights, the others left out.
  FbxAnimCurve* jaw = nodes.faceMeshes()[0].geometry->GetShapeChannel(0, 24, writer.animLayer());
  ASSERT_NE(jaw, nullptr);
  // The sets with k%3==0 number ⌈5000/3⌉ = (5000+2)/3 = 1667, leaving 3333 jaw keys.
  ASSERT_EQ(jaw->KeyGetCount(), kSets - (kSets + 2) / 3);
  // i walks the jaw curve's keys and k walks the key sets, so a skipped set moves only k, and
  // every jaw key must sit at its own set's time.
  for (int i = 0, k = 0; k < kSets; ++k) {
    if (k % 3 == 0) continue;
    ASSERT_NEAR(jaw->KeyGetTime(i).GetSecondDouble(), k / 100.0, 1e-9) << k;
    ASSERT_EQ(jaw->KeyGetValue(i), static_cast<float>(k % 101)) << k;
    ++i;
  }
  character.manager->Destroy();
}

// Each channel's DeformPercent curve gets the weight of the face index that matches the channel's
// position, and its pre-existing keys are replaced.
TEST(FbxKeyWriter, FaceWeightsLandOnTheChannelsDeformPercentCurves) {
  characters::ModelCharacterOptions o;
  characters::ModelCharacter character = characters::buildModelCharacter(o);
  Fbx_GetUsedNode nodes;
  nodes.findNodes(character.scene);
  ASSERT_EQ(nodes.faceMeshes().size(), 1u);
  FbxKeyWriter writer;
  writer.setAnimStackMode(0);  // into "Take 001", whose jawOpen channel holds keys already
  writer.setNodeSet(&nodes);
  writer.selectAnimStack(character.scene);
  // Mode 0 must land on the kit character's own layer, the one that holds the old keys.
  ASSERT_EQ(writer.animLayer(), character.layer);
  double body[23][4] = {}, hand[20][4] = {};
  for (auto& q : body) q[0] = 1;
  for (auto& q : hand) q[0] = 1;
  const double root[3] = {0, 0, 1};
  // face[k] = 7k mod 101, for example face[24] = 168 mod 101 = 67.
  int32_t zero[52] = {}, face[52];
  for (int k = 0; k < 52; ++k) face[k] = (k * 7) % 101;
  writer.writeFrame(60, root, body, hand, hand, zero);
  writer.writeFrame(60, root, body, hand, hand, face);
  writer.finish();
  auto* geometry = nodes.faceMeshes()[0].geometry;
  auto* blendShape = static_cast<FbxBlendShape*>(geometry->GetDeformer(0, FbxDeformer::eBlendShape));
  // The channel at index kFaceChannelCount serves no face weight; every other channel j serves
  // weight j.
  ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), characters::kFaceChannels);
  for (int j = 0; j < characters::kFaceChannels; ++j) {
    FbxBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(j);
    FbxAnimCurve* curve = channel->DeformPercent.GetCurve(writer.animLayer());
    if (j == kFaceChannelCount) {
      EXPECT_EQ(curve, nullptr) << "a channel that serves no weight gets no curve";
      continue;
    }
    ASSERT_NE(curve, nullptr) << channel->GetName();
    // Exactly the two written keys, with the earlier keys gone.
    ASSERT_EQ(curve->KeyGetCount(), 2) << channel->GetName() << ": the old keys are gone";
    EXPECT_EQ(curve->KeyGetValue(0), 0.0f);
    EXPECT_EQ(curve->KeyGetValue(1), static_cast<float>(face[j])) << channel->GetName();
    // At 60 per second the second key lands 1/60 s after the first.
    EXPECT_NEAR(curve->KeyGetTime(1).GetSecondDouble(), 1.0 / 60, 1e-9);
  }
  // Destroying the manager frees the kit character's scene.
  character.manager->Destroy();
}

}  // namespace
}  // namespace kinolyt
