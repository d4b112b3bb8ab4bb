// Loading and unloading the plug-in file in the host, built for the release of the host library the
// test links (one build of this file per menu-item form): the command and its menu item, the menu
// "ZORVEX" made once and reused, the message and status of each failing step, and an unload that
// leaves nothing of the plug-in behind so that loading it again gives a working plug-in.
#include <dlfcn.h>

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <string>
#include <vector>

#include "platform/maya/MFnPlugin.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/command_registry.h"
#include "platform/maya/plugin_host.h"
#include "platform/maya/release_values.h"
#include "tests/platform/maya/host_fixture.h"

namespace kinolyt::maya {
namespace {

constexpr const char* kPlugin = KINOLYT_LINK_PLUGIN;
constexpr const char* kItemPath = "MayaWindow|ZORVEX|KinolytLink";

class PluginEntry : public HostTest {
 protected:
  void TearDown() override {
    if (isPluginLoaded(kPlugin)) unloadPlugin(kPlugin);
    // A load that failed after registering the command leaves it registered; take it back.
    if (auto command = CommandRegistry::instance().find("KinolytLink")) {
      CommandRegistry::instance().remove("KinolytLink", command->owner.lock().get());
    }
    HostTest::TearDown();
  }

  static QMenuBar* menuBar() { return qobject_cast<QMainWindow*>(MQtUtil::mainWindow())->menuBar(); }
};

TEST_F(PluginEntry, LoadingRegistersTheCommandAndItsItemInANewZorvexMenu) {
  MObject object;
  ASSERT_TRUE(loadPlugin(kPlugin, &object));
  MFnPlugin plugin(object);
  EXPECT_EQ(plugin.vendor().str(), "ZORVEX");
  EXPECT_EQ(plugin.version().str(), "1.2.0");
  EXPECT_TRUE(messages(MessageKind::Error).empty());

  auto* menu = qobject_cast<QMenu*>(MQtUtil::findControl("MayaWindow|ZORVEX"));
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(menu->title(), "ZORVEX");
  ASSERT_EQ(menu->actions().size(), 1);
  QAction* item = MQtUtil::findMenuItem(kItemPath);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->text(), "KinolytLink");  // the label: the item's name in either call form

  // The command ignores its arguments and succeeds, run by name or from the menu.
  EXPECT_TRUE(MGlobal::executeCommand("KinolytLink;"));
  EXPECT_TRUE(MGlobal::executeCommand("KinolytLink -anything 3 \"text\";"));
  item->trigger();
  EXPECT_TRUE(messages(MessageKind::Error).empty());
}

TEST_F(PluginEntry, AnExistingZorvexControlIsReusedWithoutRunningMel) {
  // Made by another plug-in, with its own label: running the menu command again would fail on
  // the taken name and end the load, so a successful load shows that no MEL ran.
  ASSERT_TRUE(MGlobal::executeCommand("menu -l \"Studio tools\" -p \"MayaWindow\" ZORVEX;"));
  auto* menu = qobject_cast<QMenu*>(MQtUtil::findControl("ZORVEX"));
  ASSERT_NE(menu, nullptr);
  menu->addAction("Other tool");
  takeHostMessages();

  ASSERT_TRUE(loadPlugin(kPlugin));
  EXPECT_TRUE(messages(MessageKind::Echo).empty());
  EXPECT_TRUE(messages(MessageKind::Error).empty());
  EXPECT_EQ(menuBar()->actions().size(), 1);
  EXPECT_EQ(menu->title(), "Studio tools");
  ASSERT_EQ(menu->actions().size(), 2);
  EXPECT_EQ(menu->actions()[1], MQtUtil::findMenuItem(kItemPath));
}

TEST_F(PluginEntry, EachFailingLoadStepShowsItsMessageAndReturnsTheHostStatus) {
  struct Case {
    const char* step;
    const char* message;
    MStatus::MStatusCode code;  // what the failing host call returned
  };
  const Case cases[] = {
      {"attach", "[KinolytLink]\tPlugin initialized failed.", MStatus::kInvalidParameter},
      {"register", "[KinolytLink]\tCommand registered failed.", MStatus::kFailure},
      {"menu", "[KinolytLink]\tCommand executed failed.", MStatus::kFailure},
      {"item", "[KinolytLink]\tMenuItem added failed.", MStatus::kInvalidParameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    const std::string step = c.step;
    QMainWindow* window = qobject_cast<QMainWindow*>(MQtUtil::mainWindow());
    QWidget* notAMenu = nullptr;
    MStatus status;
    if (step == "attach") {
      // The file's entry point given an object that is no plug-in.
      void* handle = dlopen(kPlugin, RTLD_NOW | RTLD_NOLOAD);
      if (handle == nullptr) handle = dlopen(kPlugin, RTLD_NOW);
      ASSERT_NE(handle, nullptr);
      auto initialize = reinterpret_cast<MStatus (*)(MObject)>(dlsym(handle, "initializePlugin"));
      ASSERT_NE(initialize, nullptr);
      status = initialize(MObject());
      dlclose(handle);
    } else {
      if (step == "register") {
        // Another plug-in's command holds the name.
        ASSERT_TRUE(CommandRegistry::instance().add("KinolytLink", [] { return static_cast<void*>(nullptr); },
                                                    std::make_shared<PluginEntity>()));
      } else if (step == "menu") {
        window->setObjectName("RenamedWindow");  // the menu command finds no "MayaWindow"
      } else {
        notAMenu = new QWidget(window);  // a control named ZORVEX that holds no items
        notAMenu->setObjectName("ZORVEX");
      }
      status = loadPlugin(kPlugin);
      window->setObjectName("MayaWindow");
      delete notAMenu;
    }
    EXPECT_EQ(status.statusCode(), c.code) << status.errorString();
    std::vector<std::string> errors = messages(MessageKind::Error);
    ASSERT_FALSE(errors.empty());
    // The host's own messages come first (from the failing call) and after (the failed load).
    EXPECT_EQ(std::count(errors.begin(), errors.end(), c.message), 1);
    EXPECT_FALSE(isPluginLoaded(kPlugin));
    EXPECT_EQ(MQtUtil::findMenuItem(kItemPath), nullptr);
    if (step == "menu" || step == "item") {
      // A failure after the registration leaves the command registered.
      EXPECT_TRUE(CommandRegistry::instance().find("KinolytLink"));
    }
    if (auto command = CommandRegistry::instance().find("KinolytLink")) {
      CommandRegistry::instance().remove("KinolytLink", command->owner.lock().get());
    }
    testing::resetHost();
  }
}

TEST_F(PluginEntry, UnloadingLeavesNothingBehindAndLoadingAgainWorks) {
  ASSERT_TRUE(loadPlugin(kPlugin));
  ASSERT_TRUE(unloadPlugin(kPlugin));
  EXPECT_TRUE(messages(MessageKind::Error).empty());
  EXPECT_FALSE(CommandRegistry::instance().find("KinolytLink"));
  EXPECT_EQ(MQtUtil::findMenuItem(kItemPath), nullptr);
  auto* menu = qobject_cast<QMenu*>(MQtUtil::findControl("ZORVEX"));
  ASSERT_NE(menu, nullptr);  // the menu may hold other plug-ins' items: it stays
  EXPECT_TRUE(menu->actions().isEmpty());

  // Loading again reuses the menu and adds the item under its own name (no "KinolytLink1").
  ASSERT_TRUE(loadPlugin(kPlugin));
  EXPECT_EQ(menuBar()->actions().size(), 1);
  QAction* item = MQtUtil::findMenuItem(kItemPath);
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(menu->actions().size(), 1);
  item->trigger();
  EXPECT_TRUE(messages(MessageKind::Error).empty());

  // An item the user deleted meanwhile does not stop the unload.
  delete item;
  ASSERT_TRUE(unloadPlugin(kPlugin));
  EXPECT_TRUE(messages(MessageKind::Error).empty());
}

TEST_F(PluginEntry, AFailedDeregistrationShowsItsMessageAndKeepsThePluginLoaded) {
  MObject object;
  ASSERT_TRUE(loadPlugin(kPlugin, &object));
  auto plugin = pluginOf(object);
  // The command is taken away behind the plug-in's back.
  ASSERT_TRUE(CommandRegistry::instance().remove("KinolytLink", plugin.get()));
  MStatus status = unloadPlugin(kPlugin);
  EXPECT_EQ(status.statusCode(), MStatus::kFailure);
  std::vector<std::string> errors = messages(MessageKind::Error);
  ASSERT_FALSE(errors.empty());
  EXPECT_EQ(errors[0], "[KinolytLink]\tCommand deregistered failed.");
  EXPECT_TRUE(isPluginLoaded(kPlugin));
  EXPECT_NE(MQtUtil::findMenuItem(kItemPath), nullptr);  // nothing was undone

  ASSERT_TRUE(CommandRegistry::instance().add("KinolytLink", [] { return static_cast<void*>(nullptr); }, plugin));
  EXPECT_TRUE(unloadPlugin(kPlugin));
}

}  // namespace
}  // namespace kinolyt::maya
