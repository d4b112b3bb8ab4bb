// The main window, controls by name, menus made by MEL and the error display.
#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <thread>

#include "platform/maya/MGlobal.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/host_ui.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

using HostUi = HostTest;

// mainWindow returns the same QMainWindow on each call, named MayaWindow, and findControl resolves
// that name to it.
TEST_F(HostUi, TheMainWindowIsMayaWindowWithAMenuBar) {
  QWidget* window = MQtUtil::mainWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->objectName(), "MayaWindow");
  auto* main = qobject_cast<QMainWindow*>(window);
  ASSERT_NE(main, nullptr);
  EXPECT_NE(main->menuBar(), nullptr);
  EXPECT_EQ(MQtUtil::findControl("MayaWindow"), window);
  EXPECT_EQ(MQtUtil::mainWindow(), window);  // one window
}

TEST_F(HostUi, FindControlByNameOrPath) {
  QWidget* window = MQtUtil::mainWindow();
  auto* panel = new QWidget(window);
  panel->setObjectName("panel");
  auto* button = new QPushButton(panel);
  button->setObjectName("okButton");
  QWidget floating;  // a top-level window of its own
  floating.setObjectName("floatingWindow");
  auto* inner = new QWidget(&floating);
  inner->setObjectName("okButton");

  // A bare name matches inside the main window before other top-levels, so floating's okButton is
  // reached only by a path or an explicit parent.
  EXPECT_EQ(MQtUtil::findControl("okButton"), button);  // the main window is searched first
  // Paths separate names with |, and the first part may be the window itself or any ancestor
  // inside it.
  EXPECT_EQ(MQtUtil::findControl("panel|okButton"), button);
  EXPECT_EQ(MQtUtil::findControl("MayaWindow|okButton"), button);
  EXPECT_EQ(MQtUtil::findControl("floatingWindow|okButton"), inner);
  EXPECT_EQ(MQtUtil::findControl("okButton", &floating), inner);
  // Unknown names, the empty string and a path with a wrong last part all give nullptr.
  EXPECT_EQ(MQtUtil::findControl("ZORVEX"), nullptr);
  EXPECT_EQ(MQtUtil::findControl(""), nullptr);
  EXPECT_EQ(MQtUtil::findControl("panel|nothing"), nullptr);
  // panel is deleted by hand because its parent is the main window, which outlives the test;
  // floating and inner go with the stack.
  delete panel;
}

TEST_F(HostUi, MenuFromMelHoldsItemsThatRunCommands) {
  EXPECT_EQ(MQtUtil::findControl("ZORVEX"), nullptr);
  // The menu command adds a QMenu named ZORVEX to the main window's menu bar, and the bar holds
  // only that one.
  ASSERT_TRUE(MGlobal::executeCommand("menu -l \"ZORVEX\" -p \"MayaWindow\" ZORVEX;", false, false));
  auto* menu = qobject_cast<QMenu*>(MQtUtil::findControl("ZORVEX"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "ZORVEX");
  auto* window = qobject_cast<QMainWindow*>(MQtUtil::mainWindow());
  ASSERT_EQ(window->menuBar()->actions().size(), 1);
  EXPECT_EQ(window->menuBar()->actions()[0]->menu(), menu);

  std::string path;
  // addCommandMenuItem writes the item's full path to its last argument; a name already taken in
  // the menu gets a number appended.
  ASSERT_TRUE(addCommandMenuItem("upItem", "Up axis", "ZORVEX", "upAxis", "-q -axis", path));
  EXPECT_EQ(path, "MayaWindow|ZORVEX|upItem");
  ASSERT_TRUE(addCommandMenuItem("upItem", "", "ZORVEX", "noSuchCommand", "", path));
  EXPECT_EQ(path, "MayaWindow|ZORVEX|upItem1");  // the name is made unique in its menu
  EXPECT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[0]->text(), "Up axis");
  EXPECT_EQ(menu->actions()[1]->text(), "upItem");  // no label: the name
  // An unknown parent menu is refused.
  EXPECT_FALSE(addCommandMenuItem("x", "", "NoMenu", "upAxis", "", path));

  // Earlier messages are drained so the checks below see only what the triggers post.
  takeHostMessages();
  // Triggering runs the command with its arguments and echoes the line and its result; an item
  // whose command is unknown still triggers but posts an Error message.
  ASSERT_TRUE(triggerMenuItem("ZORVEX|upItem"));
  std::vector<std::string> echo = messages(MessageKind::Echo);
  EXPECT_EQ(echo, (std::vector<std::string>{"upAxis -q -axis", "// Result: y //"}));
  ASSERT_TRUE(triggerMenuItem("upItem1"));
  EXPECT_EQ(messages(MessageKind::Error), (std::vector<std::string>{"Cannot find procedure \"noSuchCommand\"."}));
  EXPECT_FALSE(triggerMenuItem("noItem"));
}

TEST_F(HostUi, MenuItemsAreRemovedByTheirPathOnce) {
  ASSERT_TRUE(MGlobal::executeCommand("menu -l \"ZORVEX\" -p \"MayaWindow\" ZORVEX;", false, false));
  std::string first, second;
  // Two items of the same name get distinct paths, here first and second.
  ASSERT_TRUE(addCommandMenuItem("item", "", "ZORVEX", "upAxis", "-q -axis", first));
  ASSERT_TRUE(addCommandMenuItem("item", "", "ZORVEX", "upAxis", "-q -axis", second));
  ASSERT_TRUE(removeCommandMenuItem(first));
  EXPECT_FALSE(triggerMenuItem(first));
  EXPECT_TRUE(triggerMenuItem(second));  // its neighbour stays
  // A path already removed gives kNotFound.
  EXPECT_EQ(removeCommandMenuItem(first).statusCode(), MStatus::kNotFound);
  ASSERT_TRUE(removeCommandMenuItem(second));
  auto* menu = qobject_cast<QMenu*>(MQtUtil::findControl("ZORVEX"));
  ASSERT_NE(menu, nullptr);  // the menu itself stays, empty
  EXPECT_TRUE(menu->actions().isEmpty());
}

// An error replaces the status bar message with an // Error: prefix, and info leaves it alone.
TEST_F(HostUi, ErrorsReachTheStatusBarFromAnyThread) {
  auto* window = qobject_cast<QMainWindow*>(MQtUtil::mainWindow());
  MGlobal::displayError("[KinolytLink]\tCommand executed failed.");
  EXPECT_EQ(window->statusBar()->currentMessage(), "// Error: [KinolytLink]\tCommand executed failed.");
  MGlobal::displayInfo("just information");  // not an error: the bar keeps the error
  EXPECT_EQ(window->statusBar()->currentMessage(), "// Error: [KinolytLink]\tCommand executed failed.");

  // From the worker, a warning is posted and a menu command fails; the bar is checked only after
  // processHostEvents(20) has run.
  std::thread worker([] {
    MGlobal::displayWarning("from a worker");
    // Menus are made on the main thread only.
    EXPECT_FALSE(MGlobal::executeCommand("menu -l \"W\" -p \"MayaWindow\" WorkerMenu;"));
  });
  worker.join();
  processHostEvents(20);
  // The menu failure's error has replaced the earlier one, the warning did not reach the bar, and
  // the warning is still kept as a Warning message.
  EXPECT_EQ(window->statusBar()->currentMessage().toStdString(), "// Error: menu: menus are made only on the main thread of a Qt application");
  EXPECT_EQ(MQtUtil::findControl("WorkerMenu"), nullptr);
  EXPECT_EQ(messages(MessageKind::Warning), (std::vector<std::string>{"from a worker"}));
}

}  // namespace
}  // namespace kinolyt::maya
