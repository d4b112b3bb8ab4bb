// The plug-in window's own behaviour, without a capture source: what a show reads and resets, the
// settings table's rules, what a close writes, minimized windows, the broadcast source, the
// expression source and controller type, the details area, the language and the font size.
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include "platform/maya/callbacks.h"
#include "platform/maya/scene.h"
#include "platform/maya/testing/controller_rigs.h"
#include "tests/plugin/main_window_test_fixture.h"

namespace kinolyt::plugin {
namespace {

using maya::Scene;
using test::MainWindowTest;

// isHidden reports a widget hidden in its own right, so unlike isVisible the answer does not
// depend on whether its tab page, group or the window is on screen at the moment of the check.
bool hidden(const QWidget* widget) { return widget->isHidden(); }

// The fixture's folder holds no settings file before this show, so every value checked here is a
// fallback and the file exists only because the show itself wrote it.
TEST_F(MainWindowTest, FirstShowWritesTheDefaultsAtOnce) {
  MainWindow& window = makeWindow();
  EXPECT_TRUE(settingsText().isEmpty());
  window.showNormal();
  const QByteArray text = settingsText();
  // FontSize holds an index into the size list, not a point size: the list starts at 8, so index 2
  // shows "10" and the window font becomes 10 points.
  for (const char* line : {"[KinolytLink]", "BroadcastPort=7000", "LocalPort=9999", "Language=0", "FontSize=2"}) {
    EXPECT_TRUE(text.contains(line)) << line << " in " << text.toStdString();
  }
  const Ui_MainWindow& ui = *window.ui;
  EXPECT_EQ(ui.comboBox_fontSize->currentText(), "10");
  EXPECT_EQ(window.font().pointSize(), 10);
  EXPECT_EQ(ui.spinBox_broadcastPort->value(), 7000);
  EXPECT_EQ(ui.spinBox_localPort->value(), 9999);
  EXPECT_EQ(ui.comboBox_language->currentIndex(), 0);
  // The broadcast address is not one of the four stored keys; the field is filled from the
  // driver's sdk.ip on the show.
  EXPECT_EQ(ui.lineEdit_broadcastIp->text().toStdString(), window.driver.sdk.ip);

  // The disconnected set, groups unchecked, the blend-shape source, the details and ADV hidden.
  EXPECT_FALSE(hidden(ui.pushButton_connect));
  EXPECT_TRUE(hidden(ui.pushButton_disconnect) && hidden(ui.pushButton_record) && hidden(ui.pushButton_stopRecord));
  // Connect follows the address field: it is enabled exactly when the field is non-empty, which
  // the next test checks key by key.
  EXPECT_EQ(ui.pushButton_connect->isEnabled(), !ui.lineEdit_broadcastIp->text().isEmpty());
  EXPECT_FALSE(ui.groupBox_motion->isChecked());
  EXPECT_FALSE(ui.groupBox_expression->isChecked());
  EXPECT_TRUE(ui.radioButton_mappings_mode_blendShape->isChecked());
  EXPECT_TRUE(hidden(ui.scrollArea_mappings_details));
  EXPECT_TRUE(hidden(ui.radioButton_mappings_controler_adv));
  EXPECT_TRUE(hidden(ui.comboBox_mappings_controlerGui));
  EXPECT_EQ(window.driver.expressionMode, ExpressionMode::BlendShape);
  // Close removes these two callbacks and the next show registers them again, so the count shows
  // whether a show has set the window up.
  EXPECT_EQ(maya::Callbacks::instance().count(), 2u);  // node added and removed
}

TEST_F(MainWindowTest, AnEmptyAddressDisablesConnect) {
  MainWindow& window = makeWindow();
  // Cleared before the show, because the show copies sdk.ip into the field; cleared afterwards,
  // the field would still hold the old address.
  window.driver.sdk.ip.clear();  // no address of this machine was found
  window.showNormal();
  Ui_MainWindow& ui = *window.ui;
  EXPECT_TRUE(ui.lineEdit_broadcastIp->text().isEmpty());
  EXPECT_FALSE(hidden(ui.pushButton_connect));
  EXPECT_FALSE(ui.pushButton_connect->isEnabled());
  EXPECT_TRUE(ui.lineEdit_broadcastIp->isEnabled());

  // An address typed key by key enables Connect at once, with nothing else touched.
  ui.lineEdit_broadcastIp->setFocus();
  // The keys go to the focused field one at a time, so Connect must already follow the text
  // changes while typing, with no later refresh.
  QTest::keyClicks(ui.lineEdit_broadcastIp, "127.0.0.1");
  EXPECT_EQ(ui.lineEdit_broadcastIp->text(), "127.0.0.1");
  EXPECT_TRUE(ui.pushButton_connect->isEnabled());
  EXPECT_FALSE(hidden(ui.pushButton_connect));

  // Erased key by key, Connect is disabled again as soon as the field is empty.
  for (int i = 0; i < 8; ++i) QTest::keyClick(ui.lineEdit_broadcastIp, Qt::Key_Backspace);
  EXPECT_EQ(ui.lineEdit_broadcastIp->text(), "1");
  EXPECT_TRUE(ui.pushButton_connect->isEnabled());
  QTest::keyClick(ui.lineEdit_broadcastIp, Qt::Key_Backspace);
  // The ninth backspace empties the field, and Connect turns off with no other event.
  EXPECT_FALSE(ui.pushButton_connect->isEnabled());

  // A later refresh (here: a group toggled) agrees.
  QTest::keyClicks(ui.lineEdit_broadcastIp, "10.0.0.2");
  ui.groupBox_expression->setFocus();
  QTest::keyClick(ui.groupBox_expression, Qt::Key_Space);
  EXPECT_TRUE(ui.pushButton_connect->isEnabled());
}

TEST_F(MainWindowTest, ShowAppliesTheSettingsRules) {
  struct Case {
    const char* group;  // the lines of group KinolytLink
    int broadcastPort;
    int localPort;
    int language;
    const char* fontSize;
  };
  // Each port is tried at both bounds: 1023 and 49152 fall back, 1024 and 49151 are kept. A file
  // that lacks FontSize shows "8" (index 0), whereas with no file at all the first show writes
  // FontSize=2. In the Language=1 row the language is kept while FontSize=-1 falls back, so one
  // bad key leaves the others alone.
  const Case cases[] = {
      {"BroadcastPort=1023\nLocalPort=49152", 7000, 9999, 0, "8"},
      {"BroadcastPort=49152\nLocalPort=1023", 7000, 9999, 0, "8"},
      {"BroadcastPort=1024\nLocalPort=49151", 1024, 49151, 0, "8"},
      {"BroadcastPort=49151\nLocalPort=1024", 49151, 1024, 0, "8"},
      {"Language=2\nFontSize=5", 7000, 9999, 0, "8"},
      {"Language=1\nFontSize=-1", 7000, 9999, 1, "8"},
      {"Language=0\nFontSize=4", 7000, 9999, 0, "12"},
  };
  int number = 0;
  for (const Case& c : cases) {
    enterFolder(QString("case%1").arg(++number));
    writeSettings(QByteArray("[KinolytLink]\n") + c.group + "\n");
    MainWindow& window = makeWindow();
    window.showNormal();
    const Ui_MainWindow& ui = *window.ui;
    EXPECT_EQ(ui.spinBox_broadcastPort->value(), c.broadcastPort) << c.group;
    EXPECT_EQ(ui.spinBox_localPort->value(), c.localPort) << c.group;
    EXPECT_EQ(ui.comboBox_language->currentIndex(), c.language) << c.group;
    // Language index 1 gives the Chinese label and any other index the English one; the button
    // text proves the language was applied, not only the combo's index.
    EXPECT_EQ(ui.pushButton_connect->text().toStdString(), c.language == 1 ? "连接" : "Connect") << c.group;
    EXPECT_EQ(ui.comboBox_fontSize->currentText().toStdString(), c.fontSize) << c.group;
    // The size list's text is the point size itself, so atoi of "8" or "12" is the font the window
    // must carry.
    EXPECT_EQ(window.font().pointSize(), std::atoi(c.fontSize)) << c.group;
  }
}

TEST_F(MainWindowTest, CloseWritesTheFieldsAndOnlyHides) {
  MainWindow& window = makeWindow();
  window.showNormal();
  Ui_MainWindow& ui = *window.ui;
  ui.spinBox_broadcastPort->setValue(20000);
  ui.spinBox_localPort->setValue(20001);
  ui.comboBox_language->setCurrentIndex(1);
  // Index 3 is 11 points (8 + 3); the file keeps the index 3, and the show further down expects
  // "11".
  ui.comboBox_fontSize->setCurrentIndex(3);
  EXPECT_TRUE(window.close());
  EXPECT_TRUE(window.isHidden());
  // Close drops both callbacks that the show registered; the show further down brings back exactly
  // two.
  EXPECT_EQ(maya::Callbacks::instance().count(), 0u);
  // A settings object of its own, on the path under the fixture's working folder, reads the file
  // as close left it.
  QSettings stored("plug-ins/KinolytLinkConfig.ini", QSettings::IniFormat);
  EXPECT_EQ(stored.value("KinolytLink/BroadcastPort").toInt(), 20000);
  EXPECT_EQ(stored.value("KinolytLink/LocalPort").toInt(), 20001);
  EXPECT_EQ(stored.value("KinolytLink/Language").toInt(), 1);
  EXPECT_EQ(stored.value("KinolytLink/FontSize").toInt(), 3);

  // The next show of the same window reads them back and resets the form.
  ui.spinBox_broadcastPort->setValue(30000);
  // Both edits are made while the window is hidden; the show must overwrite the port from the file
  // and uncheck the group as part of its reset.
  ui.groupBox_expression->setChecked(true);
  window.showNormal();
  EXPECT_EQ(ui.spinBox_broadcastPort->value(), 20000);
  EXPECT_EQ(ui.spinBox_localPort->value(), 20001);
  EXPECT_EQ(ui.comboBox_fontSize->currentText(), "11");
  // Tab 0 in Chinese shows that Language=1, read back from the file, was applied on this show.
  EXPECT_EQ(ui.tabWidget->tabText(0), "连接");
  EXPECT_FALSE(ui.groupBox_expression->isChecked());
  EXPECT_EQ(maya::Callbacks::instance().count(), 2u);
}

TEST_F(MainWindowTest, AMinimizedWindowsShowChangesNothing) {
  MainWindow& window = makeWindow();
  // A minimized show does none of the set-up: no settings file, no callbacks, and the spin box
  // keeps its value from the form.
  window.showMinimized();
  EXPECT_TRUE(window.isMinimized());
  EXPECT_TRUE(settingsText().isEmpty());
  EXPECT_EQ(maya::Callbacks::instance().count(), 0u);
  EXPECT_EQ(window.ui->spinBox_broadcastPort->value(), 1024);  // as the form made it

  // Brought back normal, it is set up.
  window.showNormal();
  EXPECT_FALSE(settingsText().isEmpty());
  EXPECT_EQ(window.ui->spinBox_broadcastPort->value(), 7000);
  EXPECT_EQ(maya::Callbacks::instance().count(), 2u);
}

TEST_F(MainWindowTest, RestoringAMinimizedWindowKeepsItAsItWas) {
  Scene::current().createNode("blendShape", "faceShapes");
  MainWindow& window = makeWindow();
  window.showNormal();
  Ui_MainWindow& ui = *window.ui;
  // Taken after the first show, so the later comparison counts only what the restore might add.
  const std::size_t callbacks = maya::Callbacks::instance().count();
  ui.groupBox_expression->setChecked(true);
  ui.spinBox_broadcastPort->setValue(20000);

  window.showMinimized();
  window.showNormal();  // what the plug-in's command does, and the restore from the taskbar
  EXPECT_FALSE(window.isMinimized());
  EXPECT_TRUE(ui.groupBox_expression->isChecked());
  EXPECT_EQ(ui.spinBox_broadcastPort->value(), 20000);
  EXPECT_EQ(maya::Callbacks::instance().count(), callbacks);  // no second set of callbacks
  Scene::current().createNode("blendShape", "teethShapes");
  // The new blend-shape node reaches the list through the node-added callback; a second registered
  // pair would append teethShapes twice, so 3 entries holds it once.
  EXPECT_EQ(ui.comboBox_mappings_mainBlendShape->count(), 3);  // appended once
}

TEST_F(MainWindowTest, TheSecondSourceHidesTheMotionGroup) {
  MainWindow& window = makeWindow();
  window.showNormal();
  Ui_MainWindow& ui = *window.ui;
  ui.groupBox_motion->setChecked(true);
  // Switching the source loads that source's port (10060 for index 1, 7000 for index 0) and
  // unchecks and hides the motion group, which also clears the driver's MotionOn flag.
  ui.comboBox_broadcastSource->setCurrentIndex(1);  // "tolvia"
  EXPECT_EQ(ui.spinBox_broadcastPort->value(), 10060);
  EXPECT_TRUE(hidden(ui.groupBox_motion));
  EXPECT_FALSE(ui.groupBox_motion->isChecked());
  EXPECT_FALSE(window.driver.flags.load() & DriverFlags::MotionOn);

  ui.spinBox_broadcastPort->setValue(12345);
  ui.comboBox_broadcastSource->setCurrentIndex(0);
  EXPECT_EQ(ui.spinBox_broadcastPort->value(), 7000);  // replaces the typed port
  // Back on source 0 the group is shown again but stays unchecked: the check cleared by the switch
  // is not restored.
  EXPECT_FALSE(hidden(ui.groupBox_motion));
  EXPECT_FALSE(ui.groupBox_motion->isChecked());
}

TEST_F(MainWindowTest, ExpressionSourceAndControllerType) {
  // Both rigs exist before the window is made, so the show finds them; entry 1 of the GUI list
  // then names the rig of the selected type, CTRL_faceGUI for MetaHuman and mianban_grp for the
  // panel rig.
  maya::testing::buildMetaHumanControllerRig();
  maya::testing::buildPanelControllerRig();
  MainWindow& window = makeWindow();
  window.showNormal();
  Ui_MainWindow& ui = *window.ui;
  const QWidget* blendShapeWidgets[] = {ui.label_mappings_mainBlendShape, ui.comboBox_mappings_mainBlendShape,
                                        ui.toolButton_mappings_expandDetails};
  const QWidget* controllerWidgets[] = {ui.label_mappings_controlerType, ui.radioButton_mappings_controler_metaHuman,
                                        ui.radioButton_mappings_controler_zorvex, ui.label_mappings_controlerGui,
                                        ui.comboBox_mappings_controlerGui};
  // The two widget sets must be exact opposites of each other, while the details area and the ADV
  // radio stay hidden whatever the source.
  auto expectSource = [&](bool blendShapes, ExpressionMode mode) {
    for (const QWidget* w : blendShapeWidgets) EXPECT_EQ(hidden(w), !blendShapes) << w->objectName().toStdString();
    for (const QWidget* w : controllerWidgets) EXPECT_EQ(hidden(w), blendShapes) << w->objectName().toStdString();
    EXPECT_TRUE(hidden(ui.scrollArea_mappings_details));
    EXPECT_TRUE(hidden(ui.radioButton_mappings_controler_adv));
    EXPECT_EQ(window.driver.expressionMode, mode);
  };

  ui.groupBox_expression->setChecked(true);  // its radios take clicks only when it is checked
  // With no type radio clicked yet, choosing controllers gives MetaHuman as the driver's mode.
  ui.radioButton_mappings_mode_controler->click();
  expectSource(false, ExpressionMode::MetaHuman);
  EXPECT_EQ(ui.comboBox_mappings_controlerGui->count(), 2);
  EXPECT_EQ(ui.comboBox_mappings_controlerGui->itemText(1), "CTRL_faceGUI");

  ui.radioButton_mappings_controler_zorvex->click();
  expectSource(false, ExpressionMode::Panel);
  EXPECT_EQ(ui.comboBox_mappings_controlerGui->itemText(1), "mianban_grp");

  // The arrow is set by hand so that the switch back to blend shapes can be seen resetting it to
  // DownArrow.
  ui.toolButton_mappings_expandDetails->setArrowType(Qt::UpArrow);
  ui.radioButton_mappings_mode_blendShape->click();
  expectSource(true, ExpressionMode::BlendShape);
  EXPECT_EQ(ui.toolButton_mappings_expandDetails->arrowType(), Qt::DownArrow);

  // The details area opens and closes with the arrow.
  ui.toolButton_mappings_expandDetails->click();
  EXPECT_EQ(ui.toolButton_mappings_expandDetails->arrowType(), Qt::UpArrow);
  EXPECT_FALSE(hidden(ui.scrollArea_mappings_details));
  ui.toolButton_mappings_expandDetails->click();
  EXPECT_EQ(ui.toolButton_mappings_expandDetails->arrowType(), Qt::DownArrow);
  EXPECT_TRUE(hidden(ui.scrollArea_mappings_details));
}

TEST_F(MainWindowTest, LanguageAndFontSizeFollowTheirLists) {
  MainWindow& window = makeWindow();
  window.showNormal();
  Ui_MainWindow& ui = *window.ui;
  // Index 1 is Chinese: every translated text changes at once, and label_4 puts the current
  // language first.
  ui.comboBox_language->setCurrentIndex(1);
  EXPECT_EQ(ui.pushButton_connect->text(), "连接");
  EXPECT_EQ(ui.tabWidget->tabText(1), "设置");
  EXPECT_EQ(ui.label_4->text(), "语言 / Language:");
  ui.comboBox_language->setCurrentIndex(0);
  EXPECT_EQ(ui.pushButton_connect->text(), "Connect");
  EXPECT_EQ(ui.label_4->text(), "Language / 语言:");

  // Index n of the size list is 8 + n points, so the five entries run from 8 to 12.
  for (int index = 0; index < 5; ++index) {
    ui.comboBox_fontSize->setCurrentIndex(index);
    EXPECT_EQ(window.font().pointSize(), 8 + index);
    EXPECT_EQ(ui.label_6->font().pointSize(), 8 + index);  // the widgets inherit it
  }
}

}  // namespace
}  // namespace kinolyt::plugin
