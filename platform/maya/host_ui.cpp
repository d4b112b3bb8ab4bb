// The host's main window, MQtUtil, menus and menu items.
#include "platform/maya/host_ui.h"

#include <QAction>
#include <algorithm>
#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QStatusBar>
#include <QThread>
#include <vector>

#include "platform/maya/MGlobal.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/host_messages.h"

namespace kinolyt::maya {
namespace {

// Function-local static that holds the one main window. QPointer clears itself when the window is
// deleted, so hostMainWindow builds a new window after destroyHostMainWindow or any other
// deletion.
QPointer<QMainWindow>& mainWindowPointer() {
  static QPointer<QMainWindow> window;
  return window;
}

// Splits on '|' and drops empty parts, so "|a||b|" gives ["a", "b"] and "" gives nothing. Looping
// while start <= size keeps the last segment after the final separator; start then reaches size +
// 1 and the loop ends.
std::vector<std::string> splitPath(std::string_view path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('|', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Whether the object's ancestors carry the names before the last part of the path, in order
// (unnamed or other ancestors in between are passed over).
bool ancestorsMatch(const QObject* object, const std::vector<std::string>& parts) {
  // Walks up from the nearest parent, matching the path backward from the part before the last.
  // For ["MayaWindow", "menu1", "item"], wanted starts at 2, a parent named "menu1" drops it to 1,
  // and an ancestor named "MayaWindow" drops it to 0. A one-part path starts at 0 and so matches
  // any object. Callers must pass a non-empty path, because size() - 1 would wrap.
  std::size_t wanted = parts.size() - 1;
  for (const QObject* up = object->parent(); up != nullptr && wanted > 0; up = up->parent()) {
    if (up->objectName().toStdString() == parts[wanted - 1]) --wanted;
  }
  return wanted == 0;
}

void showInStatusBar(const HostMessage& message) {
  // Only errors and warnings reach the status bar; info and echo messages are dropped here.
  if (message.kind != MessageKind::Error && message.kind != MessageKind::Warning) return;
  QPointer<QMainWindow> window = mainWindowPointer();
  if (!window) return;
  const QString text = QString::fromUtf8(
      ((message.kind == MessageKind::Error ? "// Error: " : "// Warning: ") + message.text).c_str());
  // The lambda captures a QPointer copy, so a queued call that runs after the window is gone does
  // nothing.
  auto show = [window, text] {
    if (window) window->statusBar()->showMessage(text);
  };
  if (onGuiThread()) {
    show();
  } else {
    // Posted messages can come from any thread, but widgets are touched only on the GUI thread, so
    // other threads queue the update to the window's thread.
    QMetaObject::invokeMethod(window.data(), show, Qt::QueuedConnection);
  }
}

}  // namespace

bool onGuiThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // Returns false when no application object exists yet, which makes every widget function here
  // refuse to work.
  return app != nullptr && QThread::currentThread() == app->thread();
}

QMainWindow* hostMainWindow() {
  // A bare QCoreApplication cannot host widgets, so a QApplication is required.
  if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr || !onGuiThread()) return nullptr;
  QPointer<QMainWindow>& window = mainWindowPointer();
  if (!window) {
    window = new QMainWindow();
    // findControl and findMenuItem resolve paths through these object names.
    window->setObjectName("MayaWindow");
    window->setWindowTitle("Maya");
    window->menuBar()->setObjectName("mainMenuBar");
    window->statusBar()->setObjectName("helpLine");
    window->resize(1024, 720);
    // The status-bar observer is registered each time a window is built, and destroyHostMainWindow
    // clears it again.
    setMessageObserver(showInStatusBar);
  }
  return window.data();
}

void destroyHostMainWindow() {
  // The observer is detached first so no message is routed to a window that is being torn down.
  setMessageObserver(nullptr);
  delete mainWindowPointer().data();
}

MStatus createMenu(std::string_view name, std::string_view label, std::string_view parent, std::string& path) {
  // This call also creates the main window if needed and checks for the GUI thread.
  if (hostMainWindow() == nullptr) {
    return MStatus(MStatus::kFailure, "menus are made only on the main thread of a Qt application");
  }
  // An empty parent means the main window. The parent can also be a '|' path.
  if (parent.empty()) parent = "MayaWindow";
  auto* window = qobject_cast<QMainWindow*>(MQtUtil::findControl(MString(parent)));
  if (window == nullptr) return MStatus(MStatus::kInvalidParameter, "no window named " + std::string(parent));
  std::string menuName(name);
  if (menuName.empty()) {
    // Takes the first of "menu1", "menu2", ... that findControl finds nowhere.
    for (int n = 1; menuName.empty(); ++n) {
      std::string candidate = "menu" + std::to_string(n);
      if (MQtUtil::findControl(MString(candidate)) == nullptr) menuName = candidate;
    }
  } else if (MQtUtil::findControl(MString(menuName)) != nullptr) {
    return MStatus(MStatus::kInvalidParameter, "Object's name '" + menuName + "' is not unique.");
  }
  // An empty label falls back to the object name.
  QMenu* menu = window->menuBar()->addMenu(QString::fromUtf8(std::string(label.empty() ? menuName : label).c_str()));
  menu->setObjectName(QString::fromStdString(menuName));
  path = window->objectName().toStdString() + "|" + menuName;
  return MStatus::kSuccess;
}

MStatus addCommandMenuItem(std::string_view itemName, std::string_view label, std::string_view parentMenu,
                           std::string_view command, std::string_view params, std::string& path) {
  if (hostMainWindow() == nullptr) {
    return MStatus(MStatus::kFailure, "menu items are made only on the main thread of a Qt application");
  }
  if (itemName.empty()) return MStatus(MStatus::kInvalidParameter, "a menu item needs a name");
  auto* menu = qobject_cast<QMenu*>(MQtUtil::findControl(MString(parentMenu)));
  if (menu == nullptr) return MStatus(MStatus::kInvalidParameter, "no menu named " + std::string(parentMenu));
  std::string name(itemName);
  // A name already used by a direct child action gets a number appended: with "save" taken, the
  // loop tries "save1", then "save2", and so on.
  for (int n = 1; menu->findChild<QAction*>(QString::fromStdString(name), Qt::FindDirectChildrenOnly) != nullptr; ++n) {
    name = std::string(itemName) + std::to_string(n);
  }
  QAction* action = menu->addAction(QString::fromUtf8(std::string(label.empty() ? itemName : label).c_str()));
  action->setObjectName(QString::fromStdString(name));
  std::string commandText(command);
  if (!params.empty()) commandText += " " + std::string(params);
  // Using the action as the connection context drops the connection when the action is deleted.
  // The command text is captured by value.
  QObject::connect(action, &QAction::triggered, action,
                   [commandText] { MGlobal::executeCommand(MString(commandText), true, false); });
  std::string windowName;
  // The path prefix is the first QMainWindow among the menu's ancestors; without one, the path
  // starts at the menu name.
  for (QObject* up = menu->parent(); up != nullptr; up = up->parent()) {
    if (qobject_cast<QMainWindow*>(up)) {
      windowName = up->objectName().toStdString() + "|";
      break;
    }
  }
  path = windowName + menu->objectName().toStdString() + "|" + name;
  return MStatus::kSuccess;
}

MStatus removeCommandMenuItem(std::string_view path) {
  QAction* action = MQtUtil::findMenuItem(MString(path));
  if (action == nullptr) return MStatus(MStatus::kNotFound, "no menu item " + std::string(path));
  // Deleting a QAction also removes it from every menu that shows it.
  delete action;
  return MStatus::kSuccess;
}

bool triggerMenuItem(std::string_view nameOrPath) {
  QAction* action = MQtUtil::findMenuItem(MString(nameOrPath));
  if (action == nullptr) return false;
  // trigger() emits triggered at once, so the connected command runs before this returns.
  action->trigger();
  return true;
}

void processHostEvents(int milliseconds) {
  if (QCoreApplication::instance() == nullptr) return;
  QElapsedTimer timer;
  timer.start();
  // The do-while guarantees one pass even when milliseconds is zero or negative.
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // processEvents alone does not carry out deleteLater requests outside a running loop, so
    // deferred deletes are flushed explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Sleeps 1 ms between passes so the loop does not spin.
    if (timer.elapsed() < milliseconds) QThread::msleep(1);
  } while (timer.elapsed() < milliseconds);
}

}  // namespace kinolyt::maya

using namespace kinolyt::maya;

QWidget* MQtUtil::mainWindow() { return hostMainWindow(); }

QWidget* MQtUtil::findControl(const MString& controlName, const QWidget* parent) {
  std::vector<std::string> parts = splitPath(controlName.str());
  if (parts.empty() || !onGuiThread()) return nullptr;
  const QString name = QString::fromStdString(parts.back());
  std::vector<QWidget*> roots;
  if (parent != nullptr) {
    roots.push_back(const_cast<QWidget*>(parent));
  } else {
    // Without a parent, the main window is searched first, and creating it here is a side effect.
    // Other top-level widgets follow, each only once.
    if (QMainWindow* window = hostMainWindow()) roots.push_back(window);
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      if (std::find(roots.begin(), roots.end(), widget) == roots.end()) roots.push_back(widget);
    }
  }
  for (QWidget* root : roots) {
    // A root can match by itself. Otherwise the first descendant with the last name whose
    // ancestors fit the path wins.
    if (root->objectName() == name && ancestorsMatch(root, parts)) return root;
    for (QWidget* widget : root->findChildren<QWidget*>(name)) {
      if (ancestorsMatch(widget, parts)) return widget;
    }
  }
  return nullptr;
}

QAction* MQtUtil::findMenuItem(const MString& itemName) {
  std::vector<std::string> parts = splitPath(itemName.str());
  if (parts.empty() || !onGuiThread()) return nullptr;
  const QString name = QString::fromStdString(parts.back());
  std::vector<QWidget*> roots;
  if (QMainWindow* window = hostMainWindow()) roots.push_back(window);
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (std::find(roots.begin(), roots.end(), widget) == roots.end()) roots.push_back(widget);
  }
  for (QWidget* root : roots) {
    // Only QAction descendants are searched, so a bare name returns the first action with that
    // name in any root.
    for (QAction* action : root->findChildren<QAction*>(name)) {
      if (ancestorsMatch(action, parts)) return action;
    }
  }
  return nullptr;
}
