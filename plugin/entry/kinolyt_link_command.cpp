#include "plugin/entry/kinolyt_link_command.h"

#include <QString>

#include "platform/maya/MQtUtil.h"
#include "plugin/main_window.h"
#include "plugin/main_window_scene_callbacks.h"
#include "plugin/main_window_scene_lists.h"
#include "plugin/plugin_version_info.h"

namespace kinolyt::plugin {

QPointer<MainWindow> mainWindowInstance;

void* KinolytLink::creator() { return new KinolytLink; }

MStatus KinolytLink::doIt(const MArgList&) {
  if (mainWindowInstance == nullptr) mainWindowInstance = new MainWindow(MQtUtil::mainWindow());
  mainWindowInstance->ui->label_pluginVersion->setText(QString::fromUtf8(kPluginVersionLabel));
  mainWindowInstance->showNormal();
  return MS::kSuccess;
}

void CloseMainWindow() {
  if (mainWindowInstance != nullptr) {
    // A hidden window has been closed already (closing only hides it).
    if (mainWindowInstance->isVisible()) mainWindowInstance->close();
    delete mainWindowInstance.data();
  }
  // What the window keeps for the whole process goes too: a host may keep this file mapped after
  // the unload, and a plug-in loaded again must start as on its first load.
  RemoveAllNameCallbacks();
  createdCharacters.clear();
}

}  // namespace kinolyt::plugin
