/*
 * Builds the facial controller rigs in the current scene. Each builder makes a root transform,
 * sizes the controller list to its name table, and makes one controller for each wanted index, so
 * list positions match the table's indexes. wanted filters indexes by the options' list.
 * makeController adds the transform and, if asked, its locator shape.
 */
#include "platform/maya/testing/controller_rigs.h"

#include <algorithm>

#include "platform/maya/scene.h"
#include "platform/maya/testing/rig_names.h"

namespace kinolyt::maya::testing {
namespace {

// An empty list selects every index; otherwise a linear search runs, so duplicates are harmless
// and indexes outside the table never match.
bool wanted(const ControllerRigOptions& options, int index) {
  return options.only.empty() || std::find(options.only.begin(), options.only.end(), index) != options.only.end();
}

MObject makeController(const std::string& name, const MObject& parent, bool withShape) {
  Scene& scene = Scene::current();
  MObject controller = scene.createNode("transform", name, parent);
  // The shape name comes from the name the scene actually gave the transform, so it stays
  // "<transform>Shape" even if that differs from the requested name.
  if (withShape) scene.createNode("locator", nodeOf(controller)->name + "Shape", controller);
  return controller;
}

}  // namespace

ControllerRig buildMetaHumanControllerRig(const ControllerRigOptions& options) {
  Scene& scene = Scene::current();
  ControllerRig rig;
  rig.root = scene.createNode("transform", options.prefix + "CTRL_faceGUI");
  // Region groups, as the rig lays its controllers out: brows and eyes, mouth and jaw, the rest.
  const MObject upper = scene.createNode("transform", options.prefix + "FRM_upperFace", rig.root);
  const MObject lower = scene.createNode("transform", options.prefix + "FRM_lowerFace", rig.root);
  const MObject other = scene.createNode("transform", options.prefix + "FRM_other", rig.root);
  // Sizing first leaves each unwanted index as a null object at its own position.
  rig.controllers.resize(kMetaHumanControllerNames.size());
  for (int i = 0; i < static_cast<int>(kMetaHumanControllerNames.size()); ++i) {
    if (!wanted(options, i)) continue;
    // Indexes 0 to 19 go under FRM_upperFace, 20 to 62 under FRM_lowerFace and 63 onward under
    // FRM_other; for example, index 63, "CTRL_L_nose", lands in FRM_other.
    const MObject& group = i < 20 ? upper : (i < 63 ? lower : other);
    rig.controllers[i] = makeController(options.prefix + kMetaHumanControllerNames[i], group, options.withShapes);
  }
  return rig;
}

ControllerRig buildPanelControllerRig(const ControllerRigOptions& options) {
  Scene& scene = Scene::current();
  ControllerRig rig;
  rig.root = scene.createNode("transform", options.prefix + "mianban_grp");
  rig.controllers.resize(kPanelControllerNames.size());
  for (int i = 0; i < static_cast<int>(kPanelControllerNames.size()); ++i) {
    if (!wanted(options, i)) continue;
    // Panel controllers sit directly under the root, with no region groups.
    rig.controllers[i] = makeController(options.prefix + kPanelControllerNames[i], rig.root, options.withShapes);
  }
  return rig;
}

}  // namespace kinolyt::maya::testing
