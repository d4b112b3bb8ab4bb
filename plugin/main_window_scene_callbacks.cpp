/*
 * Keeps the window's scene lists in step with the scene through host callbacks. Node-added and
 * node-removed receive a SceneCallbackContext and sort each node into blend shape, plug-in node or
 * transform. They then add or take out its combo item, start or end its name-changed callbacks,
 * and finish with RefreshUiState; removal also makes the driver release the node. Name-changed
 * callbacks get only the form and rename an item by its previous text. A process-wide registry
 * keeps each name-changed callback in two parallel vectors indexed by node UUID.
 */
#include "plugin/main_window_scene_callbacks.h"

#include <QComboBox>
#include <algorithm>
#include <string>

#include "platform/maya/MFn.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MNodeMessage.h"
#include "plugin/main_window_scene_lists.h"
#include "plugin/model_driver.h"

namespace kinolyt::plugin {
namespace {

constexpr const char* kCharacterNodeType = "HIKCharacterNode";

enum class NodeKind { BlendShape, PluginNode, Transform, Other };

// The tests run in order and the first match decides, so a node with several function sets is
// classed by the earliest.
NodeKind kindOf(const MObject& node) {
  if (node.hasFn(MFn::kBlendShape)) return NodeKind::BlendShape;
  if (node.hasFn(MFn::kPluginDependNode)) return NodeKind::PluginNode;
  if (node.hasFn(MFn::kTransform)) return NodeKind::Transform;
  return NodeKind::Other;
}

bool isCharacter(const MObject& node) { return MFnDependencyNode(node).typeName().str() == kCharacterNodeType; }

// Takes the node's item out of the combo, when the combo lists it.
void removeItemOf(QComboBox* combo, const MObject& node) {
  // The item is matched by the node stored in it, not by its text, so a renamed node is still
  // found; a negative index means the combo does not list it.
  const int index = FindItemByNode(combo, node);
  if (index >= 0) combo->removeItem(index);
}

void renameItem(QComboBox* combo, const MString& previousName, const MString& name) {
  const QString previous = QString::fromStdString(previousName.str());
  // The match is exact and case-sensitive on the previous name. When several items share that
  // text, only the first is renamed; when none does, nothing changes.
  const int index = combo->findText(previous, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (index >= 0) combo->setItemText(index, QString::fromStdString(name.str()));
}

}  // namespace

NameCallbackRegistry& nameCallbackRegistry() {
  // The registry is a function-local static, built on first use and shared by every window for the
  // life of the process.
  static NameCallbackRegistry registry;
  return registry;
}

void RegisterNameCallback(const MUuid& node, MCallbackId id) {
  NameCallbackRegistry& registry = nameCallbackRegistry();
  registry.nodes.push_back(node);
  registry.ids.push_back(id);
}

void UnregisterNameCallback(const MUuid& node) {
  NameCallbackRegistry& registry = nameCallbackRegistry();
  // The walk runs backward so that erasing entry i leaves the entries still to visit unmoved.
  // Every entry for the node goes, duplicates included.
  for (std::size_t i = registry.nodes.size(); i-- > 0;) {
    if (!(registry.nodes[i] == node)) continue;
    // Removed from the host at once, so that no callback outlives its node.
    MMessage::removeCallback(registry.ids[i]);
    // Both vectors are erased at the same index, keeping entry i of each paired.
    registry.nodes.erase(registry.nodes.begin() + static_cast<std::ptrdiff_t>(i));
    registry.ids.erase(registry.ids.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void RemoveAllNameCallbacks() {
  NameCallbackRegistry& registry = nameCallbackRegistry();
  for (MCallbackId id : registry.ids) MMessage::removeCallback(id);
  registry.nodes.clear();
  registry.ids.clear();
}

bool WatchNodeName(MObject& node, Ui_MainWindow* form) {
  MStatus status;
  // The form is the client data, so it must outlive the callback. An entry is recorded only when
  // the host accepts the callback.
  const MCallbackId id = MNodeMessage::addNameChangedCallback(node, OnNodeNameChanged, form, &status);
  if (!status) return false;
  RegisterNameCallback(MFnDependencyNode(node).uuid(), id);
  return true;
}

void OnNodeAdded(MObject& node, void* clientData) {
  auto* context = static_cast<SceneCallbackContext*>(clientData);
  if (context == nullptr || context->form == nullptr) return;
  Ui_MainWindow* form = context->form;
  const std::string name = MFnDependencyNode(node).name().str();
  switch (kindOf(node)) {
    case NodeKind::BlendShape:
      // The item stores the node itself, which removeItemOf later matches on.
      form->comboBox_mappings_mainBlendShape->addItem(QString::fromStdString(name), QVariant::fromValue(node));
      WatchNodeName(node, form);
      break;
    case NodeKind::PluginNode:
      if (isCharacter(node)) WatchNodeName(node, form);
      break;
    case NodeKind::Transform:
      if (name.find(form->controllerRootFragment()) != std::string::npos) {
        form->comboBox_mappings_controlerGui->addItem(QString::fromStdString(name), QVariant::fromValue(node));
        WatchNodeName(node, form);
      }
      break;
    case NodeKind::Other:
      break;
  }
  // The form's state is worked out again after the list change.
  if (context->mappingCombos != nullptr) form->RefreshUiState(*context->mappingCombos);
}

void OnNodeRemoved(MObject& node, void* clientData) {
  auto* context = static_cast<SceneCallbackContext*>(clientData);
  if (context == nullptr || context->form == nullptr) return;
  Ui_MainWindow* form = context->form;
  // The UUID is read here, while the node is still valid.
  const MUuid uuid = MFnDependencyNode(node).uuid();
  switch (kindOf(node)) {
    case NodeKind::BlendShape:
      removeItemOf(form->comboBox_mappings_mainBlendShape, node);
      UnregisterNameCallback(uuid);
      break;
    case NodeKind::PluginNode: {
      if (!isCharacter(node)) break;
      // Only characters made through Create appear in the character list, so only those need their
      // item removed.
      auto created = std::find(createdCharacters.begin(), createdCharacters.end(), node);
      if (created != createdCharacters.end()) {
        QComboBox* combo = form->comboBox_mappings_character;
        // Removing the selected item selects the one after it; when that would be "Create", step
        // back first.
        const int lastCharacter = combo->count() - 2;
        if (lastCharacter > 0 && combo->currentIndex() == lastCharacter) combo->setCurrentIndex(lastCharacter - 1);
        removeItemOf(combo, node);
      }
      UnregisterNameCallback(uuid);
      // The character is found again instead of reusing the earlier iterator, because the change
      // handlers run by setCurrentIndex and removeItem may have changed createdCharacters.
      created = std::find(createdCharacters.begin(), createdCharacters.end(), node);
      if (created != createdCharacters.end()) createdCharacters.erase(created);
      break;
    }
    case NodeKind::Transform:
      removeItemOf(form->comboBox_mappings_controlerGui, node);
      UnregisterNameCallback(uuid);
      break;
    case NodeKind::Other:
      break;
  }
  // This runs after the list changes, so bindings the change handler has just made are released
  // too.
  if (context->driver != nullptr) context->driver->ReleaseDeletedNode(node);
  if (context->mappingCombos != nullptr) form->RefreshUiState(*context->mappingCombos);
}

void OnNodeNameChanged(MObject& node, const MString& previousName, void* clientData) {
  // Unlike the added and removed callbacks, the client data here is the form itself.
  auto* form = static_cast<Ui_MainWindow*>(clientData);
  if (form == nullptr) return;
  const MString name = MFnDependencyNode(node).name();
  switch (kindOf(node)) {
    case NodeKind::BlendShape:
      renameItem(form->comboBox_mappings_mainBlendShape, previousName, name);
      break;
    // Every renamed plug-in node is looked up in the character list; a name that no item carries
    // changes nothing.
    case NodeKind::PluginNode:
      renameItem(form->comboBox_mappings_character, previousName, name);
      break;
    case NodeKind::Transform:
      renameItem(form->comboBox_mappings_controlerGui, previousName, name);
      break;
    case NodeKind::Other:
      break;
  }
}

}  // namespace kinolyt::plugin
