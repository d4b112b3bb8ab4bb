// Facial controller rigs of the two conventions the plug-in binds: the MetaHuman layout (root
// "CTRL_faceGUI" with 70 controllers in region groups) and the panel layout (root "mianban_grp"
// with 46 controllers). Every controller is a transform with a locator shape "<name>Shape".
#pragma once

#include <string>
#include <vector>

#include "platform/maya/MObject.h"

namespace kinolyt::maya::testing {

struct ControllerRigOptions {
  std::string prefix;     // put before every name, e.g. a namespace "face:"
  bool withShapes = true;
  std::vector<int> only;  // controller indexes to make; empty: all of them
};

struct ControllerRig {
  MObject root;
  std::vector<MObject> controllers;  // by controller index; null where not made
};

ControllerRig buildMetaHumanControllerRig(const ControllerRigOptions& options = {});
ControllerRig buildPanelControllerRig(const ControllerRigOptions& options = {});

}  // namespace kinolyt::maya::testing
