// A plug-in for testing the window in the host program before the plug-in's own entry exists: it
// registers the command "kinolytWindowProbe", which makes the window once (with the host's main
// window as parent) and shows it normally, as the plug-in's command will. Loading registers the
// embedded translations; unloading deletes the window and unregisters them.
#include <QPointer>

#include "platform/maya/MArgList.h"
#include "platform/maya/MFnPlugin.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MPxCommand.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/plugin_exports.h"
#include "plugin/main_window.h"
#include "plugin/main_window_translations.h"

KINOLYT_MAYA_PLUGIN_EXPORTS()

namespace {

using kinolyt::plugin::MainWindow;

QPointer<MainWindow>& window() {
  static QPointer<MainWindow> instance;
  return instance;
}

class WindowProbeCommand : public MPxCommand {
 public:
  static void* creator() { return new WindowProbeCommand; }

  MStatus doIt(const MArgList&) override {
    if (!window()) window() = new MainWindow(MQtUtil::mainWindow());
    window()->ui->label_pluginVersion->setText("KinolytLink Maya probe");
    window()->showNormal();
    return MS::kSuccess;
  }
};

}  // namespace

PLUGIN_EXPORT MStatus initializePlugin(MObject object) {
  MStatus status;
  MFnPlugin plugin(object, "ZORVEX", "0.1", "Any", &status);
  if (!status) return status;
  kinolyt::plugin::InitTranslationResources();
  return plugin.registerCommand("kinolytWindowProbe", WindowProbeCommand::creator);
}

PLUGIN_EXPORT MStatus uninitializePlugin(MObject object) {
  MFnPlugin plugin(object);
  delete window().data();  // its code goes with the plug-in
  kinolyt::plugin::CleanupTranslationResources();
  return plugin.deregisterCommand("kinolytWindowProbe");
}
