// MainWindow: the plug-in's only window and the owner of what the plug-in keeps alive: the form, the
// model driver (and through it the SDK client), the settings file and the translator. It turns the
// user's actions into driver operations, keeps the connection fields and the four action buttons in
// step with the connection, refreshes the scene lists, follows the scene through the scene callbacks
// while it is shown, keeps four settings in an ini file and switches the interface between English
// and simplified Chinese.
//
// Show (not minimized): reads the settings (or writes the defaults when the file is missing), resets
// the two groups and the expression source, refills the lists, shows the disconnected button set and
// registers the scene callbacks. A show while the window is already set up (a minimized window
// restored) changes nothing. Close: stops a recording (baking it), disconnects, writes the settings
// and removes the callbacks; the window only hides.
//
// Everything runs on the host's main thread.
#pragma once

#include <QMainWindow>
#include <array>
#include <memory>
#include <string>

#include "platform/maya/MMessage.h"
#include "plugin/skeleton_frame.h"
#include "plugin/main_window_form.h"
#include "plugin/main_window_scene_callbacks.h"
#include "plugin/model_driver.h"

class QCloseEvent;
class QSettings;
class QShowEvent;
class QTranslator;

namespace kinolyt::plugin {

class MainWindow : public QMainWindow {
  Q_OBJECT

 public:
  explicit MainWindow(QWidget* parent = nullptr);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // --- handlers, connected to the form's signals by the constructor ---
  void OnBroadcastSourceChanged(int index);
  void OnConnectClicked();
  void OnDisconnectClicked();
  void OnRecordClicked();
  void OnMotionToggled();
  void OnCharacterChanged(int index);
  void OnExpressionToggled();
  void OnExpressionModeClicked();
  void OnMainBlendShapeChanged(int index);
  void OnExpandDetailsClicked();
  void OnControllerTypeClicked();
  void OnControllerGuiChanged(int index);
  void OnLanguageChanged(int index);
  void OnFontSizeChanged(int index);
  // A choice the user makes in one of the 52 mapping combos: the blend shapes are bound again with
  // the combos' current choices (nothing while no main blend shape is chosen).
  void OnMappingChosen();
  // An edit of the address or of a port: the form's state follows at once (typing an address into
  // an empty field enables Connect, emptying it disables Connect).
  void OnConnectionFieldEdited();

  // --- members ---
  std::unique_ptr<Ui_MainWindow> ui;
  MappingCombos mappingCombos;
  std::unique_ptr<SceneCallbackContext> sceneCallbackContext;
  std::unique_ptr<QSettings> settings;
  std::unique_ptr<QTranslator> translator;
  ModelDriver driver;
  MCallbackId nodeAddedCallback = 0;
  MCallbackId nodeRemovedCallback = 0;

 public slots:
  void Slot_StopRecord();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Asks the scene's up axis and gives the client the matching axis and Euler order ('y' selects the
  // Y-up pair; any other answer, a failed query included, the Z-up pair).
  void ApplySceneUpAxis();
  // Binds the character chosen in the character list again: the up axis, motion off, clear and bind,
  // a reconnect when asked (which calibrates the T-pose anew), the T-pose, then the noted flags with
  // motion on.
  void RebindCharacter(bool reconnect);
  // The target chosen in each mapping combo (empty where "None" stands), in face-slot order.
  std::array<std::string, kFaceSlotCount> ChosenTargets() const;
  // Clears the blend-shape bindings and binds the main blend shape with the chosen targets.
  void BindChosenTargets(const MObject& mainBlendShape);
  // Selects "None" among the controller roots, then sets the expression mode of the checked
  // controller type.
  void SelectControllerMode();
  void RegisterSceneCallbacks();
  void RemoveSceneCallbacks();

  bool showHandled_ = false;  // a show has set the window up and no close has come since
};

}  // namespace kinolyt::plugin
