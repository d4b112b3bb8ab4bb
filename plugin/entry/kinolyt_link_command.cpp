#include "plugin/entry/kinolyt_link_command.h"

#include <QString>

#include "platform/maya/MQtUtil.h"
#include "plugin/main_window.h"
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
  if (mainWindowInstance == nullptr) return;
  // A hidden window has been closed already (closing only hides it).
  if (mainWindowInstance->isVisible()) mainWindowInstance->close();
  delete mainWindowInstance.data();
}

}  // namespace kinolyt::plugin
