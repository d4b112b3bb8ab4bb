/*
 * Prepares the host for tests with one process-wide QApplication and the host main window, plus a
 * reset that empties the scene, callbacks, menus, status bar and pending messages.
 */
#include "platform/maya/testing/host_setup.h"

#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <cstdlib>

#include "platform/maya/callbacks.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/host_ui.h"
#include "platform/maya/scene.h"

namespace kinolyt::maya::testing {

QApplication& ensureHostApplication() {
  static QApplication* application = [] {
    // A platform already set in the environment wins.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Qt keeps references to argc and argv, so they must outlive the application.
    static int argc = 1;
    static char name[] = "kinolyt_maya_test";
    static char* argv[] = {name, nullptr};
    return new QApplication(argc, argv);
  }();
  hostMainWindow();
  return *application;
}

void resetHost() {
  Scene::current().clear();
  Callbacks::instance().clear();
  if (QMainWindow* window = hostMainWindow()) {
    window->menuBar()->clear();
    // QMenuBar::clear removes only actions; the menus stay children of the bar until deleted here.
    for (QMenu* menu : window->menuBar()->findChildren<QMenu*>(QString(), Qt::FindDirectChildrenOnly)) delete menu;
    window->statusBar()->clearMessage();
  }
  // The drained messages are discarded.
  takeHostMessages();
}

}  // namespace kinolyt::maya::testing
