// The driver's face bindings on the host stand-in: blend shapes found through the head that the
// main node's mesh is skinned to, on each release's deformer topology as the stand-in's head
// builder lays it out; facial controllers found below a MetaHuman or panel rig's root. Built and run
// once per host release.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/maya/MFn.h"
#include "platform/maya/MFnBlendShapeDeformer.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MFnTransform.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/controller_rigs.h"
#include "platform/maya/testing/head_rig.h"
#include "platform/maya/testing/rig_names.h"
#include "tests/plugin/binding_fixture.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;
namespace rig = maya::testing;

std::string nameOf(const MObject& node) { return MFnDependencyNode(node).name().str(); }

// Finds the channel's slot by exact string comparison over the rig builder's channel table; a name
// not in the table gives the table's length, one past the last slot, so callers must pass a name
// the table holds.
int faceSlot(const char* channel) {
  auto it = std::find_if(rig::kFaceChannelNames.begin(), rig::kFaceChannelNames.end(),
                         [&](const char* name) { return std::string(name) == channel; });
  return static_cast<int>(it - rig::kFaceChannelNames.begin());
}

// Every slot's target as face rigs spell it ("browDownLeft", ...).
std::array<std::string, kFaceSlotCount> everyFaceTarget() {
  // Slot k gets the builder's own spelling for k, so every slot names a target that the default
  // head meshes may carry.
  std::array<std::string, kFaceSlotCount> chosen;
  for (int k = 0; k < kFaceSlotCount; ++k) chosen[k] = rig::faceTargetName(k);
  return chosen;
}

// The record a mesh's blend-shape node must get when every slot's target is chosen: per slot the
// target's position among the mesh's targets, -1 where the mesh has none.
void expectBindsItsTargets(const BlendShapeBinding& binding, const rig::FaceMesh& mesh,
                           const rig::FaceMeshOptions& options) {
  // The record is matched to the mesh by node name and by the deformer function set's object, so a
  // record pointing at the right name but a different node still fails.
  EXPECT_EQ(binding.nodeName, nameOf(mesh.blendShape));
  ASSERT_NE(binding.deformer, nullptr);
  EXPECT_EQ(binding.deformer->object(), mesh.blendShape);
  // The expected weight index is the target's position in the mesh's target list; with targets
  // {"mouthClose", "jawOpen"} the jawOpen slot expects 1, and a target the mesh lacks expects -1
  // and an empty name.
  for (int k = 0; k < kFaceSlotCount; ++k) {
    const std::string target = rig::faceTargetName(k);
    auto at = std::find(options.targets.begin(), options.targets.end(), target);
    if (at == options.targets.end()) {
      EXPECT_EQ(binding.weightIndex[k], -1) << target;
      EXPECT_EQ(binding.targetName[k], "") << target;
    } else {
      EXPECT_EQ(binding.weightIndex[k], at - options.targets.begin()) << target;
      EXPECT_EQ(binding.targetName[k], target);
    }
  }
}

using FaceBinding = BindingTest;

// Whichever of the three meshes' blend-shape nodes is passed as main, all three records come back
// in the head's mesh order, not starting from the one passed.
TEST_F(FaceBinding, EveryBlendShapeOnTheHeadBindsWhicheverMeshIsMain) {
  const std::vector<rig::FaceMeshOptions> meshes = rig::defaultFaceMeshes();  // face, teeth, eyes
  for (std::size_t main = 0; main < meshes.size(); ++main) {
    SCOPED_TRACE(meshes[main].name);
    maya::testing::resetHost();
    rig::HeadRig head = rig::buildHeadRig();
    driver_->ClearBlendShapeBindings();
    driver_->BindBlendShapes(head.meshes[main].blendShape, everyFaceTarget());
    // One record per blend-shape node reached through the head, here face, teeth and eyes.
    ASSERT_EQ(driver_->blendShapeBindings.size(), 3u);
    for (std::size_t m = 0; m < meshes.size(); ++m) expectBindsItsTargets(driver_->blendShapeBindings[m], head.meshes[m], meshes[m]);
  }
  // The bound function sets drive the weights of their own nodes.
  const BlendShapeBinding& teeth = driver_->blendShapeBindings[1];
  // After the loop the driver still holds the last iteration's records; record 1 is the teeth
  // node, and writing through its function set must show on that node's jawOpen alias plug.
  const int jawOpen = faceSlot("JawOpen");
  ASSERT_TRUE(teeth.deformer->setWeight(static_cast<unsigned int>(teeth.weightIndex[jawOpen]), 0.75f));
  EXPECT_EQ(Scene::current().findPlug(teeth.nodeName + ".jawOpen").asFloat(), 0.75f);
}

// Bindings need a head joint among the joints the main mesh is skinned to; the cases show "head"
// matched as a substring in any letter case, and a mesh skinned to "Jaw" and "Neck" alone yields
// no record at all.
TEST_F(FaceBinding, AHeadJointIsOneWhoseNameHoldsHeadInAnyCase) {
  struct Case {
    const char* headJoint;
    const char* neckJoint;
    std::size_t records;
  };
  // "HEAD_bind" is paired with an empty neck name, so finding the head does not depend on a neck
  // name being given.
  const Case cases[] = {
      {"Head", "Neck", 3},  {"FaceHeadJnt", "Neck", 3}, {"HEAD_bind", "", 3},
      {"Jaw", "Neck", 0},   // skinned to a jaw and a neck only
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headJoint);
    maya::testing::resetHost();
    rig::HeadRigOptions options;
    options.headJointName = c.headJoint;
    options.neckJointName = c.neckJoint;
    rig::HeadRig head = rig::buildHeadRig(options);
    driver_->ClearBlendShapeBindings();
    driver_->BindBlendShapes(head.meshes[0].blendShape, everyFaceTarget());
    EXPECT_EQ(driver_->blendShapeBindings.size(), c.records);
  }
}

// Only the jawOpen slot is chosen; every other slot holds an empty string and must stay unbound.
TEST_F(FaceBinding, ChosenNamesMatchAliasesExactly) {
  const int jawOpen = faceSlot("JawOpen");
  std::array<std::string, kFaceSlotCount> chosen;
  chosen[jawOpen] = "jawOpen";
  struct Case {
    const char* what;
    std::vector<rig::FaceMeshOptions> meshes;
    std::vector<std::pair<std::string, int>> records;  // node, weight index of jawOpen
  };
  // Matching is case-exact: "JawOpen" never satisfies "jawOpen". A mesh with no chosen target gets
  // no record, so in the second case only the teeth node appears, with jawOpen at weight index 1.
  const Case cases[] = {
      {"both spellings", {{"Face", {"JawOpen", "jawOpen"}, "faceShapes"}}, {{"faceShapes", 1}}},
      {"only the other case on the face",
       {{"Face", {"JawOpen", "eyeBlinkLeft"}, "faceShapes"}, {"Teeth", {"mouthClose", "jawOpen"}, "teethShapes"}},
       {{"teethShapes", 1}}},
      {"no chosen name anywhere", {{"Face", {"JawOpen"}, "faceShapes"}}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    maya::testing::resetHost();
    rig::HeadRigOptions options;
    options.meshes = c.meshes;
    rig::HeadRig head = rig::buildHeadRig(options);
    driver_->ClearBlendShapeBindings();
    // Mesh 0's node is passed as main even where it gets no record; it only serves to reach the
    // head.
    driver_->BindBlendShapes(head.meshes[0].blendShape, chosen);
    ASSERT_EQ(driver_->blendShapeBindings.size(), c.records.size());
    for (std::size_t r = 0; r < c.records.size(); ++r) {
      const BlendShapeBinding& binding = driver_->blendShapeBindings[r];
      EXPECT_EQ(binding.nodeName, c.records[r].first);
      EXPECT_EQ(binding.weightIndex[jawOpen], c.records[r].second);
      EXPECT_EQ(binding.targetName[jawOpen], "jawOpen");
      for (int k = 0; k < kFaceSlotCount; ++k) {
        if (k != jawOpen) {
          EXPECT_EQ(binding.weightIndex[k], -1) << k;
        }
      }
    }
  }
}

// A blend-shape node that deforms no skinned mesh, and a null object, both leave the list empty,
// even though a head with matching aliases exists elsewhere in the scene.
TEST_F(FaceBinding, AMainNodeThatReachesNoHeadBindsNothing) {
  Scene& scene = Scene::current();
  MObject lone = scene.createNode("blendShape", "loneShapes");
  scene.setAlias(scene.plug(lone, "weight[0]"), "jawOpen");
  rig::buildHeadRig();  // a head elsewhere, not reached from the lone node
  for (const MObject& main : {lone, MObject()}) {
    driver_->BindBlendShapes(main, everyFaceTarget());
    EXPECT_TRUE(driver_->blendShapeBindings.empty());
  }
}

// One function set per record: three for the default head.
TEST_F(FaceBinding, ClearReleasesEachDeformersFunctionSetOnce) {
  rig::HeadRig head = rig::buildHeadRig();
  const long before = newFunctionSets();
  driver_->BindBlendShapes(head.meshes[0].blendShape, everyFaceTarget());
  EXPECT_EQ(newFunctionSets() - before, 3);
  // Binding again without a clear replaces the list and releases what it held.
  driver_->BindBlendShapes(head.meshes[2].blendShape, everyFaceTarget());
  // Still three, not six, so the rebind released the first list's sets before making new ones.
  EXPECT_EQ(newFunctionSets() - before, 3);
  driver_->ClearBlendShapeBindings();
  EXPECT_TRUE(driver_->blendShapeBindings.empty());
  EXPECT_EQ(newFunctionSets(), before);
  driver_->BindBlendShapes(head.meshes[1].blendShape, everyFaceTarget());
  // Destroying the driver releases the bindings it still holds, bringing the count back to where
  // it started.
  driver_.reset();
  EXPECT_EQ(newFunctionSets(), before);
}

// --- controllers ---

NamedNodeList namedList(const std::vector<std::string>& names) {
  // Entries keep the order of the names, so an index into the names is an index into the list.
  NamedNodeList list;
  for (const std::string& name : names) list.emplace_back(name, Scene::current().createNode("transform", name));
  return list;
}

// Each case lists the rows expected to hold a node and which entry of the name list fills them;
// every unlisted row must stay null. The cases show a prefix of any kind allowed before the base
// name ("face:", "a:b:", even "x"), at most one character after it, and "Shape" or two extra
// characters rejected.
TEST_F(FaceBinding, ControllerNamesMayHaveAPrefixAndOneCharacterAfter) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::pair<int, int>> found;  // row, index in names; every other row stays null
  };
  // In the second case row 14 keeps the first list entry, so an earlier entry in list order wins a
  // row and a later duplicate fills no other.
  const Case metaHuman[] = {
      {{"CTRL_L_eye_blink"}, {{14, 0}}},
      // A second blink takes no other row, whatever row order would allow.
      {{"CTRL_L_eye_blink", "face:CTRL_L_eye_blink1"}, {{14, 0}}},
      {{"face:CTRL_L_eye", "CTRL_L_eye1"}, {{16, 0}}},
      {{"CTRL_L_eyeShape", "CTRL_L_eye12", "CTRL_L_eye_blinkShape"}, {}},
      {{"a:b:CTRL_C_jaw"}, {{21, 0}}},
      {{"CTRL_C_jaw_fwdBack", "CTRL_C_jaw"}, {{20, 0}, {21, 1}}},
      {{"CTRL_R_mouth_lipsTowardsTeethD9", "xCTRL_L_nose"}, {{69, 0}, {63, 1}}},
  };
  const Case panel[] = {
      {{"EyeBlinkLeft_ctrl", "EyeLeft_ctrl"}, {{8, 0}, {10, 1}}},
      {{"face:JawOpen_ctrl2", "JawOpen_ctrlShape"}, {{18, 0}}},
      {{"TongueOut_ctrl"}, {{45, 0}}},
  };
  // Generic over the finder's result, so the same check serves both controller tables.
  auto check = [](const auto& found, const NamedNodeList& list, const Case& c) {
    for (std::size_t row = 0; row < found.size(); ++row) {
      auto expected = std::find_if(c.found.begin(), c.found.end(), [&](const auto& f) { return f.first == int(row); });
      if (expected == c.found.end()) {
        EXPECT_TRUE(found[row].isNull()) << "row " << row << " took " << nameOf(found[row]);
      } else {
        EXPECT_EQ(found[row], list[expected->second].second) << "row " << row;
      }
    }
  };
  for (const Case& c : metaHuman) {
    SCOPED_TRACE(c.names.front());
    maya::testing::resetHost();
    NamedNodeList list = namedList(c.names);
    check(FindMetaHumanControllers(list), list, c);
  }
  for (const Case& c : panel) {
    SCOPED_TRACE(c.names.front());
    maya::testing::resetHost();
    NamedNodeList list = namedList(c.names);
    check(FindPanelControllers(list), list, c);
  }
}

// For each mode and prefix, every controller of that mode's rig binds in the rig's order, and the
// other mode's array stays entirely null.
TEST_F(FaceBinding, ControllersOfTheModesRigBindBelowItsRoot) {
  struct Case {
    ExpressionMode mode;
    const char* prefix;
  };
  for (const Case& c : {Case{ExpressionMode::MetaHuman, ""}, Case{ExpressionMode::MetaHuman, "face:"},
                        Case{ExpressionMode::Panel, ""}, Case{ExpressionMode::Panel, "face:"}}) {
    SCOPED_TRACE(std::string(c.prefix) + (c.mode == ExpressionMode::Panel ? "panel" : "MetaHuman"));
    maya::testing::resetHost();
    // ClearControllerBinding touches only the current mode's array, so both modes are cleared in
    // turn to drop what an earlier iteration bound.
    driver_->expressionMode = ExpressionMode::MetaHuman;
    driver_->ClearControllerBinding();
    driver_->expressionMode = ExpressionMode::Panel;
    driver_->ClearControllerBinding();

    driver_->expressionMode = c.mode;
    const bool panel = c.mode == ExpressionMode::Panel;
    rig::ControllerRigOptions options;
    options.prefix = c.prefix;
    rig::ControllerRig controllers =
        panel ? rig::buildPanelControllerRig(options) : rig::buildMetaHumanControllerRig(options);
    driver_->BindControllers(controllers.root);
    // The binding array's size must equal the rig's controller count, which ties each row to the
    // rig builder's controller order.
    auto expectBound = [&](const auto& bindings) {
      ASSERT_EQ(bindings.size(), controllers.controllers.size());
      for (std::size_t i = 0; i < bindings.size(); ++i) {
        ASSERT_NE(bindings[i], nullptr) << i;
        EXPECT_EQ(bindings[i]->object(), controllers.controllers[i]) << nameOf(controllers.controllers[i]);
      }
    };
    auto expectUnbound = [](const auto& bindings) {
      for (MFnTransform* binding : bindings) EXPECT_EQ(binding, nullptr);
    };
    if (panel) {
      expectBound(driver_->panelControllers);
      expectUnbound(driver_->metaHumanControllers);
    } else {
      expectBound(driver_->metaHumanControllers);
      expectUnbound(driver_->panelControllers);
    }
  }
}

// The walk below the root is breadth-first: the namespaced controller one level down beats the
// deeper "CTRL_L_eye1", though the deeper one was created first, and the locator
// "ns:CTRL_L_eyeShape" is not taken.
TEST_F(FaceBinding, TheControllerReachedFirstBreadthFirstWins) {
  Scene& scene = Scene::current();
  // CTRL_faceGUI > {deep > CTRL_L_eye1, ns:CTRL_L_eye}: the namespaced one is one level nearer.
  MObject root = scene.createNode("transform", "CTRL_faceGUI");
  MObject deep = scene.createNode("transform", "deep", root);
  MObject digit = scene.createNode("transform", "CTRL_L_eye1", deep);
  MObject spaced = scene.createNode("transform", "ns:CTRL_L_eye", root);
  scene.createNode("locator", "ns:CTRL_L_eyeShape", spaced);
  driver_->expressionMode = ExpressionMode::MetaHuman;
  driver_->BindControllers(root);
  ASSERT_NE(driver_->metaHumanControllers[16], nullptr);
  EXPECT_EQ(driver_->metaHumanControllers[16]->object(), spaced);
  for (std::size_t i = 0; i < driver_->metaHumanControllers.size(); ++i) {
    if (i != 16) {
      EXPECT_EQ(driver_->metaHumanControllers[i], nullptr) << i;
    }
  }

  // Rebinding below the deeper group alone replaces the binding (the replaced one is released).
  const long before = newFunctionSets();
  driver_->BindControllers(deep);
  EXPECT_EQ(driver_->metaHumanControllers[16]->object(), digit);
  EXPECT_EQ(newFunctionSets(), before);
  // A root that is itself a controller is the walk's first node.
  driver_->BindControllers(spaced);
  EXPECT_EQ(driver_->metaHumanControllers[16]->object(), spaced);
  // A root that is not in the DAG finds nothing and changes nothing.
  driver_->BindControllers(MObject());
  driver_->BindControllers(scene.createNode("blendShape", "CTRL_R_eye"));
  EXPECT_EQ(driver_->metaHumanControllers[17], nullptr);
  EXPECT_EQ(driver_->metaHumanControllers[16]->object(), spaced);
}

TEST_F(FaceBinding, OtherModesBindAndReleaseNoController) {
  rig::ControllerRig metaHuman = rig::buildMetaHumanControllerRig();
  rig::ControllerRig panel = rig::buildPanelControllerRig();
  const long before = newFunctionSets();
  driver_->expressionMode = ExpressionMode::MetaHuman;
  driver_->BindControllers(metaHuman.root);
  driver_->expressionMode = ExpressionMode::Panel;
  driver_->BindControllers(panel.root);
  // 70 MetaHuman and 46 panel controllers, one function set each.
  EXPECT_EQ(newFunctionSets() - before, 70 + 46);

  // Under modes 0 and 3 bind and clear leave both arrays alone, so the count stays at 116 across
  // both.
  for (int mode : {0, 3}) {
    SCOPED_TRACE(mode);
    driver_->expressionMode = static_cast<ExpressionMode>(mode);
    driver_->BindControllers(metaHuman.root);
    driver_->BindControllers(panel.root);
    driver_->ClearControllerBinding();
    EXPECT_EQ(newFunctionSets() - before, 70 + 46);
  }
  // A clear releases the current mode's bindings only.
  driver_->expressionMode = ExpressionMode::MetaHuman;
  // Only the MetaHuman array is released; the 46 panel sets remain until the panel mode is
  // cleared.
  driver_->ClearControllerBinding();
  EXPECT_EQ(newFunctionSets() - before, 46);
  for (MFnTransform* binding : driver_->metaHumanControllers) EXPECT_EQ(binding, nullptr);
  EXPECT_NE(driver_->panelControllers[0], nullptr);
  driver_->expressionMode = ExpressionMode::Panel;
  driver_->ClearControllerBinding();
  EXPECT_EQ(newFunctionSets(), before);
}

TEST_F(FaceBinding, BindingAndClearingWaitForTheDriversMutex) {
  rig::HeadRig head = rig::buildHeadRig();
  rig::ControllerRig controllers = rig::buildMetaHumanControllerRig();
  // Each bind and clear, for blend shapes and for controllers, must block while another thread
  // holds the driver's mutex.
  expectWaitsForTheMutex([&] { driver_->BindBlendShapes(head.meshes[0].blendShape, everyFaceTarget()); });
  expectWaitsForTheMutex([&] { driver_->ClearBlendShapeBindings(); });
  expectWaitsForTheMutex([&] { driver_->BindControllers(controllers.root); });
  expectWaitsForTheMutex([&] { driver_->ClearControllerBinding(); });
}

}  // namespace
}  // namespace kinolyt::plugin
