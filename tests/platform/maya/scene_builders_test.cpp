// The scene builders give tests the scenes the plug-in binds.
#include <deque>

#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MFnDagNode.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/anim_curves.h"
#include "platform/maya/testing/character_rig.h"
#include "platform/maya/testing/controller_rigs.h"
#include "platform/maya/testing/head_rig.h"
#include "platform/maya/testing/rig_names.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using SceneBuilders = HostTest;

std::string nameOf(const MObject& node) { return MFnDependencyNode(node).name().str(); }

// The joint feeding a character slot, or null.
MObject slotJoint(const std::string& character, const char* slot) {
  return Scene::current().findPlug(character + "." + slot).source().node();
}

TEST_F(SceneBuilders, CharacterRigFeedsEverySlotFromItsJoint) {
  testing::CharacterRigOptions options;
  options.characterName = "Hero";
  options.jointPrefix = "hero:";
  testing::CharacterRig rig = testing::buildCharacterRig(options);
  EXPECT_EQ(nameOf(rig.character), "Hero");
  EXPECT_EQ(slotJoint("Hero", "Reference"), rig.reference);
  for (std::size_t i = 0; i < testing::kBodyJoints.size(); ++i) {
    const char* slot = testing::kBodyJoints[i].name;
    MObject joint = slotJoint("Hero", slot);
    ASSERT_TRUE(joint.hasFn(MFn::kJoint)) << slot;
    EXPECT_EQ(joint, rig.body[i]) << slot;
    EXPECT_EQ(nameOf(joint), std::string("hero:") + slot);
    const int parent = testing::kBodyJoints[i].parent;
    EXPECT_EQ(MFnDagNode(joint).parent(0), parent < 0 ? rig.reference : rig.body[parent]) << slot;
  }
  for (std::size_t j = 1; j < 20; ++j) {
    EXPECT_EQ(slotJoint("Hero", testing::kRightHandJoints[j].name), rig.rightHand[j]);
    EXPECT_EQ(slotJoint("Hero", testing::kLeftHandJoints[j].name), rig.leftHand[j]);
  }
  EXPECT_EQ(rig.rightHand[0], rig.body[18]);
  EXPECT_EQ(rig.leftHand[0], rig.body[22]);
  // The left hand mirrors the right across x.
  MVector right = MFnTransform(rig.rightHand[1]).getTranslation(MSpace::kTransform);
  MVector left = MFnTransform(rig.leftHand[1]).getTranslation(MSpace::kTransform);
  EXPECT_EQ(left, MVector(-right.x, right.y, right.z));

  testing::CharacterRigOptions plain;
  plain.withFingers = false;
  plain.withReference = false;
  testing::CharacterRig second = testing::buildCharacterRig(plain);
  const std::string name = nameOf(second.character);
  EXPECT_EQ(name, "Character1");
  EXPECT_TRUE(slotJoint(name, "RightHandThumb1").isNull());
  EXPECT_TRUE(slotJoint(name, "Reference").isNull());
  EXPECT_EQ(MFnDagNode(second.body[0]).parentCount(), 0u);
  EXPECT_EQ(MFnDagNode(second.body[0]).partialPathName().str(), "Hips");
}

std::vector<std::string> breadthFirstNames(const MObject& root) {
  std::vector<std::string> names;
  std::deque<MObject> queue{root};
  while (!queue.empty()) {
    MFnDagNode node(queue.front());
    queue.pop_front();
    names.push_back(node.name().str());
    for (unsigned int i = 0; i < node.childCount(); ++i) queue.push_back(node.child(i));
  }
  return names;
}

TEST_F(SceneBuilders, ControllerRigsHoldEveryControllerWithItsShape) {
  testing::ControllerRig metaHuman = testing::buildMetaHumanControllerRig({"face:", true, {}});
  EXPECT_EQ(nameOf(metaHuman.root), "face:CTRL_faceGUI");
  std::vector<std::string> walked = breadthFirstNames(metaHuman.root);
  EXPECT_EQ(walked.size(), 1u + 3u + 70u * 2u);  // root, three groups, controllers and shapes
  for (std::size_t i = 0; i < 70; ++i) {
    const MObject& controller = metaHuman.controllers[i];
    ASSERT_TRUE(controller.hasFn(MFn::kTransform));
    EXPECT_EQ(nameOf(controller), std::string("face:") + testing::kMetaHumanControllerNames[i]);
    MFnDagNode dag(controller);
    ASSERT_EQ(dag.childCount(), 1u);
    EXPECT_EQ(nameOf(dag.child(0)), nameOf(controller) + "Shape");
    EXPECT_FALSE(dag.child(0).hasFn(MFn::kTransform));
  }

  testing::ControllerRig panel = testing::buildPanelControllerRig({"", false, {10, 11}});
  EXPECT_EQ(nameOf(panel.root), "mianban_grp");
  EXPECT_EQ(breadthFirstNames(panel.root), (std::vector<std::string>{"mianban_grp", "EyeLeft_ctrl", "EyeRight_ctrl"}));
  EXPECT_TRUE(panel.controllers[0].isNull());
}

TEST_F(SceneBuilders, HeadMeshesCarryFaceNamedTargets) {
  testing::HeadRig head = testing::buildHeadRig();
  ASSERT_EQ(head.meshes.size(), 3u);
  MStringArray aliases;
  ASSERT_TRUE(MGlobal::executeCommand(MString("aliasAttr -q " + nameOf(head.meshes[0].blendShape) + ";"), aliases));
  ASSERT_EQ(aliases.length(), 104u);
  EXPECT_EQ(aliases[0].str(), "browDownLeft");
  EXPECT_EQ(aliases[103].str(), "weight[51]");
  EXPECT_EQ(aliases[2 * 24].str(), "jawOpen");
  for (const testing::FaceMesh& mesh : head.meshes) {
    EXPECT_EQ(Scene::current().plug(mesh.shape, "inMesh").source().node(), mesh.skinCluster);
    EXPECT_TRUE(MFnDagNode(mesh.originalShape).isIntermediateObject());
    EXPECT_EQ(Scene::current().plug(mesh.skinCluster, "matrix[0]").source().node(), head.headJoint);
    EXPECT_EQ(Scene::current().plug(mesh.skinCluster, "matrix[1]").source().node(), head.neckJoint);
  }
}

TEST_F(SceneBuilders, ExistingCurvesFeedTheirAttributes) {
  Scene& scene = Scene::current();
  MObject hips = scene.createNode("joint", "Hips");
  std::vector<MObject> curves = testing::addTransformCurves(hips, true, true, {{1, 0.5}, {2, 1.5}});
  ASSERT_EQ(curves.size(), 6u);
  const char* attributes[] = {"translateX", "translateY", "translateZ", "rotateX", "rotateY", "rotateZ"};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(nameOf(curves[i]), std::string("Hips_") + attributes[i]);
    EXPECT_EQ(scene.plug(hips, attributes[i]).source().node(), curves[i]);
    EXPECT_EQ(curves[i].apiType(), i < 3 ? MFn::kAnimCurveTimeToDistance : MFn::kAnimCurveTimeToAngular);
    EXPECT_EQ(MFnAnimCurve(curves[i]).numKeys(), 2u);
  }
  MObject bs = scene.createNode("blendShape", "blendShape1");
  scene.setAlias(scene.plug(bs, "weight[0]"), "jawOpen");
  std::vector<MObject> weights = testing::addWeightCurves(bs, {"jawOpen", "noSuchTarget"});
  EXPECT_EQ(nameOf(weights[0]), "blendShape1_jawOpen");
  EXPECT_TRUE(weights[1].isNull());
  MObject eye = scene.createNode("transform", "CTRL_L_eye");
  MObject named = testing::addAnimCurve(scene.plug(eye, "translateX"), MFnAnimCurve::kAnimCurveTL,
                                        "CTRL_L_eye_translateX1");
  EXPECT_EQ(nameOf(named), "CTRL_L_eye_translateX1");
}

}  // namespace
}  // namespace kinolyt::maya
