/*
 * Runs the link's main window: it builds the form, wires each control to a handler and turns the
 * user's choices into calls on the ModelDriver. It also loads and saves the connection and display
 * settings. The first show after construction or a close loads settings, resets the mapping
 * controls, fills the scene lists and registers scene callbacks. Closing stops recording,
 * disconnects, saves settings and removes those callbacks. Handlers coordinate through the
 * driver's atomic flags word and take driver.mutex when changing the expression mode. Scene
 * callbacks reach the form, the mapping combos and the driver through a context object the window
 * owns.
 */
#include "plugin/main_window.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QMutexLocker>
#include <QSettings>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QTranslator>
#include <cstdlib>

#include "platform/maya/MDGMessage.h"
#include "platform/maya/MFn.h"
#include "platform/maya/MFnDependencyNode.h"
#include "platform/maya/MGlobal.h"
#include "platform/maya/MItDependencyNodes.h"
#include "platform/maya/MSelectionList.h"
#include "plugin/main_window_scene_lists.h"
#include "plugin/main_window_settings.h"
#include "plugin/main_window_translations.h"
#include "plugin/mel_runner.h"
#include "plugin/sdk_library_binding.h"

namespace kinolyt::plugin {
namespace {

// Broadcast ports set when the source changes: the first source gets 7000 and any other source
// gets 10060.
constexpr std::uint16_t kFirstSourcePort = 7000;
constexpr std::uint16_t kTolviaPort = 10060;

// Atomic and/or change only the given bits, so bits another writer sets meanwhile are kept.
void clearFlags(std::atomic<std::uint32_t>& flags, std::uint32_t bits) { flags.fetch_and(~bits); }
void setFlags(std::atomic<std::uint32_t>& flags, std::uint32_t bits) { flags.fetch_or(bits); }

// Makes the node named by `name` the scene's active selection, replacing it. False when the name
// names no single node or the host refuses the list.
bool selectByName(const QString& name) {
  MSelectionList list;
  // add fails on a name that matches nothing, and the function returns before the current
  // selection is touched.
  if (!list.add(MString(name.toStdString()))) return false;
  return static_cast<bool>(MGlobal::setActiveSelectionList(list, MGlobal::kReplaceList));
}

// Why a connect failed, for the host's error line: the plug-in's prefix and a text in the window's
// language (translated in the form's context); nothing for a failure the driver has reported itself.
QString connectFailureMessage(ConnectFailure failure, const SdkClient& sdk) {
  // The "MainWindow" context must match the form's translation context so these texts come from
  // the same installed translator.
  auto translate = [](const char* text) { return QCoreApplication::translate("MainWindow", text); };
  const QString address = QString::fromStdString(sdk.ip);
  QString text;
  switch (failure) {
    case ConnectFailure::NoSdkLibrary:
      // The message shows the SDK library path beside this plug-in's own module.
      text = translate("The SDK library %1 could not be loaded, or it lacks functions the plug-in needs.")
                 .arg(QString::fromStdString(SdkLibraryPathBeside(OwnModulePath())));
      break;
    case ConnectFailure::BadAddress:
      text = translate("The broadcast IP \"%1\" is not an IPv4 address such as 127.0.0.1.").arg(address);
      break;
    case ConnectFailure::LocalPortUnavailable:
      text = translate("Local port %1 could not be opened; another program may be using it.").arg(sdk.localPort);
      break;
    case ConnectFailure::RequestNotSent:
      text = translate("The connect request could not be sent to %1:%2.").arg(address).arg(sdk.broadcastPort);
      break;
    case ConnectFailure::NoTpose:
      text = translate("No answer from %1:%2 within a second; check that the capture application is running and "
                       "broadcasting to that port.")
                 .arg(address)
                 .arg(sdk.broadcastPort);
      break;
    case ConnectFailure::None:
    // An empty result makes OnConnectClicked print nothing.
    case ConnectFailure::NoReceiveThread:
      return {};
  }
  return QStringLiteral("[KinolytLink]\t") + text;
}

}  // namespace

// The callback context stores the address of mappingCombos before the vector is filled. That is
// valid because the address is of the member itself, which does not move. Every signal is wired
// once here, and the controls get their values only in showEvent.
MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui_MainWindow>()) {
  RegisterMObjectMetaType();
  ui->setupUi(this);

  sceneCallbackContext = std::make_unique<SceneCallbackContext>();
  sceneCallbackContext->form = ui.get();
  sceneCallbackContext->mappingCombos = &mappingCombos;
  sceneCallbackContext->driver = &driver;
  // Settings live in an INI file at WindowSettingsPath(); showEvent reads it and closeEvent writes
  // it.
  settings = std::make_unique<QSettings>(WindowSettingsPath(), QSettings::IniFormat);
  translator = std::make_unique<QTranslator>();

  mappingCombos = ui->mappingCombos();

  // currentIndexChanged fires for changes made by code as well as by the user, so the
  // setCurrentIndex calls and fills in showEvent also reach these handlers.
  constexpr auto indexChanged = qOverload<int>(&QComboBox::currentIndexChanged);
  connect(&driver, &ModelDriver::Signal_StopRecord, this, &MainWindow::Slot_StopRecord);
  connect(ui->comboBox_broadcastSource, indexChanged, this, &MainWindow::OnBroadcastSourceChanged);
  connect(ui->pushButton_connect, &QPushButton::clicked, this, &MainWindow::OnConnectClicked);
  connect(ui->pushButton_disconnect, &QPushButton::clicked, this, &MainWindow::OnDisconnectClicked);
  connect(ui->pushButton_record, &QPushButton::clicked, this, &MainWindow::OnRecordClicked);
  // The stop button and the driver's Signal_StopRecord share one slot, so a stop the driver asks
  // for updates the form exactly as a click does.
  connect(ui->pushButton_stopRecord, &QPushButton::clicked, this, &MainWindow::Slot_StopRecord);
  connect(ui->groupBox_motion, &QGroupBox::clicked, this, &MainWindow::OnMotionToggled);
  connect(ui->comboBox_mappings_character, indexChanged, this, &MainWindow::OnCharacterChanged);
  connect(ui->groupBox_expression, &QGroupBox::clicked, this, &MainWindow::OnExpressionToggled);
  connect(ui->radioButton_mappings_mode_blendShape, &QRadioButton::clicked, this, &MainWindow::OnExpressionModeClicked);
  connect(ui->radioButton_mappings_mode_controler, &QRadioButton::clicked, this, &MainWindow::OnExpressionModeClicked);
  connect(ui->comboBox_mappings_mainBlendShape, indexChanged, this, &MainWindow::OnMainBlendShapeChanged);
  connect(ui->toolButton_mappings_expandDetails, &QToolButton::clicked, this, &MainWindow::OnExpandDetailsClicked);
  connect(ui->comboBox_mappings_controlerGui, indexChanged, this, &MainWindow::OnControllerGuiChanged);
  for (QRadioButton* radio : {ui->radioButton_mappings_controler_metaHuman, ui->radioButton_mappings_controler_zorvex,
                              ui->radioButton_mappings_controler_adv}) {
    connect(radio, &QRadioButton::clicked, this, &MainWindow::OnControllerTypeClicked);
  }
  connect(ui->lineEdit_broadcastIp, &QLineEdit::textChanged, this, &MainWindow::OnConnectionFieldEdited);
  for (QSpinBox* port : {ui->spinBox_broadcastPort, ui->spinBox_localPort}) {
    // Editing the address or ports only refreshes the buttons; the values reach the driver at the
    // next connect.
    connect(port, qOverload<int>(&QSpinBox::valueChanged), this, &MainWindow::OnConnectionFieldEdited);
  }
  connect(ui->comboBox_language, indexChanged, this, &MainWindow::OnLanguageChanged);
  connect(ui->comboBox_fontSize, indexChanged, this, &MainWindow::OnFontSizeChanged);
  // Only a user's choice (activated), never a fill, rebinds the blend shapes.
  for (QComboBox* combo : mappingCombos) {
    connect(combo, qOverload<int>(&QComboBox::activated), this, &MainWindow::OnMappingChosen);
  }

  // The details panel starts hidden with the expand arrow unset. The adv controller radio is
  // hidden, and SelectControllerMode has no case for it.
  ui->scrollArea_mappings_details->hide();
  ui->radioButton_mappings_controler_adv->hide();
}

MainWindow::~MainWindow() {
  // The plug-in keeps its window for the life of the process; a window destroyed while shown must
  // not leave the host calling into it.
  RemoveSceneCallbacks();
}

// --- show and close ---

void MainWindow::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // A minimized window's show changes nothing, and neither does the show that restores a window
  // that is already set up.
  if (isMinimized() || showHandled_) return;

  // closeEvent resets showHandled_, so only the first show after construction or after each close
  // runs the setup below.
  WindowSettings values;
  // Without a settings file, defaults are written at once: the driver's current ports, language 0
  // and font size index 2.
  if (QFile::exists(settings->fileName())) {
    values = ReadWindowSettings(*settings, driver.sdk.broadcastPort, driver.sdk.localPort);
  } else {
    values.broadcastPort = driver.sdk.broadcastPort;
    values.localPort = driver.sdk.localPort;
    values.language = 0;
    values.fontSize = 2;
    WriteWindowSettings(*settings, values);
  }
  ui->lineEdit_broadcastIp->setText(QString::fromStdString(driver.sdk.ip));
  ui->spinBox_broadcastPort->setValue(values.broadcastPort);
  ui->spinBox_localPort->setValue(values.localPort);
  // Any stored language other than 1 falls back to index 0.
  ui->comboBox_language->setCurrentIndex(values.language == 1 ? 1 : 0);
  ui->comboBox_fontSize->setCurrentIndex(values.fontSize);
  // Called directly because setCurrentIndex emits nothing when the index is unchanged, for example
  // when a show restores the values already selected.
  OnLanguageChanged(ui->comboBox_language->currentIndex());
  OnFontSizeChanged(ui->comboBox_fontSize->currentIndex());

  // Motion and expression always start unchecked, with blend-shape mode selected, whatever they
  // were before the close.
  ui->groupBox_motion->setChecked(false);
  ui->comboBox_mappings_character->setCurrentIndex(0);
  ui->groupBox_expression->setChecked(false);
  ui->radioButton_mappings_mode_blendShape->setChecked(true);
  OnExpressionModeClicked();

  ui->FillCharacterList();
  ui->FillBlendShapeList();
  ui->FillMappingCombos(mappingCombos);
  ui->FillControllerGuiList();

  ui->pushButton_connect->show();
  ui->pushButton_disconnect->hide();
  ui->pushButton_record->hide();
  ui->pushButton_stopRecord->hide();
  ui->RefreshUiState(mappingCombos);

  // Node callbacks are registered only after the lists are filled; closeEvent and the destructor
  // remove them.
  RegisterSceneCallbacks();
  showHandled_ = true;
}

void MainWindow::closeEvent(QCloseEvent* event) {
  // Recording is stopped before the connection ends. The settings are written even when neither
  // was active.
  if (driver.flags.load() & DriverFlags::Recording) driver.StopRecord();
  if (driver.flags.load() & DriverFlags::Connected) driver.Disconnect();

  WindowSettings values;
  values.broadcastPort = static_cast<std::uint16_t>(ui->spinBox_broadcastPort->value());
  values.localPort = static_cast<std::uint16_t>(ui->spinBox_localPort->value());
  values.language = ui->comboBox_language->currentIndex();
  values.fontSize = ui->comboBox_fontSize->currentIndex();
  WriteWindowSettings(*settings, values);

  RemoveSceneCallbacks();
  // Lets the next show run the full setup again.
  showHandled_ = false;
  event->accept();
}

void MainWindow::RegisterSceneCallbacks() {
  MStatus status;
  // On failure the id is set to 0, which RemoveSceneCallbacks treats as nothing to remove. Both
  // callbacks see every dependency node and get the same context.
  nodeAddedCallback = MDGMessage::addNodeAddedCallback(OnNodeAdded, "dependNode", sceneCallbackContext.get(), &status);
  if (!status) nodeAddedCallback = 0;
  nodeRemovedCallback =
      MDGMessage::addNodeRemovedCallback(OnNodeRemoved, "dependNode", sceneCallbackContext.get(), &status);
  if (!status) nodeRemovedCallback = 0;

  // Existing nodes get name watches. These are every blend shape, plug-in nodes whose name starts
  // with "ZORVEX", and transforms whose name contains this fragment. An empty fragment matches
  // every transform.
  const std::string fragment = ui->controllerRootFragment();
  for (MItDependencyNodes it(MFn::kBlendShape); !it.isDone(); it.next()) {
    MObject node = it.thisNode();
    WatchNodeName(node, ui.get());
  }
  for (MItDependencyNodes it(MFn::kPluginDependNode); !it.isDone(); it.next()) {
    MObject node = it.thisNode();
    if (MFnDependencyNode(node).name().str().rfind("ZORVEX", 0) == 0) WatchNodeName(node, ui.get());
  }
  for (MItDependencyNodes it(MFn::kTransform); !it.isDone(); it.next()) {
    MObject node = it.thisNode();
    if (MFnDependencyNode(node).name().str().find(fragment) != std::string::npos) WatchNodeName(node, ui.get());
  }
}

void MainWindow::RemoveSceneCallbacks() {
  // Each id is zeroed even when it was already 0, so running this at close and again at
  // destruction removes nothing twice.
  for (MCallbackId* id : {&nodeAddedCallback, &nodeRemovedCallback}) {
    if (*id != 0) MMessage::removeCallback(*id);
    *id = 0;
  }
  RemoveAllNameCallbacks();
}

// --- connection and recording ---

void MainWindow::OnBroadcastSourceChanged(int index) {
  // Index 0 is the first source and shows the motion group. Any other index switches to the other
  // port and hides motion.
  if (index != 0) {
    ui->spinBox_broadcastPort->setValue(kTolviaPort);
    ui->groupBox_motion->hide();
  } else {
    ui->spinBox_broadcastPort->setValue(kFirstSourcePort);
    ui->groupBox_motion->show();
  }
  // setChecked emits no clicked signal, so OnMotionToggled is called directly to clear MotionOn.
  ui->groupBox_motion->setChecked(false);
  OnMotionToggled();
}

void MainWindow::OnConnectClicked() {
  // The driver takes the address and ports from the fields only here, at connect.
  driver.sdk.ip = ui->lineEdit_broadcastIp->text().toStdString();
  driver.sdk.broadcastPort = static_cast<std::uint16_t>(ui->spinBox_broadcastPort->value());
  driver.sdk.localPort = static_cast<std::uint16_t>(ui->spinBox_localPort->value());
  ConnectFailure failure = ConnectFailure::None;
  if (driver.Connect(ui->comboBox_broadcastSource->currentIndex(), &failure)) {
    ui->ApplyUiState(UiState::Connected);
    // Mapping combos stay locked while connected; OnDisconnectClicked enables them again.
    for (QComboBox* combo : mappingCombos) combo->setEnabled(false);
    // false skips a second reconnect because Connect has just run.
    if (ui->groupBox_motion->isChecked()) RebindCharacter(false);
  } else {
    const QString message = connectFailureMessage(failure, driver.sdk);
    if (!message.isEmpty()) MGlobal::displayError(MString(message.toStdString()));
  }
  ui->RefreshUiState(mappingCombos);
}

void MainWindow::OnConnectionFieldEdited() { ui->RefreshUiState(mappingCombos); }

void MainWindow::OnDisconnectClicked() {
  driver.Disconnect();
  for (QComboBox* combo : mappingCombos) combo->setEnabled(true);
  ui->ApplyUiState(UiState::Disconnected);
}

void MainWindow::OnRecordClicked() {
  driver.StartRecord();
  ui->ApplyUiState(UiState::Recording);
  ui->ApplyMappingEnabled(mappingCombos, UiState::Recording);
}

void MainWindow::Slot_StopRecord() {
  driver.StopRecord();
  ui->ApplyUiState(UiState::Bound);
  ui->ApplyMappingEnabled(mappingCombos, UiState::Bound);
}

// --- motion ---

void MainWindow::ApplySceneUpAxis() {
  char axis = '0';
  // axis starts as '0', so a query that leaves it unchanged sends 'z' to the driver.
  Mel::QueryUpAxis(axis);
  driver.sdk.SetUpAxis(axis == 'y' ? 'y' : 'z');
}

void MainWindow::RebindCharacter(bool reconnect) {
  ApplySceneUpAxis();
  // The noted flags are stored back with MotionOn set. Any other bit changed while rebinding takes
  // its noted value again, and MotionOn is on afterwards even if it was off before.
  const std::uint32_t noted = driver.flags.load();
  clearFlags(driver.flags, DriverFlags::MotionOn);
  driver.ClearMotionBinding();
  QComboBox* combo = ui->comboBox_mappings_character;
  driver.BindCharacter(NodeOfItem(combo, combo->currentIndex()));
  // Only OnConnectClicked passes false; OnMotionToggled and OnCharacterChanged pass true.
  if (reconnect) driver.Reconnect();
  driver.ApplyTposeToCharacter();
  driver.flags.store(noted | DriverFlags::MotionOn);
}

void MainWindow::OnMotionToggled() {
  ui->RefreshUiState(mappingCombos);
  if (ui->groupBox_motion->isChecked()) {
    RebindCharacter(true);
  } else {
    clearFlags(driver.flags, DriverFlags::MotionOn);
  }
}

void MainWindow::OnCharacterChanged(int index) {
  QComboBox* combo = ui->comboBox_mappings_character;
  // An empty combo reports index -1, which takes the clearing branch like "None" at index 0.
  if (index >= 0 && index == combo->count() - 1) {
    // "Create": a new character goes in just before "Create"; selecting it binds it.
    {
      // The blocker keeps insertItem from re-entering this handler. The setCurrentIndex after the
      // block then fires it with the new character's index, which takes the rebind branch. After
      // the insert, "Create" is at count-1 and the new character at count-2.
      QSignalBlocker blocker(combo);
      driver.Reconnect();
      const MObject character = driver.CreateCharacter();
      // createdCharacters keeps each character made here.
      createdCharacters.push_back(character);
      combo->insertItem(combo->count() - 1, QString::fromStdString(MFnDependencyNode(character).name().str()),
                        QVariant::fromValue(character));
    }
    combo->setCurrentIndex(combo->count() - 2);
  } else if (index <= 0) {
    driver.ClearMotionBinding();
    const bool expressionBound =
        ui->groupBox_expression->isChecked() && ui->comboBox_mappings_mainBlendShape->currentIndex() > 0;
    // Recording is cleared too unless an expression binding remains. With expression checked and
    // main blend shape index 2, Recording stays set.
    clearFlags(driver.flags, DriverFlags::MotionOn | (expressionBound ? 0u : DriverFlags::Recording));
  } else {
    RebindCharacter(true);
  }
  ui->RefreshUiState(mappingCombos);
}

// --- expression ---

void MainWindow::OnExpressionToggled() {
  ui->RefreshUiState(mappingCombos);
  if (ui->groupBox_expression->isChecked()) {
    setFlags(driver.flags, DriverFlags::ExpressionOn);
  } else {
    clearFlags(driver.flags, DriverFlags::ExpressionOn);
  }
}

void MainWindow::OnExpressionModeClicked() {
  const bool blendShapes = ui->radioButton_mappings_mode_blendShape->isChecked();
  if (blendShapes) {
    // If the index changes, this runs OnMainBlendShapeChanged(0), which resets the mapping combos
    // to "None" and clears the blend-shape bindings.
    ui->comboBox_mappings_mainBlendShape->setCurrentIndex(0);
    {
      // expressionMode is written under driver.mutex, held only for the write.
      QMutexLocker lock(&driver.mutex);
      driver.expressionMode = ExpressionMode::BlendShape;
    }
    ui->toolButton_mappings_expandDetails->setArrowType(Qt::DownArrow);
    ui->scrollArea_mappings_details->hide();
  } else {
    SelectControllerMode();
    ui->scrollArea_mappings_details->hide();
  }
  for (QWidget* widget : {static_cast<QWidget*>(ui->label_mappings_mainBlendShape),
                          static_cast<QWidget*>(ui->comboBox_mappings_mainBlendShape),
                          static_cast<QWidget*>(ui->toolButton_mappings_expandDetails)}) {
    widget->setVisible(blendShapes);
  }
  for (QWidget* widget : {static_cast<QWidget*>(ui->label_mappings_controlerType),
                          static_cast<QWidget*>(ui->radioButton_mappings_controler_metaHuman),
                          static_cast<QWidget*>(ui->radioButton_mappings_controler_zorvex),
                          static_cast<QWidget*>(ui->label_mappings_controlerGui),
                          static_cast<QWidget*>(ui->comboBox_mappings_controlerGui)}) {
    widget->setVisible(!blendShapes);
  }
  // The controller GUI list is refilled for the mode SelectControllerMode just chose.
  if (!blendShapes) ui->FillControllerGuiList();
}

std::array<std::string, kFaceSlotCount> MainWindow::ChosenTargets() const {
  std::array<std::string, kFaceSlotCount> targets;
  // Both bounds apply: slots without a combo keep an empty target and extra combos are ignored.
  // Index 0 ("None") also leaves the slot empty.
  for (std::size_t slot = 0; slot < targets.size() && slot < mappingCombos.size(); ++slot) {
    const QComboBox* combo = mappingCombos[slot];
    if (combo->currentIndex() > 0) targets[slot] = combo->currentText().toStdString();
  }
  return targets;
}

void MainWindow::BindChosenTargets(const MObject& mainBlendShape) {
  const std::array<std::string, kFaceSlotCount> targets = ChosenTargets();
  // Old bindings are cleared first, so each mapping change rebinds from the full target list.
  driver.ClearBlendShapeBindings();
  driver.BindBlendShapes(mainBlendShape, targets);
}

void MainWindow::OnMainBlendShapeChanged(int index) {
  QComboBox* combo = ui->comboBox_mappings_mainBlendShape;
  if (index > 0) {
    // If the node cannot be selected, the handler returns with the combo on that item, the
    // mappings not refilled and no binding changed.
    if (!selectByName(combo->itemText(index))) return;
    ui->FillMappingCombos(mappingCombos);
    BindChosenTargets(NodeOfItem(combo, index));
    setFlags(driver.flags, DriverFlags::ExpressionOn);
  } else {
    // Each mapping combo is left holding only "None", at index 0, which ChosenTargets skips.
    for (QComboBox* mapping : mappingCombos) {
      mapping->clear();
      mapping->addItem(QStringLiteral("None"));
    }
    driver.ClearBlendShapeBindings();
    const bool motionBound =
        ui->groupBox_motion->isChecked() && ui->comboBox_mappings_character->currentIndex() > 0;
    clearFlags(driver.flags, DriverFlags::ExpressionOn | (motionBound ? 0u : DriverFlags::Recording));
  }
  ui->RefreshUiState(mappingCombos);
}

void MainWindow::OnMappingChosen() {
  QComboBox* combo = ui->comboBox_mappings_mainBlendShape;
  const int index = combo->currentIndex();
  // Index 0 ("None") or an empty combo has no main blend shape to bind.
  if (index < 1) return;
  BindChosenTargets(NodeOfItem(combo, index));
}

void MainWindow::OnExpandDetailsClicked() {
  QToolButton* button = ui->toolButton_mappings_expandDetails;
  // A down arrow means collapsed; each click flips the arrow and the panel together.
  const bool expand = button->arrowType() == Qt::DownArrow;
  button->setArrowType(expand ? Qt::UpArrow : Qt::DownArrow);
  ui->scrollArea_mappings_details->setVisible(expand);
}

void MainWindow::SelectControllerMode() {
  // "None" first: its handler clears the controller bindings of the mode they were made in.
  ui->comboBox_mappings_controlerGui->setCurrentIndex(0);
  QMutexLocker lock(&driver.mutex);
  // With neither radio checked, expressionMode keeps its previous value.
  if (ui->radioButton_mappings_controler_metaHuman->isChecked()) {
    driver.expressionMode = ExpressionMode::MetaHuman;
  } else if (ui->radioButton_mappings_controler_zorvex->isChecked()) {
    driver.expressionMode = ExpressionMode::Panel;
  }
}

void MainWindow::OnControllerTypeClicked() {
  SelectControllerMode();
  ui->FillControllerGuiList();
}

void MainWindow::OnControllerGuiChanged(int index) {
  QComboBox* combo = ui->comboBox_mappings_controlerGui;
  if (index <= 0) {
    driver.ClearControllerBinding();
    const bool motionBound =
        ui->groupBox_motion->isChecked() && ui->comboBox_mappings_character->currentIndex() > 0;
    clearFlags(driver.flags, DriverFlags::ExpressionOn | (motionBound ? 0u : DriverFlags::Recording));
  } else {
    selectByName(combo->itemText(index));  // the binding goes by the stored node either way
    // The previous node's binding is dropped before the new node is bound, as with blend shapes.
    driver.ClearControllerBinding();
    driver.BindControllers(NodeOfItem(combo, index));
    setFlags(driver.flags, DriverFlags::ExpressionOn);
  }
  ui->RefreshUiState(mappingCombos);
}

// --- settings tab ---

void MainWindow::OnLanguageChanged(int index) {
  // The same translator is reloaded and installed again on each change. Index 1 picks the Chinese
  // resource and any other index the English one.
  translator->load(QString::fromUtf8(index == 1 ? kChineseTranslation : kEnglishTranslation));
  QCoreApplication::installTranslator(translator.get());
  // Labels are refitted after retranslation because text lengths differ between languages.
  ui->retranslateUi(this);
  ui->FitLabelsToText();
}

void MainWindow::OnFontSizeChanged(int index) {
  QFont windowFont = font();
  // atoi parses the size from the item text; text that does not start with a number gives 0.
  windowFont.setPointSize(std::atoi(ui->comboBox_fontSize->itemText(index).toUtf8().constData()));
  setFont(windowFont);
  ui->FitLabelsToText();
}

}  // namespace kinolyt::plugin
