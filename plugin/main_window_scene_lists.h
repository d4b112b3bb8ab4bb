// The scene lists of the plug-in window: the HumanIK characters it works with, the blend-shape
// deformers, the facial controller roots and, for the chosen deformer, its targets in each of the 52
// mapping combos. Every item that stands for a scene node carries the node's MObject as its item data
// (user role), registered with Qt's variant type system as "MObject"; the first item of each node
// list is "None" without data, and the character list ends with "Create" without data.
//
// The fills are members of Ui_MainWindow (main_window_form.h). Everything here runs on the host's
// main thread.
#pragma once

#include <QMetaType>
#include <vector>

#include "platform/maya/MObject.h"

class QComboBox;

Q_DECLARE_METATYPE(MObject)

namespace kinolyt::plugin {

// The HumanIK character nodes the character list offers, for the whole life of the plug-in: filled
// by the character-list fill, grown by the window's "Create", shrunk when such a node is deleted.
extern std::vector<MObject> createdCharacters;

// Registers MObject with Qt's variant type system under the name "MObject" (once is enough; again
// does no harm).
void RegisterMObjectMetaType();

// The node stored with item `index` of a combo; a null object for an item without one.
MObject NodeOfItem(const QComboBox* combo, int index);
// The index of the first item whose stored node is `node` (same object); -1 when none is.
int FindItemByNode(const QComboBox* combo, const MObject& node);

}  // namespace kinolyt::plugin
