// A small plug-in for testing the host: it registers the command "kinolytProbe", makes the top
// menu "ProbeMenu" when no control has that name, and adds an item that runs the command, in the
// menu-item form of the release it is built for. The command shows "probe ran" and its arguments
// and returns that text. With KINOLYT_PROBE_FAIL_INIT set, initializePlugin fails after
// registering its command. Built with PROBE_WITHOUT_SIGNATURE it lacks its signature block.
#include <cstdlib>

#include "platform/maya/MArgList.h"
#include "platform/maya/MFnPlugin.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MPxCommand.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/plugin_exports.h"

#if defined(PROBE_WITHOUT_SIGNATURE)
KINOLYT_MAYA_API_VERSION_EXPORT  // a plug-in that lacks the signature block its release needs
#else
KINOLYT_MAYA_PLUGIN_EXPORTS()
#endif

namespace {

class ProbeCommand : public MPxCommand {
 public:
  static void* creator() { return new ProbeCommand; }

  MStatus doIt(const MArgList& args) override {
    MString text = "probe ran";
    for (unsigned int i = 0; i < args.length(); ++i) text += " " + args.asString(i);
    MGlobal::displayInfo(text);
    setResult(text);
    return MS::kSuccess;
  }
};

MStatus failWith(const MStatus& status, const char* message) {
  MGlobal::displayError(message);
  return status;
}

}  // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject object) {
  MStatus status;
  MFnPlugin plugin(object, "ZORVEX", "0.1", "Any", &status);
  if (!status) return failWith(status, "[probe]\tPlugin initialized failed.");
  status = plugin.registerCommand("kinolytProbe", ProbeCommand::creator);
  if (!status) return failWith(status, "[probe]\tCommand registered failed.");
  if (std::getenv("KINOLYT_PROBE_FAIL_INIT") != nullptr) return failWith(MS::kFailure, "[probe]\tAsked to fail.");
  if (MQtUtil::findControl("ProbeMenu") == nullptr) {
    status = MGlobal::executeCommand("menu -l \"Probe\" -p \"MayaWindow\" ProbeMenu;", false, false);
    if (!status) return failWith(status, "[probe]\tCommand executed failed.");
  }
#if KINOLYT_MAYA_RELEASE < 2022
  plugin.addMenuItem("kinolytProbeItem", "ProbeMenu", "kinolytProbe", "", false, nullptr, &status);
#else
  plugin.addMenuItem("kinolytProbeItem", "Probe Item", "ProbeMenu", "kinolytProbe", "from_menu", false, nullptr,
                     &status);
#endif
  if (!status) return failWith(status, "[probe]\tMenuItem added failed.");
  return MS::kSuccess;
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject object) {
  MFnPlugin plugin(object);
  MStatus status = plugin.deregisterCommand("kinolytProbe");
  if (!status) return failWith(status, "[probe]\tCommand deregistered failed.");
  return MS::kSuccess;
}
