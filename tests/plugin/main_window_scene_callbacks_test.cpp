// The window's scene callbacks on the form: nodes appended when they are made, taken out when they
// are deleted (found by the node, whatever its name), followed through renames, and the registry of
// name-changed callbacks, whose host callbacks are removed as soon as their node goes.
#include <QSignalSpy>
#include <algorithm>

#include "platform/maya/MDGMessage.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/callbacks.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/controller_rigs.h"
#include "tests/plugin/main_window_scene_test_form.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;

class SceneCallbacks : public test::SceneFormTest {
 protected:
  // What the window's show does: the two node callbacks, and a name-changed callback for each
  // listed kind of node.
  void follow() {
    added_ = MDGMessage::addNodeAddedCallback(OnNodeAdded, "dependNode", &context_);
    removed_ = MDGMessage::addNodeRemovedCallback(OnNodeRemoved, "dependNode", &context_);
    for (QComboBox* combo : {ui_.comboBox_mappings_mainBlendShape, ui_.comboBox_mappings_character,
                             ui_.comboBox_mappings_controlerGui}) {
      for (int i = 1; i < combo->count(); ++i) {
        MObject node = NodeOfItem(combo, i);
        if (!node.isNull()) WatchNodeName(node, &ui_);
      }
    }
  }
  void TearDown() override {
    for (MCallbackId* id : {&added_, &removed_}) {
      if (*id != 0) MMessage::removeCallback(*id);
      *id = 0;
    }
    SceneFormTest::TearDown();
  }

  static MObject make(const char* type, const char* name) { return Scene::current().createNode(type, name); }
  static bool watched(const MObject& node) {
    const auto& nodes = nameCallbackRegistry().nodes;
    return std::find(nodes.begin(), nodes.end(), MFnDependencyNode(node).uuid()) != nodes.end();
  }

  MCallbackId added_ = 0;
  MCallbackId removed_ = 0;
};

TEST_F(SceneCallbacks, NewBlendShapesAndControllerRootsAreAppended) {
  QComboBox* shapes = ui_.comboBox_mappings_mainBlendShape;
  make("blendShape", "faceShapes");
  ui_.FillBlendShapeList();
  shapes->setCurrentIndex(1);
  follow();
  QSignalSpy spy(shapes, qOverload<int>(&QComboBox::currentIndexChanged));

  ASSERT_TRUE(MGlobal::executeCommand("createNode blendShape -n extraShapes;"));
  EXPECT_EQ(itemsOf(shapes), (QStringList{"None", "faceShapes", "extraShapes"}));
  EXPECT_EQ(NodeOfItem(shapes, 2), Scene::current().findNode("extraShapes"));
  EXPECT_EQ(shapes->currentIndex(), 1);
  EXPECT_TRUE(announced(spy).empty());
  EXPECT_TRUE(watched(Scene::current().findNode("extraShapes")));

  // Controller roots: a transform whose name holds the checked type's fragment; others are not listed.
  ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n CTRL_faceGUI;"));
  ASSERT_TRUE(MGlobal::executeCommand("createNode transform -n mianban_grp;"));
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_controlerGui), (QStringList{"None", "CTRL_faceGUI"}));
  EXPECT_FALSE(watched(Scene::current().findNode("mianban_grp")));

  // A HumanIK character made any other way than through "Create" is not listed; it is watched.
  ASSERT_TRUE(MGlobal::executeCommand("hikCreateCharacter(\"ZORVEX\");"));
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_character), (QStringList{"None", "Create"}));
  EXPECT_TRUE(watched(Scene::current().findNode("ZORVEX")));
  EXPECT_FALSE(watched(Scene::current().findNode("HIKproperties1")));  // a helper of another type
}

TEST_F(SceneCallbacks, DeletingTheOnlyChosenBlendShapeSelectsNone) {
  QComboBox* shapes = ui_.comboBox_mappings_mainBlendShape;
  const MObject node = make("blendShape", "faceShapes");
  ui_.FillBlendShapeList();
  shapes->setCurrentIndex(1);
  follow();
  QSignalSpy spy(shapes, qOverload<int>(&QComboBox::currentIndexChanged));
  Scene::current().deleteNode(node);
  EXPECT_EQ(itemsOf(shapes), QStringList{"None"});
  EXPECT_EQ(announced(spy), std::vector<int>{0});  // the handler clears the bindings
}

TEST_F(SceneCallbacks, DeletingACharacterNeverLeavesCreateSelected) {
  struct Case {
    const char* deleted;
    std::vector<int> announced;  // selection changes the handler sees
    QStringList items;
    const char* selected;
  };
  const Case cases[] = {
      // The last character, selected: first the one before it, then the item goes.
      {"ZORVEX1", {1}, {"None", "ZORVEX", "Create"}, "ZORVEX"},
      // Another character while the last is selected: the selection steps back onto the deleted
      // one, whose removal then selects the character that takes its place.
      {"ZORVEX", {1, 1}, {"None", "ZORVEX1", "Create"}, "ZORVEX1"},
  };
  for (const Case& c : cases) {
    SetUp();
    QComboBox* combo = ui_.comboBox_mappings_character;
    for (const char* name : {"ZORVEX", "ZORVEX1"}) {
      ASSERT_TRUE(MGlobal::executeCommand(MString(std::string("hikCreateCharacter(\"") + name + "\");")));
    }
    ui_.FillCharacterList();
    ASSERT_EQ(itemsOf(combo), (QStringList{"None", "ZORVEX", "ZORVEX1", "Create"}));
    combo->setCurrentIndex(2);
    follow();
    const MObject doomed = Scene::current().findNode(c.deleted);
    QSignalSpy spy(combo, qOverload<int>(&QComboBox::currentIndexChanged));
    Scene::current().deleteNode(doomed);
    EXPECT_EQ(announced(spy), c.announced) << c.deleted;
    EXPECT_EQ(itemsOf(combo), c.items) << c.deleted;
    EXPECT_EQ(combo->currentText().toStdString(), c.selected) << c.deleted;
    EXPECT_EQ(std::count(createdCharacters.begin(), createdCharacters.end(), doomed), 0) << c.deleted;
    EXPECT_EQ(createdCharacters.size(), 1u) << c.deleted;
    TearDown();
  }
}

TEST_F(SceneCallbacks, RenamesChangeTheListedItemInPlace) {
  const MObject shape = make("blendShape", "faceShapes");
  ASSERT_TRUE(MGlobal::executeCommand("hikCreateCharacter(\"ZORVEX\");"));
  const MObject character = Scene::current().findNode("ZORVEX");
  const MObject root = maya::testing::buildMetaHumanControllerRig().root;
  const MObject other = make("blendShape", "unlisted");
  ui_.FillBlendShapeList();
  ui_.FillCharacterList();
  ui_.FillControllerGuiList();
  ui_.comboBox_mappings_mainBlendShape->removeItem(2);  // "unlisted" leaves the list
  ui_.comboBox_mappings_character->setCurrentIndex(1);
  follow();

  Scene& scene = Scene::current();
  scene.rename(shape, "headShapes");
  scene.rename(character, "Performer");
  scene.rename(root, "face_CTRL_faceGUI");
  scene.rename(other, "stillUnlisted");
  scene.rename(scene.findNode("CTRL_L_eye"), "CTRL_L_eyeball");  // a controller, not a root
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_mainBlendShape), (QStringList{"None", "headShapes"}));
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_character), (QStringList{"None", "Performer", "Create"}));
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_controlerGui), (QStringList{"None", "face_CTRL_faceGUI"}));
  EXPECT_EQ(ui_.comboBox_mappings_character->currentIndex(), 1);

  // Without client data the callback does nothing.
  MObject node = shape;
  OnNodeNameChanged(node, MString("headShapes"), nullptr);
  EXPECT_EQ(ui_.comboBox_mappings_mainBlendShape->itemText(1), "headShapes");
}

TEST_F(SceneCallbacks, ADeletedNodeLeavesItsListWhateverItsName) {
  ui_.radioButton_mappings_controler_zorvex->setChecked(true);
  const MObject panel = maya::testing::buildPanelControllerRig().root;
  const MObject shape = make("blendShape", "faceShapes");
  ui_.FillControllerGuiList();
  ui_.FillBlendShapeList();
  ASSERT_EQ(itemsOf(ui_.comboBox_mappings_controlerGui), (QStringList{"None", "mianban_grp"}));
  ui_.comboBox_mappings_controlerGui->setCurrentIndex(1);
  follow();
  ASSERT_TRUE(watched(panel) && watched(shape));

  QSignalSpy spy(ui_.comboBox_mappings_controlerGui, qOverload<int>(&QComboBox::currentIndexChanged));
  Scene::current().deleteNode(panel);  // the root and its 46 controllers
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_controlerGui), QStringList{"None"});
  EXPECT_EQ(announced(spy), std::vector<int>{0});
}

TEST_F(SceneCallbacks, ADeletedNodesNameCallbackLeavesTheHostAtOnce) {
  const MObject shape = make("blendShape", "faceShapes");
  const MObject kept = make("blendShape", "teethShapes");
  ui_.FillBlendShapeList();
  follow();
  const std::size_t hostCallbacks = maya::Callbacks::instance().count();
  ASSERT_EQ(nameCallbackRegistry().nodes.size(), 2u);

  Scene::current().deleteNode(shape);
  EXPECT_EQ(maya::Callbacks::instance().count(), hostCallbacks - 1);
  EXPECT_FALSE(watched(shape));
  EXPECT_TRUE(watched(kept));
  ASSERT_EQ(nameCallbackRegistry().nodes.size(), nameCallbackRegistry().ids.size());

  // Closing removes the rest.
  RemoveAllNameCallbacks();
  EXPECT_EQ(maya::Callbacks::instance().count(), hostCallbacks - 2);
  EXPECT_TRUE(nameCallbackRegistry().nodes.empty());
  EXPECT_TRUE(nameCallbackRegistry().ids.empty());
}

}  // namespace
}  // namespace kinolyt::plugin
