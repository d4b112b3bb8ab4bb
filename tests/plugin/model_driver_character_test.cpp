// The driver's character operations on the host stand-in: the reference skeleton and its HumanIK
// character, binding the joints of a HumanIK character that the stand-in's rig builder made (its
// slot names written apart from the plug-in's tables), releasing them, and the T-pose. Built and
// run once per host release.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/maya/MDGMessage.h"
#include "platform/maya/MEulerRotation.h"
#include "platform/maya/MFn.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/MMessage.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/character_rig.h"
#include "platform/maya/testing/rig_names.h"
#include "plugin/name_tables.h"
#include "tests/plugin/binding_fixture.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;
namespace rig = maya::testing;

std::string nameOf(const MObject& node) { return MFnDependencyNode(node).name().str(); }

// The node feeding a slot attribute of a character node, or a null object.
MObject slotSource(const MObject& character, const char* slot) {
  return Scene::current().plug(character, slot).source().node();
}

MVector translationOf(const MObject& node) { return MFnTransform(node).getTranslation(MSpace::kTransform); }

MVector vectorOf(const double v[3]) { return MVector(v[0], v[1], v[2]); }

// A calibrated T-pose unlike the default, every vector its own: the default scaled by 1.25 with the
// joint's index added to x, so a vector taken from the wrong row or the defaults shows.
void installDistinctTpose(SkeletonFrame& frame) {
  auto distinct = [](const double from[3], double to[3], int index) {
    to[0] = from[0] * 1.25 + index;
    to[1] = from[1] * 1.25;
    to[2] = from[2] * 1.25 - 0.5;
  };
  for (int i = 0; i < kBodyJointCount; ++i) distinct(kDefaultTposeBody[i], frame.tposeBody[i], i);
  for (int j = 0; j < kHandJointCount; ++j) {
    distinct(kDefaultTposeRightHand[j], frame.tposeRightHand[j], 100 + j);
    distinct(kDefaultTposeLeftHand[j], frame.tposeLeftHand[j], 200 + j);
  }
}

// A Y-up T-pose vector in the scene's axes: a Z-up scene turns the skeleton a quarter turn about x.
MVector inSceneAxes(const double v[3], char upAxis) {
  return upAxis == 'z' ? MVector(v[0], -v[2], v[1]) : vectorOf(v);
}

// The nodes of a created skeleton found by their names, in the joint-set order.
struct CreatedSkeleton {
  MObject reference;
  std::array<MObject, kBodyJointCount> body;
  std::array<MObject, kHandJointCount> rightHand;
  std::array<MObject, kHandJointCount> leftHand;
};

CreatedSkeleton findCreatedSkeleton(const std::string& prefix) {
  Scene& scene = Scene::current();
  CreatedSkeleton skeleton;
  skeleton.reference = scene.findNode("|" + prefix + "Reference");  // the locator at the scene root
  auto underReference = [&](const std::string& name) {
    for (const MObject& node : scene.matchNodes(name)) {
      MObject top = node;
      for (MFnDagNode dag(top); dag.parentCount() > 0; dag.setObject(top)) top = dag.parent(0);
      if (top == skeleton.reference) return node;
    }
    return MObject();
  };
  for (int i = 0; i < kBodyJointCount; ++i) skeleton.body[i] = underReference(prefix + kBodyBoneNames[i]);
  skeleton.rightHand[0] = skeleton.body[kRightHandBodyJoint];
  skeleton.leftHand[0] = skeleton.body[kLeftHandBodyJoint];
  for (int j = 1; j < kHandJointCount; ++j) {
    skeleton.rightHand[j] = underReference(prefix + kFingerNames[j]);
    skeleton.leftHand[j] = underReference(prefix + kFingerNames[kHandJointCount + j]);
  }
  return skeleton;
}

// Every slot of the character is fed by the skeleton's node for it (slot names from the rig
// builder's own joint set).
void expectSlotsFedBy(const MObject& character, const CreatedSkeleton& skeleton) {
  EXPECT_EQ(slotSource(character, "Reference"), skeleton.reference);
  for (int i = 0; i < kBodyJointCount; ++i) {
    EXPECT_EQ(slotSource(character, rig::kBodyJoints[i].name), skeleton.body[i]) << rig::kBodyJoints[i].name;
  }
  for (int j = 0; j < kHandJointCount; ++j) {
    EXPECT_EQ(slotSource(character, rig::kRightHandJoints[j].name), skeleton.rightHand[j])
        << rig::kRightHandJoints[j].name;
    EXPECT_EQ(slotSource(character, rig::kLeftHandJoints[j].name), skeleton.leftHand[j])
        << rig::kLeftHandJoints[j].name;
  }
}

void expectBoundTo(const MFnTransform* binding, const MObject& joint, const char* what) {
  if (binding == nullptr) {
    ADD_FAILURE() << what << " is not bound";
    return;
  }
  EXPECT_EQ(binding->object(), joint) << what << " is bound to " << nameOf(binding->object());
}

using CharacterOperations = BindingTest;

TEST_F(CharacterOperations, CreateBuildsTheSkeletonAtTheTposeUnderTheNameTheHostGives) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    char upAxis;
    const char* characterName;  // what the host names the character
    const char* prefix;         // of every created node
  };
  // Renames every new character node, as a host may.
  static MNodeFunction renameTo123456 = [](MObject& node, void*) {
    MFnDependencyNode(node).setName("ZORVEX123456");
  };
  const Case cases[] = {
      {"free name", [] {}, 'y', "ZORVEX", "ZORVEX_"},
      {"name taken", [] { Scene::current().createNode("blendShape", "ZORVEX"); }, 'z', "ZORVEX1", "ZORVEX1_"},
      {"twelve characters",
       [] { MDGMessage::addNodeAddedCallback(renameTo123456, "HIKCharacterNode"); }, 'y', "ZORVEX123456",
       "ZORVEX123456_"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    maya::testing::resetHost();
    c.prepare();
    ASSERT_TRUE(Scene::current().setUpAxis(c.upAxis));
    installDistinctTpose(*driver_->frame);

    MObject character = driver_->CreateCharacter();
    ASSERT_FALSE(character.isNull());
    EXPECT_TRUE(character.hasFn(MFn::kPluginDependNode));
    EXPECT_EQ(nameOf(character), c.characterName);
    EXPECT_EQ(errors(), std::vector<std::string>());  // every slot assignment succeeded

    const std::string prefix = c.prefix;
    CreatedSkeleton skeleton = findCreatedSkeleton(prefix);
    // The reference locator at the scene root, at the origin.
    ASSERT_TRUE(skeleton.reference.hasFn(MFn::kTransform));
    MFnDagNode reference(skeleton.reference);
    EXPECT_EQ(reference.parentCount(), 0u);
    ASSERT_EQ(reference.childCount(), 2u);  // the locator shape and the hips
    EXPECT_TRUE(reference.child(0).hasFn(MFn::kLocator));
    EXPECT_EQ(reference.child(1), skeleton.body[0]);
    EXPECT_EQ(translationOf(skeleton.reference), MVector(0, 0, 0));

    // 23 + 2 x 19 joints, hung as the rig builder's joint set hangs them, at the T-pose vectors.
    const SkeletonFrame& tpose = *driver_->frame;
    for (int i = 0; i < kBodyJointCount; ++i) {
      SCOPED_TRACE(kBodyBoneNames[i]);
      ASSERT_TRUE(skeleton.body[i].hasFn(MFn::kJoint));
      const int parent = rig::kBodyJoints[i].parent;
      EXPECT_EQ(MFnDagNode(skeleton.body[i]).parent(0), parent < 0 ? skeleton.reference : skeleton.body[parent]);
      EXPECT_EQ(translationOf(skeleton.body[i]), inSceneAxes(tpose.tposeBody[i], c.upAxis));
    }
    for (int j = 1; j < kHandJointCount; ++j) {
      SCOPED_TRACE(kFingerNames[j]);
      ASSERT_TRUE(skeleton.rightHand[j].hasFn(MFn::kJoint));
      ASSERT_TRUE(skeleton.leftHand[j].hasFn(MFn::kJoint));
      const int parent = rig::kRightHandJoints[j].parent;
      EXPECT_EQ(MFnDagNode(skeleton.rightHand[j]).parent(0), skeleton.rightHand[parent]);
      EXPECT_EQ(MFnDagNode(skeleton.leftHand[j]).parent(0), skeleton.leftHand[parent]);
      EXPECT_EQ(translationOf(skeleton.rightHand[j]), inSceneAxes(tpose.tposeRightHand[j], c.upAxis));
      EXPECT_EQ(translationOf(skeleton.leftHand[j]), inSceneAxes(tpose.tposeLeftHand[j], c.upAxis));
    }
    EXPECT_EQ(Scene::current().nodes(maya::FnKind::Joint).size(), 61u);
    EXPECT_EQ(nameOf(skeleton.rightHand[1]), prefix + "RightThumb");
    EXPECT_EQ(nameOf(skeleton.leftHand[19]), prefix + "LeftPinkyFinger3");

    // Every slot holds its node; the hands' slots hold the body's hand joints.
    expectSlotsFedBy(character, skeleton);
    // Creating binds nothing.
    for (MFnTransform* joint : driver_->bodyJoints) EXPECT_EQ(joint, nullptr);
  }
}

TEST_F(CharacterOperations, ZUpTurnsTheTposeVectorsAQuarterTurnAboutX) {
  struct Case {
    double tpose[3];
    char upAxis;
    MVector translation;
  };
  const Case cases[] = {
      {{0, 1, 0}, 'z', MVector(0, 0, 1)},     {{0, 0, 1}, 'z', MVector(0, -1, 0)},
      {{2, 3, 4}, 'z', MVector(2, -4, 3)},    {{2, 3, 4}, 'y', MVector(2, 3, 4)},
  };
  for (const Case& c : cases) {
    maya::testing::resetHost();
    ASSERT_TRUE(Scene::current().setUpAxis(c.upAxis));
    for (int a = 0; a < 3; ++a) driver_->frame->tposeBody[14][a] = c.tpose[a];
    driver_->CreateCharacter();
    EXPECT_EQ(translationOf(Scene::current().findNode("ZORVEX_Head")), c.translation)
        << c.upAxis << " " << c.tpose[0] << "," << c.tpose[1] << "," << c.tpose[2];
  }
}

TEST_F(CharacterOperations, CreateAddressesNodesWhoseNamesExistElsewhereByTheirPaths) {
  Scene& scene = Scene::current();
  // Nodes named like the skeleton's, elsewhere in the scene.
  scene.createNode("joint", "ZORVEX_Hips");
  MObject group = scene.createNode("transform", "props");
  scene.createNode("joint", "ZORVEX_RightThumb", group);
  MObject character = driver_->CreateCharacter();
  EXPECT_EQ(errors(), std::vector<std::string>());
  CreatedSkeleton created = findCreatedSkeleton("ZORVEX_");
  EXPECT_EQ(MFnDagNode(created.body[0]).parent(0), created.reference);
  expectSlotsFedBy(character, created);

  // A whole earlier skeleton, its character deleted and its locator grouped: the new locator's name
  // and every joint's name exist twice, and a path from the new locator down would name both.
  maya::testing::resetHost();
  MObject first = driver_->CreateCharacter();
  CreatedSkeleton old = findCreatedSkeleton("ZORVEX_");
  ASSERT_TRUE(scene.deleteNode(first));
  MObject archive = scene.createNode("transform", "archive");
  ASSERT_TRUE(scene.reparent(old.reference, archive));
  MObject second = driver_->CreateCharacter();
  EXPECT_EQ(nameOf(second), "ZORVEX");
  EXPECT_EQ(errors(), std::vector<std::string>());
  CreatedSkeleton renewed = findCreatedSkeleton("ZORVEX_");
  ASSERT_NE(renewed.reference, old.reference);
  EXPECT_EQ(MFnDagNode(renewed.reference).parentCount(), 0u);
  expectSlotsFedBy(second, renewed);
}

TEST_F(CharacterOperations, CreateWithoutACharacterStillBuildsTheSkeleton) {
  // The host cannot make the character: its node is gone as soon as it is added.
  static MNodeFunction deleteAtOnce = [](MObject& node, void*) { Scene::current().deleteNode(node); };
  MDGMessage::addNodeAddedCallback(deleteAtOnce, "HIKCharacterNode");
  EXPECT_TRUE(driver_->CreateCharacter().isNull());
  CreatedSkeleton skeleton = findCreatedSkeleton("ZORVEX_");
  EXPECT_FALSE(skeleton.reference.isNull());
  for (const MObject& joint : skeleton.body) EXPECT_TRUE(joint.hasFn(MFn::kJoint));
  EXPECT_EQ(Scene::current().nodes(maya::FnKind::Joint).size(), 61u);
}

// How a character differs from the rig builder's plain one, and the body entries that then bind no
// joint.
struct BindCase {
  const char* what;
  rig::CharacterRigOptions options;
  std::function<void(rig::CharacterRig&)> alter;
  std::vector<int> unboundBody;
};

std::vector<BindCase> bindCases() {
  rig::CharacterRigOptions prefixed;
  prefixed.jointPrefix = "hero:";
  prefixed.characterName = "Hero";
  rig::CharacterRigOptions headRig;
  headRig.characterName = "Head_rig";
  rig::CharacterRigOptions hipsRig;
  hipsRig.characterName = "Hips_rig";
  hipsRig.withReference = false;
  return {
      {"plain", {}, nullptr, {}},
      {"namespaced joints", prefixed, nullptr, {}},
      // Every plug name holds "Head": the head's entry must not take the first joint it sees.
      {"body name inside the character's name", headRig, nullptr, {}},
      // The reference slot fed by a root joint, the character's name holding "Hips".
      {"reference joint",
       hipsRig,
       [](rig::CharacterRig& r) {
         Scene& scene = Scene::current();
         MObject root = scene.createNode("joint", "Root");
         ASSERT_TRUE(scene.reparent(r.body[0], root));
         ASSERT_TRUE(scene.connect(scene.plug(root, "message"), scene.plug(r.character, "Reference")));
       },
       {}},
      // No joint in the Spine slot: Spine1's joint must not stand in for it.
      {"empty Spine slot",
       {},
       [](rig::CharacterRig& r) {
         Scene& scene = Scene::current();
         ASSERT_TRUE(scene.disconnect(scene.plug(r.body[9], "message"), scene.plug(r.character, "Spine")));
       },
       {9}},
  };
}

TEST_F(CharacterOperations, BindTakesEachSlotsJointByItsAttributeName) {
  for (const BindCase& c : bindCases()) {
    SCOPED_TRACE(c.what);
    maya::testing::resetHost();
    rig::CharacterRig character = rig::buildCharacterRig(c.options);
    if (c.alter) c.alter(character);
    ASSERT_FALSE(HasFatalFailure());
    driver_->ClearMotionBinding();
    driver_->BindCharacter(character.character);

    for (int i = 0; i < kBodyJointCount; ++i) {
      const bool unbound = std::find(c.unboundBody.begin(), c.unboundBody.end(), i) != c.unboundBody.end();
      if (unbound) {
        EXPECT_EQ(driver_->bodyJoints[i], nullptr) << rig::kBodyJoints[i].name;
        continue;
      }
      expectBoundTo(driver_->bodyJoints[i], character.body[i], rig::kBodyJoints[i].name);
    }
    for (int j = 1; j < kHandJointCount; ++j) {
      expectBoundTo(driver_->rightHandJoints[j], character.rightHand[j], rig::kRightHandJoints[j].name);
      expectBoundTo(driver_->leftHandJoints[j], character.leftHand[j], rig::kLeftHandJoints[j].name);
    }
    // The hands' entries 0 are the body's hand bindings themselves.
    EXPECT_EQ(driver_->rightHandJoints[0], driver_->bodyJoints[kRightHandBodyJoint]);
    EXPECT_EQ(driver_->leftHandJoints[0], driver_->bodyJoints[kLeftHandBodyJoint]);
  }
}

TEST_F(CharacterOperations, ACreatedCharacterBindsItsOwnSkeleton) {
  MObject character = driver_->CreateCharacter();
  driver_->BindCharacter(character);
  CreatedSkeleton skeleton = findCreatedSkeleton("ZORVEX_");
  for (int i = 0; i < kBodyJointCount; ++i) expectBoundTo(driver_->bodyJoints[i], skeleton.body[i], kBodyBoneNames[i]);
  for (int j = 0; j < kHandJointCount; ++j) {
    expectBoundTo(driver_->rightHandJoints[j], skeleton.rightHand[j], kFingerNames[j]);
    expectBoundTo(driver_->leftHandJoints[j], skeleton.leftHand[j], kFingerNames[kHandJointCount + j]);
  }
}

TEST_F(CharacterOperations, ClearReleasesEveryBindingOnce) {
  rig::CharacterRig character = rig::buildCharacterRig();
  const long before = newFunctionSets();
  driver_->BindCharacter(character.character);
  EXPECT_EQ(newFunctionSets() - before, 23 + 2 * 19);  // hand entries 0 own nothing
  // Binding again without a clear replaces the finger bindings; the replaced ones are released.
  driver_->BindCharacter(character.character);
  EXPECT_EQ(newFunctionSets() - before, 23 + 2 * 19);

  driver_->ClearMotionBinding();
  EXPECT_EQ(newFunctionSets(), before);
  for (MFnTransform* joint : driver_->bodyJoints) EXPECT_EQ(joint, nullptr);
  for (MFnTransform* joint : driver_->rightHandJoints) EXPECT_EQ(joint, nullptr);
  for (MFnTransform* joint : driver_->leftHandJoints) EXPECT_EQ(joint, nullptr);
  driver_->ClearMotionBinding();  // nothing bound: nothing to release
  EXPECT_EQ(newFunctionSets(), before);

  // The driver releases what is still bound when it goes.
  driver_->BindCharacter(character.character);
  driver_.reset();
  EXPECT_EQ(newFunctionSets(), before);
}

TEST_F(CharacterOperations, TposePutsEveryBoundJointAtItsVectorUnrotated) {
  for (char upAxis : {'y', 'z'}) {
    SCOPED_TRACE(upAxis);
    maya::testing::resetHost();
    ASSERT_TRUE(Scene::current().setUpAxis(upAxis));
    installDistinctTpose(*driver_->frame);
    rig::CharacterRig character = rig::buildCharacterRig();
    const double turned[3] = {0.1, 0.2, 0.3};
    for (const MObject& joint : character.body) MFnTransform(joint).setRotation(turned, MTransformationMatrix::kZYX);
    MFnTransform(character.leftHand[7]).setRotation(turned, MTransformationMatrix::kZYX);
    driver_->ClearMotionBinding();
    driver_->BindCharacter(character.character);

    driver_->ApplyTposeToCharacter();
    const SkeletonFrame& tpose = *driver_->frame;
    auto expectAt = [](const MObject& joint, const MVector& translation) {
      MFnTransform transform(joint);
      EXPECT_EQ(transform.getTranslation(MSpace::kTransform), translation) << transform.name().str();
      MEulerRotation rotation;
      ASSERT_TRUE(transform.getRotation(rotation));
      EXPECT_EQ(rotation.x, 0.0);
      EXPECT_EQ(rotation.y, 0.0);
      EXPECT_EQ(rotation.z, 0.0);
      EXPECT_EQ(rotation.order, MEulerRotation::kXYZ);
    };
    for (int i = 0; i < kBodyJointCount; ++i) expectAt(character.body[i], inSceneAxes(tpose.tposeBody[i], upAxis));
    for (int j = 1; j < kHandJointCount; ++j) {
      expectAt(character.rightHand[j], inSceneAxes(tpose.tposeRightHand[j], upAxis));
      expectAt(character.leftHand[j], inSceneAxes(tpose.tposeLeftHand[j], upAxis));
    }
  }
}

TEST_F(CharacterOperations, TposeWithNothingBoundChangesNothing) {
  rig::CharacterRig character = rig::buildCharacterRig();
  std::vector<MVector> before;
  for (const MObject& joint : character.body) before.push_back(translationOf(joint));
  driver_->ApplyTposeToCharacter();
  for (int i = 0; i < kBodyJointCount; ++i) EXPECT_EQ(translationOf(character.body[i]), before[i]);
}

TEST_F(CharacterOperations, BindClearAndTposeWaitForTheDriversMutex) {
  rig::CharacterRig character = rig::buildCharacterRig();
  expectWaitsForTheMutex([&] { driver_->BindCharacter(character.character); });
  expectWaitsForTheMutex([&] { driver_->ApplyTposeToCharacter(); });
  expectWaitsForTheMutex([&] { driver_->ClearMotionBinding(); });
}

}  // namespace
}  // namespace kinolyt::plugin
