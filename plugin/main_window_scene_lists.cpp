/*
 * Rebuilds the window's node combos from the scene and keeps each one's selection across a rebuild
 * by matching the MObject stored as item data, not the item text. The character list comes from
 * the shared createdCharacters record, checked against the HIKCharacterNode nodes present. The
 * blend-shape and controller-root lists go through refillNodeList. The mapping combos come from
 * the chosen deformer's aliases as ranked by MatchArkitTargets. The mapping fill reads the
 * blend-shape combo, so it does nothing while that combo is on "None" or empty.
 */
#include "plugin/main_window_scene_lists.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QStringList>
#include <algorithm>
#include <string>

#include "platform/maya/MFn.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MItDependencyNodes.h"
#include "plugin/arkit_matching.h"
#include "plugin/main_window_form.h"
#include "plugin/mel_runner.h"

namespace kinolyt::plugin {

// Each character fill first prunes this record to the character nodes still in the scene.
std::vector<MObject> createdCharacters;

namespace {

// Compared with the type name of each plug-in dependency node; only nodes of this type count as
// characters.
constexpr const char* kCharacterNodeType = "HIKCharacterNode";

QString nodeName(const MObject& node) { return QString::fromStdString(MFnDependencyNode(node).name().str()); }

bool contains(const std::vector<MObject>& nodes, const MObject& node) {
  return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// The node of the current item, none ("None", or no selection) when the index is below 1.
MObject selectedNode(const QComboBox* combo) {
  const int index = combo->currentIndex();
  return index < 1 ? MObject() : NodeOfItem(combo, index);
}

std::vector<MObject> presentCharacters() {
  std::vector<MObject> characters;
  for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
    MObject node = it.thisNode();
    if (MFnDependencyNode(node).typeName().str() == kCharacterNodeType) characters.push_back(node);
  }
  return characters;
}

// Rebuilds a node list with its signals blocked: "None", then every node of the type whose name
// `keep` accepts, in iteration order. Then, with signals live, selects the node that was selected
// before at its new place ("None" when it is gone).
template <class Keep>
void refillNodeList(QComboBox* combo, MFn::Type type, Keep keep) {
  const MObject remembered = selectedNode(combo);
  int selection = 0;
  {
    QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(QStringLiteral("None"));
    for (MItDependencyNodes it(type); !it.isDone(); it.next()) {
      MObject node = it.thisNode();
      const std::string name = MFnDependencyNode(node).name().str();
      if (!keep(name)) continue;
      // count() before the addItem is the index the node is about to take: the first kept node
      // follows "None" and gets 1.
      if (!remembered.isNull() && node == remembered) selection = combo->count();
      combo->addItem(QString::fromStdString(name), QVariant::fromValue(node));
    }
  }
  // The call sits outside the blocker, so listeners see only the restored selection, never the
  // intermediate clear; a remembered node that is gone leaves 0, "None".
  combo->setCurrentIndex(selection);
}

}  // namespace

void RegisterMObjectMetaType() { qRegisterMetaType<MObject>("MObject"); }

MObject NodeOfItem(const QComboBox* combo, int index) {
  const QVariant data = combo->itemData(index);
  // Items without data ("None", "Create") hold an invalid QVariant that cannot convert, which
  // gives a null MObject.
  return data.canConvert<MObject>() ? data.value<MObject>() : MObject();
}

int FindItemByNode(const QComboBox* combo, const MObject& node) {
  // Because of this early return, "None" and "Create", whose NodeOfItem is null, are never found.
  if (node.isNull()) return -1;
  for (int i = 0; i < combo->count(); ++i) {
    if (NodeOfItem(combo, i) == node) return i;
  }
  return -1;
}

void Ui_MainWindow::FillCharacterList() {
  QComboBox* combo = comboBox_mappings_character;
  const std::vector<MObject> present = presentCharacters();
  std::vector<MObject> kept;
  // Keeps the recorded characters still in the scene, in their recorded order, and drops those
  // deleted since the last fill.
  for (const MObject& node : createdCharacters) {
    if (contains(present, node)) kept.push_back(node);
  }
  // Only when no recorded character survives are character nodes whose name contains "ZORVEX"
  // adopted, in iteration order; other existing characters stay unlisted.
  if (kept.empty()) {
    for (const MObject& node : present) {
      if (MFnDependencyNode(node).name().str().find("ZORVEX") != std::string::npos) kept.push_back(node);
    }
  }
  createdCharacters = std::move(kept);

  const MObject remembered = selectedNode(combo);
  {
    QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItem(QStringLiteral("None"));
    combo->addItem(QStringLiteral("Create"));
    for (const MObject& node : createdCharacters) {
      // Inserting at count()-1 keeps "Create" last: None, Create becomes None, A, Create, then
      // None, A, B, Create.
      combo->insertItem(combo->count() - 1, nodeName(node), QVariant::fromValue(node));
    }
  }
  // The selection is restored only for a character still listed; otherwise setCurrentIndex is not
  // called here.
  if (!remembered.isNull() && contains(createdCharacters, remembered)) {
    // max(..., 0) turns a -1 from FindItemByNode into item 0, "None".
    combo->setCurrentIndex(std::max(FindItemByNode(combo, remembered), 0));
  }
}

void Ui_MainWindow::FillBlendShapeList() {
  // Every blend-shape deformer is kept, whatever its name.
  refillNodeList(comboBox_mappings_mainBlendShape, MFn::kBlendShape, [](const std::string&) { return true; });
}

void Ui_MainWindow::FillMappingCombos(const MappingCombos& combos) {
  // This runs before the early return, so the details area follows the expand arrow even when no
  // deformer is chosen.
  scrollArea_mappings_details->setVisible(toolButton_mappings_expandDetails->arrowType() != Qt::DownArrow);
  const int chosen = comboBox_mappings_mainBlendShape->currentIndex();
  // Index 0 is "None" and -1 is an empty list; in both cases the mapping combos keep their current
  // items.
  if (chosen < 1) return;

  const std::vector<AliasEntry> aliases =
      Mel::QueryBlendShapeAliases(comboBox_mappings_mainBlendShape->itemText(chosen).toStdString());
  QStringList items{QStringLiteral("None")};
  std::vector<std::string> names;
  for (const AliasEntry& row : aliases) {
    items << QString::fromStdString(row.alias);
    names.push_back(row.alias);
  }
  // candidates holds one list per slot; the first name in a slot's list is looked up among that
  // slot's items.
  const auto candidates = MatchArkitTargets(names);
  // Slots beyond the shorter of combos and candidates are left untouched.
  for (std::size_t slot = 0; slot < combos.size() && slot < candidates.size(); ++slot) {
    QComboBox* combo = combos[slot];
    combo->clear();
    combo->addItems(items);
    const int index = candidates[slot].empty()
                          ? 0
                          : combo->findText(QString::fromStdString(candidates[slot].front()),
                                            Qt::MatchExactly | Qt::MatchCaseSensitive);
    // A slot with no candidate, or whose candidate is not among the aliases (findText gives -1),
    // falls to "None".
    combo->setCurrentIndex(std::max(index, 0));
  }
}

void Ui_MainWindow::FillControllerGuiList() {
  // Held in a local so that the lambda's reference stays valid for the whole refill.
  const std::string fragment = controllerRootFragment();
  refillNodeList(comboBox_mappings_controlerGui, MFn::kTransform,
                 [&fragment](const std::string& name) { return name.find(fragment) != std::string::npos; });
}

std::string Ui_MainWindow::controllerRootFragment() const {
  // The radio button picks which fragment a transform's name must contain to be listed.
  return radioButton_mappings_controler_zorvex->isChecked() ? "mianban_grp" : "CTRL_faceGUI";
}

}  // namespace kinolyt::plugin
