// The four fills of the window's scene lists: which nodes each list offers (by type, type name and
// name), the items' stored nodes, which selection survives a refill and when that reselection is
// announced to the combo's handler, and the 52 mapping lists built from a blend shape's targets
// through the name matcher.
#include <QSignalSpy>

#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/character_rig.h"
#include "platform/maya/testing/controller_rigs.h"
#include "platform/maya/testing/head_rig.h"
#include "platform/maya/testing/rig_names.h"
#include "tests/plugin/main_window_scene_test_form.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;

class SceneLists : public test::SceneFormTest {
 protected:
  static MObject character(const std::string& name) {
    maya::testing::CharacterRigOptions options;
    options.characterName = name;
    options.jointPrefix = name + "_";
    options.withFingers = false;
    return maya::testing::buildCharacterRig(options).character;
  }

  static std::vector<MObject> blendShapes(std::vector<maya::testing::FaceMeshOptions> meshes) {
    maya::testing::HeadRigOptions options;
    options.meshes = std::move(meshes);
    std::vector<MObject> nodes;
    for (const auto& mesh : maya::testing::buildHeadRig(options).meshes) nodes.push_back(mesh.blendShape);
    return nodes;
  }
};

TEST_F(SceneLists, CharactersAreTheCreatedOnesOrAtFirstThoseNamedZorvex) {
  QComboBox* combo = ui_.comboBox_mappings_character;
  const MObject zorvex = character("ZORVEX1");
  const MObject hero = character("Hero");
  ASSERT_TRUE(MGlobal::executeCommand("hikCreateCharacter(\"Villain\");"));  // with its helper nodes
  Scene::current().createNode("transform", "ZORVEX_Reference");

  ui_.FillCharacterList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "ZORVEX1", "Create"}));
  EXPECT_EQ(NodeOfItem(combo, 1), zorvex);
  EXPECT_TRUE(NodeOfItem(combo, 0).isNull());
  EXPECT_TRUE(NodeOfItem(combo, 2).isNull());
  EXPECT_EQ(createdCharacters, std::vector<MObject>{zorvex});
  EXPECT_EQ(combo->currentIndex(), 0);

  // A character made through "Create" (the window appends it) stays listed under any name, and while
  // one listed character is present no other is adopted by its name.
  createdCharacters.push_back(hero);
  Scene::current().rename(zorvex, "Performer");
  character("ZORVEX2");
  ui_.FillCharacterList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "Performer", "Hero", "Create"}));

  // Once every listed character is gone, the ones named ZORVEX are adopted again.
  Scene::current().deleteNode(zorvex);
  Scene::current().deleteNode(hero);
  ui_.FillCharacterList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "ZORVEX2", "Create"}));
}

TEST_F(SceneLists, CharacterRefillReselectsTheListedCharacterOnly) {
  QComboBox* combo = ui_.comboBox_mappings_character;
  const MObject first = character("ZORVEX");
  const MObject second = character("ZORVEX1");
  ui_.FillCharacterList();
  ASSERT_EQ(itemsOf(combo), (QStringList{"None", "ZORVEX", "ZORVEX1", "Create"}));
  combo->setCurrentIndex(2);

  QSignalSpy spy(combo, qOverload<int>(&QComboBox::currentIndexChanged));
  ui_.FillCharacterList();
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(NodeOfItem(combo, 2), second);
  EXPECT_EQ(announced(spy), std::vector<int>{2});  // the handler binds it again

  // The selected character is no longer offered: "None", and no handler runs.
  createdCharacters = {first};
  spy.clear();
  ui_.FillCharacterList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "ZORVEX", "Create"}));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(announced(spy).empty());
}

TEST_F(SceneLists, BlendShapeRefillKeepsTheChosenDeformerAtItsNewPlace) {
  QComboBox* combo = ui_.comboBox_mappings_mainBlendShape;
  const std::vector<MObject> nodes =
      blendShapes({{"Face", {"jawOpen"}, "faceShapes"}, {"Teeth", {"mouthClose"}, "teethShapes"},
                   {"Eyes", {"eyeBlinkLeft"}, "eyeShapes"}});
  ui_.FillBlendShapeList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "faceShapes", "teethShapes", "eyeShapes"}));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(NodeOfItem(combo, i + 1), nodes[i]);
  EXPECT_EQ(combo->currentIndex(), 0);

  combo->setCurrentIndex(2);
  Scene::current().deleteNode(nodes[0]);
  QSignalSpy spy(combo, qOverload<int>(&QComboBox::currentIndexChanged));
  ui_.FillBlendShapeList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "teethShapes", "eyeShapes"}));
  EXPECT_EQ(combo->currentIndex(), 1);
  EXPECT_EQ(announced(spy), std::vector<int>{1});  // the main blend-shape handler runs

  Scene::current().deleteNode(nodes[1]);
  spy.clear();
  ui_.FillBlendShapeList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "eyeShapes"}));
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(announced(spy).empty());
}

TEST_F(SceneLists, MappingListsHoldTheTargetsWithTheMatchersChoice) {
  QComboBox* main = ui_.comboBox_mappings_mainBlendShape;
  std::vector<std::string> arkit;
  for (int slot = 0; slot < 52; ++slot) arkit.push_back(maya::testing::faceTargetName(slot));
  blendShapes({{"Face", arkit, "faceShapes"}, {"Props", {"alpha", "beta"}, "propShapes"}});
  ui_.FillBlendShapeList();

  // "None": the mapping lists keep what they hold.
  ui_.FillMappingCombos(combos_);
  for (QComboBox* combo : combos_) ASSERT_EQ(itemsOf(combo), QStringList{"None"});

  main->setCurrentIndex(1);
  ui_.FillMappingCombos(combos_);
  QStringList expectedItems{"None"};
  for (const std::string& name : arkit) expectedItems << QString::fromStdString(name);
  for (int slot = 0; slot < 52; ++slot) {
    EXPECT_EQ(itemsOf(combos_[slot]), expectedItems) << slot;
    EXPECT_EQ(combos_[slot]->currentText().toStdString(), arkit[slot]) << slot;
  }

  // Targets the matcher cannot place: every list offers them all and stands on "None".
  main->setCurrentIndex(2);
  ui_.FillMappingCombos(combos_);
  for (QComboBox* combo : combos_) {
    ASSERT_EQ(itemsOf(combo), (QStringList{"None", "alpha", "beta"}));
    ASSERT_EQ(combo->currentIndex(), 0);
  }

  // The details area follows the arrow of the expand button.
  ui_.toolButton_mappings_expandDetails->setArrowType(Qt::UpArrow);
  ui_.FillMappingCombos(combos_);
  EXPECT_FALSE(ui_.scrollArea_mappings_details->isHidden());
  ui_.toolButton_mappings_expandDetails->setArrowType(Qt::DownArrow);
  ui_.FillMappingCombos(combos_);
  EXPECT_TRUE(ui_.scrollArea_mappings_details->isHidden());
}

TEST_F(SceneLists, ControllerRootsByTheCheckedControllerType) {
  QComboBox* combo = ui_.comboBox_mappings_controlerGui;
  const MObject metaHuman = maya::testing::buildMetaHumanControllerRig().root;
  const MObject prefixed = maya::testing::buildMetaHumanControllerRig({"face:", true, {0}}).root;
  const MObject panel = maya::testing::buildPanelControllerRig().root;
  Scene::current().createNode("joint", "CTRL_faceGUI_helper");  // a joint is a transform too

  ui_.FillControllerGuiList();
  EXPECT_EQ(ui_.controllerRootFragment(), "CTRL_faceGUI");
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "CTRL_faceGUI", "face:CTRL_faceGUI", "CTRL_faceGUI_helper"}));
  EXPECT_EQ(NodeOfItem(combo, 1), metaHuman);
  EXPECT_EQ(NodeOfItem(combo, 2), prefixed);

  combo->setCurrentIndex(2);
  QSignalSpy spy(combo, qOverload<int>(&QComboBox::currentIndexChanged));
  ui_.FillControllerGuiList();
  EXPECT_EQ(combo->currentIndex(), 2);
  EXPECT_EQ(announced(spy), std::vector<int>{2});

  ui_.radioButton_mappings_controler_zorvex->setChecked(true);
  EXPECT_EQ(ui_.controllerRootFragment(), "mianban_grp");
  spy.clear();
  ui_.FillControllerGuiList();
  EXPECT_EQ(itemsOf(combo), (QStringList{"None", "mianban_grp"}));
  EXPECT_EQ(NodeOfItem(combo, 1), panel);
  EXPECT_EQ(combo->currentIndex(), 0);
  EXPECT_TRUE(announced(spy).empty());
}

}  // namespace
}  // namespace kinolyt::plugin
