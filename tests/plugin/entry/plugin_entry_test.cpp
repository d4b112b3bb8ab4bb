// Loading and unloading the plug-in file in the host, built for the release of the host library the
// test links (one build of this file per menu-item form): the command and its menu item, the menu
// "ZORVEX" made once and reused, the message and status of each failing step; the command's one
// window; and an unload with the window open, connected to the capture simulator and recording,
// that leaves nothing of the plug-in behind, so that loading it again gives a working plug-in.
#include <dlfcn.h>

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QTemporaryDir>
#include <chrono>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MFnPlugin.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/MQtUtil.h"
#include "platform/maya/callbacks.h"
#include "platform/maya/command_registry.h"
#include "platform/maya/host/host_script.h"
#include "platform/maya/host_ui.h"
#include "platform/maya/plugin_host.h"
#include "platform/maya/release_values.h"
#include "platform/maya/scene.h"
#include "tests/platform/maya/host_fixture.h"
#include "tests/support/free_udp_port.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace kinolyt::maya {
namespace {

constexpr const char* kPlugin = KINOLYT_LINK_PLUGIN;
constexpr const char* kItemPath = "MayaWindow|ZORVEX|KinolytLink";

class PluginEntry : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    // The window keeps its settings file under the working folder.
    ASSERT_TRUE(folder_.isValid());
    previousFolder_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  }

  void TearDown() override {
    if (isPluginLoaded(kPlugin)) unloadPlugin(kPlugin);
    if (simulator_) simulator_->stop();
    QDir::setCurrent(previousFolder_);
    // A load that failed after registering the command leaves it registered; take it back.
    if (auto command = CommandRegistry::instance().find("KinolytLink")) {
      CommandRegistry::instance().remove("KinolytLink", command->owner.lock().get());
    }
    HostTest::TearDown();
  }

  static QMenuBar* menuBar() { return qobject_cast<QMainWindow*>(MQtUtil::mainWindow())->menuBar(); }

  // The plug-in's windows below the host's main window (the window's object name is "MainWindow").
  static QList<QMainWindow*> pluginWindows() {
    return MQtUtil::mainWindow()->findChildren<QMainWindow*>("MainWindow", Qt::FindDirectChildrenOnly);
  }

  // A host script line, as the host program runs it; its output is kept in out_.
  bool run(const std::string& line) {
    const bool ok = script_.runLine(line);
    EXPECT_TRUE(ok) << line << ": " << err_.str();
    return ok;
  }

  // A simulated capture application on a port the window's port field takes.
  void startSimulator() {
    for (int attempt = 0; attempt < 16; ++attempt) {
      sim::SimulatorOptions options;
      options.protocol = 0;
      options.rate = 100;
      options.localPort = static_cast<std::uint16_t>(test::freeUdpPortInRange());
      simulator_ = std::make_unique<sim::CaptureSimulator>(options);
      if (options.localPort != 0 && simulator_->start()) return;
    }
    FAIL() << "no simulator port in the range the port field takes";
  }

  // Types the simulator's address and ports into the shown window and connects (again, with
  // another local port, when a slow machine's T-pose came too late).
  bool connectWindow() {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int local = test::freeUdpPortInRange();
      if (!run(":set-text lineEdit_broadcastIp 127.0.0.1") ||
          !run(":set-text spinBox_broadcastPort " + std::to_string(simulator_->port())) ||
          !run(":set-text spinBox_localPort " + std::to_string(local)) || !run(":click pushButton_connect")) {
        return false;
      }
      if (!MQtUtil::findControl("pushButton_disconnect")->isHidden()) return true;
    }
    return false;
  }

  // Whether the SDK library beside the plug-in is in the process.
  static bool sdkLibraryLoaded() {
    void* handle = dlopen(KINOLYT_SDK_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr) dlclose(handle);
    return handle != nullptr;
  }

  // Whether the simulator sees a remove request beyond the `before` it had (the datagram may take a
  // moment on a busy machine).
  bool removeRequestArrives(int before) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (simulator_->removeRequests() <= before) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  static unsigned int keyCount(const std::string& plugName) {
    MStatus status;
    MPlug plug = Scene::current().findPlug(plugName, &status);
    if (!status || plug.source().isNull()) return 0;
    MFnAnimCurve curve(plug.source().node());
    return curve.numKeys();
  }

  QTemporaryDir folder_;
  QString previousFolder_;
  std::ostringstream out_;
  std::ostringstream err_;
  HostScript script_{out_, err_};
  std::unique_ptr<sim::CaptureSimulator> simulator_;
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

TEST_F(PluginEntry, ALoadAfterAnUnloadListsWhatAFirstLoadLists) {
  // A character made through the window's "Create" and renamed: listed while the plug-in is loaded.
  // (Connected, so that the reconnects of "Create" and of the binding find the T-pose at once.)
  startSimulator();
  ASSERT_TRUE(loadPlugin(kPlugin));
  ASSERT_TRUE(run("KinolytLink"));
  ASSERT_TRUE(connectWindow());
  ASSERT_TRUE(run(":set-checked groupBox_motion 1"));
  ASSERT_TRUE(run(":set-index comboBox_mappings_character 1"));  // "Create"
  ASSERT_TRUE(run(":rename ZORVEX Hero"));
  auto characterItems = [] {
    auto* combo = qobject_cast<QComboBox*>(MQtUtil::findControl("comboBox_mappings_character"));
    QStringList items;
    for (int i = 0; combo != nullptr && i < combo->count(); ++i) items << combo->itemText(i);
    return items.join(" | ").toStdString();
  };
  EXPECT_EQ(characterItems(), "None | Hero | Create");
  ASSERT_TRUE(unloadPlugin(kPlugin));

  // Loaded again, the window offers what it offers on a first load into this scene: a character
  // whose name lacks "ZORVEX" is not adopted.
  ASSERT_TRUE(loadPlugin(kPlugin));
  ASSERT_TRUE(run("KinolytLink"));
  EXPECT_EQ(characterItems(), "None | Create");
  EXPECT_FALSE(Scene::current().findNode("Hero").isNull());  // the node itself stays in the scene

  // And one named like the window's characters is adopted again, as a first load would.
  ASSERT_TRUE(run(":rename Hero ZORVEX_Hero"));
  ASSERT_TRUE(run(":close MainWindow"));
  ASSERT_TRUE(run("KinolytLink"));
  EXPECT_EQ(characterItems(), "None | ZORVEX_Hero | Create");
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

TEST_F(PluginEntry, TheCommandMakesOneWindowAndShowsItWithTheVersionLabelOnEveryRun) {
  ASSERT_TRUE(loadPlugin(kPlugin));
  EXPECT_TRUE(pluginWindows().isEmpty());  // nothing before the first run
  ASSERT_TRUE(MGlobal::executeCommand("KinolytLink;"));
  ASSERT_EQ(pluginWindows().size(), 1);
  QMainWindow* window = pluginWindows()[0];
  EXPECT_EQ(window->parentWidget(), MQtUtil::mainWindow());
  EXPECT_TRUE(window->isVisible());
  auto* label = window->findChild<QLabel*>("label_pluginVersion");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "KinolytLink Maya 1.2.0");

  // A second run, from the menu, brings the same window back from minimized with its label set again.
  label->setText("changed");
  window->showMinimized();
  ASSERT_TRUE(triggerMenuItem(kItemPath));
  ASSERT_EQ(pluginWindows().size(), 1);
  EXPECT_EQ(pluginWindows()[0], window);
  EXPECT_EQ(label->text(), "KinolytLink Maya 1.2.0");
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());

  // Closing only hides it; the next run shows the same window.
  window->close();
  EXPECT_FALSE(window->isVisible());
  ASSERT_TRUE(MGlobal::executeCommand("KinolytLink;"));
  EXPECT_EQ(pluginWindows(), QList<QMainWindow*>{window});
  EXPECT_TRUE(window->isVisible());
  EXPECT_TRUE(messages(MessageKind::Error).empty());
}

TEST_F(PluginEntry, UnloadingWhileRecordingBakesDisconnectsAndLeavesNothingBehind) {
  startSimulator();
  ASSERT_TRUE(loadPlugin(kPlugin));
  const std::size_t hostCallbacks = Callbacks::instance().count();
  ASSERT_TRUE(run("KinolytLink"));
  ASSERT_TRUE(connectWindow());
  ASSERT_TRUE(run(":set-checked groupBox_motion 1"));
  ASSERT_TRUE(run(":set-index comboBox_mappings_character 1"));  // "Create"
  ASSERT_TRUE(run(":click pushButton_record"));
  processHostEvents(400);
  EXPECT_FALSE(MQtUtil::findControl("pushButton_stopRecord")->isHidden());
  EXPECT_EQ(keyCount("ZORVEX_Hips.translateX"), 0u);  // nothing baked while recording
  EXPECT_GT(Callbacks::instance().count(), hostCallbacks);
  EXPECT_TRUE(sdkLibraryLoaded());
  const int removesBefore = simulator_->removeRequests();

  ASSERT_TRUE(unloadPlugin(kPlugin));
  EXPECT_TRUE(messages(MessageKind::Error).empty());
  // The recording was stopped and baked, the capture application told that the client left.
  EXPECT_GT(keyCount("ZORVEX_Hips.translateX"), 0u);
  EXPECT_GT(keyCount("ZORVEX_Spine.rotateX"), 0u);
  EXPECT_TRUE(removeRequestArrives(removesBefore));
  // The window, its scene callbacks and the SDK library (whose receive thread was joined) are gone.
  EXPECT_TRUE(pluginWindows().isEmpty());
  EXPECT_EQ(MQtUtil::findControl("MainWindow"), nullptr);
  EXPECT_EQ(Callbacks::instance().count(), hostCallbacks);
  EXPECT_FALSE(sdkLibraryLoaded());
  // The settings the window wrote on closing hold the ports typed into it.
  EXPECT_TRUE(QFile::exists("plug-ins/KinolytLinkConfig.ini"));

  // Loaded again, the plug-in makes a new window that connects.
  ASSERT_TRUE(loadPlugin(kPlugin));
  ASSERT_TRUE(run("KinolytLink"));
  ASSERT_EQ(pluginWindows().size(), 1);
  EXPECT_EQ(pluginWindows()[0]->findChild<QLabel*>("label_pluginVersion")->text(), "KinolytLink Maya 1.2.0");
  EXPECT_FALSE(MQtUtil::findControl("pushButton_connect")->isHidden());
  ASSERT_TRUE(connectWindow());
  EXPECT_TRUE(sdkLibraryLoaded());
  // Unloading while connected ends the connection too.
  const int removesConnected = simulator_->removeRequests();
  ASSERT_TRUE(unloadPlugin(kPlugin));
  EXPECT_TRUE(removeRequestArrives(removesConnected));
  EXPECT_FALSE(sdkLibraryLoaded());
  EXPECT_TRUE(messages(MessageKind::Error).empty());
}

}  // namespace
}  // namespace kinolyt::maya
