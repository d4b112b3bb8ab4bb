// The scene callbacks of the plug-in window: while the window is shown, the lists of blend-shape
// deformers, characters and controller roots follow the scene without a full refill. Node-added and
// node-removed callbacks append new nodes and take deleted ones out; a name-changed callback per
// listed node follows its renames. A process-wide registry remembers every name-changed callback by
// the node's identifier so that the window can remove them all when it closes.
//
// The host calls the callbacks on its main thread, the thread of the window.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/maya/MMessage.h"
#include "platform/maya/MObject.h"
#include "platform/maya/MString.h"
#include "platform/maya/MUuid.h"
#include "plugin/main_window_form.h"

namespace kinolyt::plugin {

class ModelDriver;

// The client data of the node-added and node-removed callbacks: the form, the window's list of the
// 52 mapping combos and the window's driver (whose bindings a deleted node leaves). Name-changed
// callbacks get the form alone.
struct SceneCallbackContext {
  Ui_MainWindow* form = nullptr;
  MappingCombos* mappingCombos = nullptr;
  ModelDriver* driver = nullptr;
};

// Node kinds are told apart in the order blend shape, plug-in dependency node, transform; the first
// that matches decides.
//
// Added: a blend shape is appended to the main blend-shape list; a HumanIK character only gets a
// name-changed callback (the character list offers the characters made through "Create"); a
// transform whose name holds the controller-root fragment is appended to the controller-root list.
// Each of these gets a name-changed callback. Ends with RefreshUiState.
void OnNodeAdded(MObject& node, void* clientData);
// Removed: the node's item leaves the list it is in, found by the node itself, whatever its name; a
// removed character leaves createdCharacters, and when the last character is selected the selection
// first moves to the item before it (so that removing never selects "Create"). The node's
// name-changed callbacks are removed from the host at once. Then the node leaves every binding of
// the driver, including those the list's change handler has just made (the host calls this before
// the node is gone, so a rebinding still finds it). Ends with RefreshUiState.
void OnNodeRemoved(MObject& node, void* clientData);
// Renamed: the item whose text is the previous name takes the node's new name (blend shapes in the
// main blend-shape list, plug-in nodes in the character list, transforms in the controller-root
// list); the selection and the bindings stay. Nothing without client data.
void OnNodeNameChanged(MObject& node, const MString& previousName, void* clientData);

// The registry of name-changed callbacks: entry i of both lists belongs together.
struct NameCallbackRegistry {
  std::vector<MUuid> nodes;
  std::vector<MCallbackId> ids;
};
NameCallbackRegistry& nameCallbackRegistry();

// Appends one entry.
void RegisterNameCallback(const MUuid& node, MCallbackId id);
// Removes from the host every name-changed callback registered for the node and erases its entries.
void UnregisterNameCallback(const MUuid& node);
// Removes every registered name-changed callback from the host and empties the registry.
void RemoveAllNameCallbacks();
// Registers a name-changed callback on the node with the form as client data and records it; false
// when the host refuses it.
bool WatchNodeName(MObject& node, Ui_MainWindow* form);

}  // namespace kinolyt::plugin
