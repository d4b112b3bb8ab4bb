// The plug-in window end to end with the real SDK library and the capture simulator, through real
// clicks and key presses: every connection state from connect to disconnect, a character made
// through "Create" and driven live, a recording baked into curves, a close while recording, failed
// connects and what they tell the user; and the scene changes that reach the driver's bindings: a
// manual choice in a mapping list, a deleted blend shape (chosen or only bound with the chosen one),
// controller root or character.
#include <QTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/maya/MAnimControl.h"
#include "platform/maya/MFnAnimCurve.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MPlug.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/controller_rigs.h"
#include "platform/maya/testing/head_rig.h"
#include "plugin/face_slots.h"
#include "plugin/sdk_library_binding.h"
#include "tests/plugin/event_pump.h"
#include "tests/plugin/main_window_test_fixture.h"
#include "tests/support/free_udp_port.h"
#include "tools/capture_simulator/capture_simulator.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;
using test::pumpFor;
using test::pumpUntil;

using kinolyt::test::freeUdpPortInRange;

constexpr int kHighestPort = 49151;

// Whether a widget is shown and enabled, as the user sees the four buttons.
std::pair<bool, bool> look(const QWidget* widget) { return {!widget->isHidden(), widget->isEnabled()}; }

class WindowSession : public test::MainWindowTest {
 protected:
  void TearDown() override {
    window_.reset();  // disconnects before the simulator goes
    if (simulator_) simulator_->stop();
    MainWindowTest::TearDown();
  }

  // A simulated capture application on a port the window's field takes.
  void startSimulator() {
    for (int attempt = 0; attempt < 32; ++attempt) {
      sim::SimulatorOptions options;
      options.protocol = 0;
      options.rate = 100;
      simulator_ = std::make_unique<sim::CaptureSimulator>(options);
      ASSERT_TRUE(simulator_->start()) << simulator_->error();
      if (simulator_->port() <= kHighestPort) return;
      simulator_->stop();
    }
    FAIL() << "no simulator port in the range the port field takes";
  }

  // Shows the window and types the simulator's address and ports into it.
  MainWindow& showWindow(int broadcastPort) {
    MainWindow& window = makeWindow();
    window.showNormal();
    Ui_MainWindow& ui = *window.ui;
    ui.lineEdit_broadcastIp->setText("127.0.0.1");
    ui.spinBox_broadcastPort->setValue(broadcastPort);
    return window;
  }

  // Clicks Connect (again with another local port when a slow machine's T-pose came too late).
  static bool clickConnect(MainWindow& window) {
    Ui_MainWindow& ui = *window.ui;
    for (int attempt = 0; attempt < 5 && ui.pushButton_disconnect->isHidden(); ++attempt) {
      const int local = freeUdpPortInRange();
      if (local == 0) return false;
      ui.spinBox_localPort->setValue(local);
      QTest::mouseClick(ui.pushButton_connect, Qt::LeftButton);
    }
    return !ui.pushButton_disconnect->isHidden();
  }

  static void toggle(QGroupBox* group) {
    group->setFocus();
    QTest::keyClick(group, Qt::Key_Space);  // the group's check box, as the keyboard toggles it
  }

  std::unique_ptr<sim::CaptureSimulator> simulator_;
};

// The keys of the curve that feeds a plug (none when no curve does).
unsigned int keysFeeding(const std::string& plugName) {
  MPlug plug = Scene::current().findPlug(plugName);
  if (plug.isNull() || plug.source().isNull()) return 0;
  MFnAnimCurve curve(plug.source().node());
  return curve.numKeys();
}

TEST_F(WindowSession, WalksEveryStateThroughRealClicks) {
  startSimulator();
  MainWindow& window = showWindow(simulator_->port());
  Ui_MainWindow& ui = *window.ui;
  using Look = std::pair<bool, bool>;
  const Look shownEnabled{true, true}, shownDisabled{true, false}, hidden{false, false};

  EXPECT_EQ(look(ui.pushButton_connect), shownEnabled);

  // Connected with nothing chosen: Record is shown but disabled; the fields and mapping lists wait.
  ASSERT_TRUE(clickConnect(window));
  EXPECT_TRUE(window.driver.flags.load() & DriverFlags::Connected);
  EXPECT_EQ(look(ui.pushButton_connect), hidden);
  EXPECT_EQ(look(ui.pushButton_disconnect), shownEnabled);
  EXPECT_EQ(look(ui.pushButton_record), shownDisabled);
  EXPECT_EQ(look(ui.pushButton_stopRecord), hidden);
  EXPECT_FALSE(ui.lineEdit_broadcastIp->isEnabled());
  EXPECT_FALSE(ui.spinBox_broadcastPort->isEnabled());
  EXPECT_FALSE(ui.comboBox_broadcastSource->isEnabled());

  // The motion group alone binds nothing; "Create" makes a character, lists it before "Create",
  // selects and binds it: Record is enabled.
  toggle(ui.groupBox_motion);
  ASSERT_TRUE(ui.groupBox_motion->isChecked());
  EXPECT_EQ(look(ui.pushButton_record), shownDisabled);
  EXPECT_TRUE(window.driver.flags.load() & DriverFlags::MotionOn);
  QComboBox* characters = ui.comboBox_mappings_character;
  characters->setFocus();
  QTest::keyClick(characters, Qt::Key_End);  // "Create"
  ASSERT_EQ(characters->count(), 3);
  EXPECT_EQ(characters->itemText(1), "ZORVEX");
  EXPECT_EQ(characters->currentIndex(), 1);
  const MObject character = Scene::current().findNode("ZORVEX");
  ASSERT_FALSE(character.isNull());
  EXPECT_EQ(NodeOfItem(characters, 1), character);
  EXPECT_EQ(createdCharacters, std::vector<MObject>{character});
  ASSERT_NE(window.driver.bodyJoints[0], nullptr);
  EXPECT_EQ(window.driver.bodyJoints[0]->name().str(), "ZORVEX_Hips");
  EXPECT_EQ(look(ui.pushButton_record), shownEnabled);

  // Live: the capture application's frames turn the bound joints.
  MFnTransform& hips = *window.driver.bodyJoints[0];
  const MVector rest = hips.getTranslation(MSpace::kTransform);
  EXPECT_TRUE(pumpUntil([&] { return !(hips.getTranslation(MSpace::kTransform) == rest); }));

  // Recording: only StopRecord; the groups wait.
  QTest::mouseClick(ui.pushButton_record, Qt::LeftButton);
  EXPECT_TRUE(window.driver.flags.load() & DriverFlags::Recording);
  EXPECT_EQ(look(ui.pushButton_record), hidden);
  EXPECT_EQ(look(ui.pushButton_disconnect), hidden);
  EXPECT_EQ(look(ui.pushButton_stopRecord), shownEnabled);
  EXPECT_FALSE(ui.groupBox_motion->isEnabled());
  EXPECT_FALSE(ui.groupBox_expression->isEnabled());
  pumpFor(std::chrono::milliseconds(400));

  // Stop: the recording is baked into curves on the joints; back to Bound, still driving live.
  QTest::mouseClick(ui.pushButton_stopRecord, Qt::LeftButton);
  EXPECT_FALSE(window.driver.flags.load() & DriverFlags::Recording);
  EXPECT_GT(keysFeeding("ZORVEX_Hips.rotateX"), 1u);
  EXPECT_GT(keysFeeding("ZORVEX_Hips.translateY"), 1u);
  EXPECT_EQ(look(ui.pushButton_record), shownEnabled);
  EXPECT_EQ(look(ui.pushButton_disconnect), shownEnabled);
  EXPECT_EQ(look(ui.pushButton_stopRecord), hidden);
  EXPECT_TRUE(ui.groupBox_motion->isEnabled());
  EXPECT_TRUE(window.driver.receiveThread.joinable());

  // Disconnect: the capture application is told, and the fields come back.
  QTest::mouseClick(ui.pushButton_disconnect, Qt::LeftButton);
  EXPECT_FALSE(window.driver.flags.load() & DriverFlags::Connected);
  EXPECT_TRUE(pumpUntil([&] { return simulator_->removeRequests() > 0; }));
  EXPECT_EQ(look(ui.pushButton_connect), shownEnabled);
  EXPECT_EQ(look(ui.pushButton_disconnect), hidden);
  EXPECT_EQ(look(ui.pushButton_record), hidden);
  EXPECT_TRUE(ui.lineEdit_broadcastIp->isEnabled());
  EXPECT_FALSE(window.driver.receiveThread.joinable());
}

TEST_F(WindowSession, ClosingWhileRecordingBakesBeforeDisconnecting) {
  startSimulator();
  MainWindow& window = showWindow(simulator_->port());
  Ui_MainWindow& ui = *window.ui;
  ASSERT_TRUE(clickConnect(window));
  toggle(ui.groupBox_motion);
  ui.comboBox_mappings_character->setFocus();
  QTest::keyClick(ui.comboBox_mappings_character, Qt::Key_End);  // "Create"
  QTest::mouseClick(ui.pushButton_record, Qt::LeftButton);
  ASSERT_TRUE(window.driver.flags.load() & DriverFlags::Recording);
  pumpFor(std::chrono::milliseconds(300));

  EXPECT_TRUE(window.close());
  EXPECT_TRUE(window.isHidden());
  EXPECT_GT(keysFeeding("ZORVEX_Hips.rotateX"), 1u);  // baked, not dropped by the disconnect
  EXPECT_EQ(window.driver.flags.load() & (DriverFlags::Connected | DriverFlags::Recording), 0u);
  EXPECT_FALSE(window.driver.receiveThread.joinable());
  EXPECT_TRUE(pumpUntil([&] { return simulator_->removeRequests() > 0; }));
}

// A UDP socket bound to a port on all addresses for as long as it lives, as another program that
// holds the port.
class HeldUdpPort {
 public:
  HeldUdpPort() {
    for (int attempt = 0; attempt < 8 && port_ == 0; ++attempt) {
      const int port = freeUdpPortInRange();
      fd_ = socket(AF_INET, SOCK_DGRAM, 0);
      sockaddr_in local{};
      local.sin_family = AF_INET;
      local.sin_addr.s_addr = htonl(INADDR_ANY);
      local.sin_port = htons(static_cast<std::uint16_t>(port));
      if (port != 0 && fd_ >= 0 && bind(fd_, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0) {
        port_ = port;
      } else if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
      }
    }
  }
  ~HeldUdpPort() {
    if (fd_ >= 0) close(fd_);
  }
  HeldUdpPort(const HeldUdpPort&) = delete;
  HeldUdpPort& operator=(const HeldUdpPort&) = delete;
  int port() const { return port_; }

 private:
  int fd_ = -1;
  int port_ = 0;
};

TEST_F(WindowSession, AFailedConnectSaysWhyInTheWindowsLanguageAndStaysDisconnected) {
  const int silent = freeUdpPortInRange();  // a port where nobody answers
  ASSERT_NE(silent, 0);
  HeldUdpPort taken;
  ASSERT_NE(taken.port(), 0);
  const std::string silentPort = std::to_string(silent), takenPort = std::to_string(taken.port());

  enum class Fault { Silent, PortTaken, MalformedAddress, NoLibrary };
  struct Case {
    const char* name;
    Fault fault;
    int language;  // index of the language combo: 0 English, 1 simplified Chinese
    std::string message;
  };
  const Case cases[] = {
      {"nobody answers", Fault::Silent, 0,
       "[KinolytLink]\tNo answer from 127.0.0.1:" + silentPort +
           " within a second; check that the capture application is running and broadcasting to that port."},
      {"the local port is taken", Fault::PortTaken, 0,
       "[KinolytLink]\tLocal port " + takenPort + " could not be opened; another program may be using it."},
      {"the local port is taken, in Chinese", Fault::PortTaken, 1,
       "[KinolytLink]\t无法打开本地端口 " + takenPort + "，可能已被其他程序占用。"},
      {"a malformed address", Fault::MalformedAddress, 0,
       "[KinolytLink]\tThe broadcast IP \"127.0.0.1.5\" is not an IPv4 address such as 127.0.0.1."},
      {"a malformed address, in Chinese", Fault::MalformedAddress, 1,
       "[KinolytLink]\t广播 IP“127.0.0.1.5”不是 IPv4 地址（例如 127.0.0.1）。"},
      {"no SDK library", Fault::NoLibrary, 0, ""},
  };
  int number = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    enterFolder(QString("case%1").arg(++number));
    MainWindow& window = showWindow(silent);
    Ui_MainWindow& ui = *window.ui;
    ui.comboBox_language->setCurrentIndex(c.language);
    ui.spinBox_localPort->setValue(c.fault == Fault::PortTaken ? taken.port() : freeUdpPortInRange());
    if (c.fault == Fault::MalformedAddress) {
      ui.lineEdit_broadcastIp->selectAll();
      ui.lineEdit_broadcastIp->setFocus();
      QTest::keyClicks(ui.lineEdit_broadcastIp, "127.0.0.1.5");
    }
    if (c.fault == Fault::NoLibrary) window.driver.sdk.library.Release();
    maya::takeHostMessages();

    QTest::mouseClick(ui.pushButton_connect, Qt::LeftButton);
    EXPECT_FALSE(window.driver.flags.load() & DriverFlags::Connected);
    EXPECT_EQ(look(ui.pushButton_connect), std::make_pair(true, true));
    EXPECT_TRUE(ui.pushButton_disconnect->isHidden());
    EXPECT_TRUE(ui.pushButton_record->isHidden());
    EXPECT_TRUE(ui.pushButton_stopRecord->isHidden());
    EXPECT_TRUE(ui.lineEdit_broadcastIp->isEnabled());
    EXPECT_TRUE(ui.spinBox_localPort->isEnabled());

    std::vector<std::string> errors;
    for (const maya::HostMessage& message : maya::takeHostMessages()) {
      if (message.kind == maya::MessageKind::Error) errors.push_back(message.text);
    }
    ASSERT_EQ(errors.size(), 1u);
    if (c.fault == Fault::NoLibrary) {
      // Where the library was looked for: beside the module that holds the window's code.
      const std::string path = SdkLibraryPathBeside(OwnModulePath());
      EXPECT_EQ(errors[0], "[KinolytLink]\tThe SDK library " + path +
                               " could not be loaded, or it lacks functions the plug-in needs.");
      EXPECT_NE(path.find("/libKinolytSDK_DataRead.so"), std::string::npos) << path;
    } else {
      EXPECT_EQ(errors[0], c.message);
    }
  }
}

class WindowBindings : public test::MainWindowTest {
 protected:
  // The window shown over a head whose face mesh's blend shape carries the 52 face targets.
  MainWindow& showOverHead() {
    head_ = maya::testing::buildHeadRig();
    MainWindow& window = makeWindow();
    window.showNormal();
    window.ui->groupBox_expression->setChecked(true);
    return window;
  }
  // The binding of the face mesh's blend shape, or null.
  static const BlendShapeBinding* faceBinding(const MainWindow& window, const std::string& node) {
    for (const BlendShapeBinding& binding : window.driver.blendShapeBindings) {
      if (binding.nodeName == node) return &binding;
    }
    return nullptr;
  }

  maya::testing::HeadRig head_;
};

TEST_F(WindowBindings, AManualMappingChoiceRebindsTheBlendShapes) {
  MainWindow& window = showOverHead();
  Ui_MainWindow& ui = *window.ui;
  const std::string face = MFnDependencyNode(head_.meshes[0].blendShape).name().str();
  ui.comboBox_mappings_mainBlendShape->setCurrentIndex(ui.comboBox_mappings_mainBlendShape->findText(face.c_str()));
  const BlendShapeBinding* binding = faceBinding(window, face);
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->targetName[FaceSlot::JawOpen], "jawOpen");
  EXPECT_TRUE(window.driver.flags.load() & DriverFlags::ExpressionOn);

  // The user picks another target for the jaw: the binding follows at once.
  ui.toolButton_mappings_expandDetails->click();
  QComboBox* jaw = window.mappingCombos[FaceSlot::JawOpen];
  ASSERT_TRUE(jaw->isEnabled());
  jaw->setFocus();
  QTest::keyClick(jaw, Qt::Key_Down);  // the target after jawOpen
  const std::string chosen = jaw->currentText().toStdString();
  ASSERT_NE(chosen, "jawOpen");
  binding = faceBinding(window, face);
  ASSERT_NE(binding, nullptr);
  EXPECT_EQ(binding->targetName[FaceSlot::JawOpen], chosen);
  EXPECT_EQ(binding->targetName[FaceSlot::EyeBlinkLeft], "eyeBlinkLeft");  // the other choices stay

  // "None" in that list unbinds the slot.
  QTest::keyClick(jaw, Qt::Key_Home);
  binding = faceBinding(window, face);
  ASSERT_NE(binding, nullptr);
  EXPECT_TRUE(binding->targetName[FaceSlot::JawOpen].empty());
  EXPECT_EQ(binding->weightIndex[FaceSlot::JawOpen], -1);
}

TEST_F(WindowBindings, DeletedNodesLeaveTheListsAndTheBindings) {
  MainWindow& window = showOverHead();
  Ui_MainWindow& ui = *window.ui;
  Scene& scene = Scene::current();

  // The chosen blend shape deleted while it is the only one listed: "None", bindings cleared.
  for (const maya::testing::FaceMesh& mesh : head_.meshes) {
    if (&mesh != &head_.meshes[0]) scene.deleteNode(mesh.blendShape);
  }
  ASSERT_EQ(ui.comboBox_mappings_mainBlendShape->count(), 2);
  ui.comboBox_mappings_mainBlendShape->setCurrentIndex(1);
  ASSERT_FALSE(window.driver.blendShapeBindings.empty());
  scene.deleteNode(head_.meshes[0].blendShape);
  EXPECT_EQ(ui.comboBox_mappings_mainBlendShape->count(), 1);
  EXPECT_TRUE(window.driver.blendShapeBindings.empty());
  EXPECT_FALSE(window.driver.flags.load() & DriverFlags::ExpressionOn);

  // The chosen panel root deleted: it leaves the list and its controllers are released.
  const maya::testing::ControllerRig panel = maya::testing::buildPanelControllerRig();
  ui.radioButton_mappings_mode_controler->click();
  ui.radioButton_mappings_controler_zorvex->click();
  ASSERT_EQ(ui.comboBox_mappings_controlerGui->count(), 2);
  ui.comboBox_mappings_controlerGui->setCurrentIndex(1);
  ASSERT_NE(window.driver.panelControllers[0], nullptr);
  scene.deleteNode(panel.root);
  EXPECT_EQ(ui.comboBox_mappings_controlerGui->count(), 1);
  for (MFnTransform* controller : window.driver.panelControllers) EXPECT_EQ(controller, nullptr);

  // The chosen character deleted: "None", the joints released.
  ui.groupBox_motion->setChecked(true);
  QComboBox* characters = ui.comboBox_mappings_character;
  characters->setCurrentIndex(characters->count() - 1);  // "Create"
  ASSERT_EQ(characters->count(), 3);
  ASSERT_NE(window.driver.bodyJoints[0], nullptr);
  scene.deleteNode(NodeOfItem(characters, 1));
  EXPECT_EQ(characters->count(), 2);
  EXPECT_EQ(characters->currentIndex(), 0);
  for (MFnTransform* joint : window.driver.bodyJoints) EXPECT_EQ(joint, nullptr);
  EXPECT_TRUE(createdCharacters.empty());
}

TEST_F(WindowBindings, ADeletedBoundBlendShapeLeavesTheBindingsAndTheBake) {
  MainWindow& window = showOverHead();
  Ui_MainWindow& ui = *window.ui;
  Scene& scene = Scene::current();
  auto name = [](const MObject& node) { return MFnDependencyNode(node).name().str(); };
  const std::string face = name(head_.meshes[0].blendShape), teeth = name(head_.meshes[1].blendShape),
                    eyes = name(head_.meshes[2].blendShape);
  auto boundNodes = [&window] {
    std::vector<std::string> nodes;
    for (const BlendShapeBinding& binding : window.driver.blendShapeBindings) nodes.push_back(binding.nodeName);
    return nodes;
  };
  // A take of two samples from `frame` on, stopped as StopRecord stops it; the errors the host
  // showed meanwhile.
  auto bakeATake = [&window](double frame) {
    maya::takeHostMessages();
    MAnimControl::setCurrentTime(MTime(frame, MTime::uiUnit()));
    window.driver.StartRecord();
    const std::int64_t start = window.driver.recordStartNs;
    for (std::int64_t ms : {0, 100}) {
      RecordedFrame sample{};
      sample.timeNs = start + ms * 1'000'000;
      for (int k = 0; k < kFaceSlotCount; ++k) sample.blend[k] = 0.25 + 0.001 * k;
      window.driver.recordedFrames.push_back(sample);
    }
    window.Slot_StopRecord();
    std::vector<std::string> errors;
    for (const maya::HostMessage& message : maya::takeHostMessages()) {
      if (message.kind == maya::MessageKind::Error) errors.push_back(message.text);
    }
    return errors;
  };

  // The face's blend shape chosen: the teeth and the eyes on the same head are bound with it.
  ui.comboBox_mappings_mainBlendShape->setCurrentIndex(ui.comboBox_mappings_mainBlendShape->findText(face.c_str()));
  ASSERT_EQ(boundNodes(), (std::vector<std::string>{face, teeth, eyes}));

  // The teeth's blend shape deleted (not the chosen one): it leaves the list and the bindings, and a
  // take keys the face and the eyes without an error.
  ASSERT_TRUE(scene.deleteNode(head_.meshes[1].blendShape));
  EXPECT_EQ(ui.comboBox_mappings_mainBlendShape->findText(teeth.c_str()), -1);
  EXPECT_EQ(ui.comboBox_mappings_mainBlendShape->currentText().toStdString(), face);
  EXPECT_EQ(boundNodes(), (std::vector<std::string>{face, eyes}));
  EXPECT_EQ(bakeATake(0), std::vector<std::string>{});
  EXPECT_EQ(keysFeeding(face + ".jawOpen"), 2u);
  EXPECT_EQ(keysFeeding(eyes + ".eyeBlinkLeft"), 2u);

  // The chosen face deleted: the eyes, which take its place in the list, are bound, and the face is
  // not, though the walk from the eyes still met it before the host took it away.
  ASSERT_TRUE(scene.deleteNode(head_.meshes[0].blendShape));
  EXPECT_EQ(ui.comboBox_mappings_mainBlendShape->currentText().toStdString(), eyes);
  EXPECT_EQ(boundNodes(), std::vector<std::string>{eyes});
  EXPECT_EQ(bakeATake(100), std::vector<std::string>{});
  EXPECT_EQ(keysFeeding(eyes + ".eyeBlinkLeft"), 4u);  // two more, after the first take's
}

}  // namespace
}  // namespace kinolyt::plugin
