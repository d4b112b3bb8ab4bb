// The plug-in window's form: the widget tree of main_window.ui, compiled by uic into ::Ui_MainWindow
// (translation context "MainWindow"), extended by what the window and the scene callbacks do to it:
// the connection state shown by the connection fields and the four action buttons, the enabled state
// of the two groups and of the 52 mapping combos, and the four fills of the scene lists
// (main_window_scene_lists.cpp).
//
// Every operation runs on the host's main thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui_main_window.h"

class QComboBox;
class QLabel;

namespace kinolyt::plugin {

// The connection state shown by the form.
namespace UiState {
inline constexpr int NoAddress = 1;      // Connect shown, disabled (the address field is empty)
inline constexpr int Disconnected = 2;   // Connect shown
inline constexpr int Connected = 4;      // Disconnect shown; Record shown but disabled
inline constexpr int Bound = 8;          // Disconnect and Record shown
inline constexpr int Recording = 16;     // only StopRecord shown
}  // namespace UiState

// The 52 mapping combos, comboBox_mappings_browDownLeft ... comboBox_mappings_tongueOut, in face-slot
// order. The widgets belong to the form.
using MappingCombos = std::vector<QComboBox*>;

class Ui_MainWindow : public ::Ui_MainWindow {
 public:
  // Shows, hides, enables and disables the connection fields and the four buttons for a state. The
  // code is tested in the order NoAddress or Disconnected, Connected, Bound, Recording; a code with
  // none of these bits changes nothing.
  void ApplyUiState(int state);
  // Recording: both groups disabled, the combos left alone. Otherwise both groups enabled and the
  // combos disabled while connected (Connected or Bound), enabled while not.
  void ApplyMappingEnabled(const MappingCombos& combos, int state);
  // Works the state out from the form alone (which buttons are shown, what is chosen) and applies it;
  // changes nothing while recording.
  void RefreshUiState(const MappingCombos& combos);

  // The scene lists (main_window_scene_lists.cpp). Each fill rebuilds its list from the scene with
  // the combo's signals blocked and then selects the remembered node again with signals live, so the
  // combo's change handler runs when that moves the selection.
  void FillCharacterList();
  void FillBlendShapeList();
  void FillMappingCombos(const MappingCombos& combos);
  void FillControllerGuiList();
  // What a transform's name must contain to be listed as a facial controller root: "CTRL_faceGUI"
  // with the MetaHuman controller type checked, "mianban_grp" with the ZORVEX type checked.
  std::string controllerRootFragment() const;

  // The 52 mapping combos of the form in face-slot order.
  MappingCombos mappingCombos() const;

  // The labels the form caps in width (the field labels, at 140 pixels) take the width the widest
  // of their texts needs in the current font and language, all the same width so that their fields
  // stay in line; while every text fits the cap, the cap stands (the look at the default font size).
  // Runs after every change of font or language.
  void FitLabelsToText();

 private:
  std::vector<std::pair<QLabel*, int>> cappedLabels_;  // each capped label with the form's cap
};

}  // namespace kinolyt::plugin
