// The plug-in file's entry points and exports: initializePlugin and uninitializePlugin, which the
// host calls when it loads and unloads the file; the version exports GetVersionInfo and
// GetVersionInfo_NodeMatch; MApiVersion and, from host 2022 on, ADSK_PLUGIN_SIGNATURE (from the
// host kit, for the release the file is built for). Nothing else of the file is visible.
//
// Loading registers the command "KinolytLink", makes the top menu "ZORVEX" of the host's main
// window when no control of that name exists (an existing one, made by an earlier load or another
// plug-in, is reused unchanged) and adds an item that runs the command. Each failing step shows its
// message and returns the host's status as it came; what was registered before it stays.
//
// A load that succeeds also registers the window's embedded translations.
//
// Unloading deregisters the command and then stops everything the plug-in started, because its
// code may leave the process once uninitializePlugin returns: the window is closed as the user
// would close it (a recording is stopped and baked, the connection ends and its receive thread is
// joined, the scene callbacks are removed) and destroyed (the SDK library is released), the lists
// the window keeps for the whole process are emptied, the menu items it added are removed and the
// translations unregistered. A host that loads the file again (even one that kept it mapped) gets a
// plug-in that starts as on its first load.
#include <string>

#include "platform/maya/MFnPlugin.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MObject.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/plugin_exports.h"
#include "plugin/entry/kinolyt_link_command.h"
#include "plugin/main_window_translations.h"
#include "plugin/plugin_version_info.h"

KINOLYT_MAYA_PLUGIN_EXPORTS()

using namespace kinolyt::plugin;

namespace {

constexpr char kVendor[] = "ZORVEX";
constexpr char kMenuName[] = "ZORVEX";

// The paths of the menu items this load added (removed again on unload).
MStringArray& addedMenuItems() {
  static MStringArray items;
  return items;
}

MStatus fail(const MStatus& status, const char* message) {
  MGlobal::displayError(message);
  return status;
}

// "menu -l \"{0}\" -p \"MayaWindow\" {0};" with the menu's name in both places.
MString topMenuCommand(const std::string& name) {
  return MString("menu -l \"" + name + "\" -p \"MayaWindow\" " + name + ";");
}

}  // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject object) {
  MStatus status;
  MFnPlugin plugin(object, kVendor, kPluginVersion, "Any", &status);
  if (!status) return fail(status, "[KinolytLink]\tPlugin initialized failed.");

  status = plugin.registerCommand(kCommandName, KinolytLink::creator, nullptr);
  if (!status) return fail(status, "[KinolytLink]\tCommand registered failed.");

  if (MQtUtil::findControl(kMenuName) == nullptr) {
    status = MGlobal::executeCommand(topMenuCommand(kMenuName), false, false);
    if (!status) return fail(status, "[KinolytLink]\tCommand executed failed.");
  }

#if KINOLYT_MAYA_RELEASE < 2022
  MStringArray items = plugin.addMenuItem(kCommandName, kMenuName, kCommandName, "", false, nullptr, &status, nullptr);
#else
  MStringArray items =
      plugin.addMenuItem(kCommandName, kCommandName, kMenuName, kCommandName, "", false, nullptr, &status, nullptr);
#endif
  if (!status) return fail(status, "[KinolytLink]\tMenuItem added failed.");
  for (unsigned int i = 0; i < items.length(); ++i) addedMenuItems().append(items[i]);
  InitTranslationResources();
  return MS::kSuccess;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject object) {
  MFnPlugin plugin(object);
  MStatus status = plugin.deregisterCommand(kCommandName);
  if (!status) return fail(status, "[KinolytLink]\tCommand deregistered failed.");

  CloseMainWindow();
  // An item the user already deleted is simply gone.
  for (unsigned int i = 0; i < addedMenuItems().length(); ++i) {
    MStringArray one;
    one.append(addedMenuItems()[i]);
    plugin.removeMenuItem(one);
  }
  addedMenuItems().clear();
  CleanupTranslationResources();
  return MS::kSuccess;
}

PLUGIN_EXPORT PluginVersionInfo GetVersionInfo() { return LinkVersionInfo(KINOLYT_MAYA_RELEASE); }

PLUGIN_EXPORT PluginVersionInfo GetVersionInfo_NodeMatch() { return NodeMatchVersionInfo(); }
