/*
 * Puts the window's connection state onto the form's widgets and works that state out from the
 * form alone. ApplyUiState sets the four connection fields and the four buttons for one state
 * code. ApplyMappingEnabled sets the two groups and the mapping combos. RefreshUiState reads which
 * button is visible and what is chosen, picks a code and passes it to both. FitLabelsToText widens
 * the capped labels together from the caps it recorded on its first call.
 */
#include "plugin/main_window_form.h"

#include <QComboBox>
#include <QLabel>
#include <algorithm>

namespace kinolyt::plugin {
namespace {

// Visibility and enabled state are always set together, so a button the state does not name ends
// both hidden and disabled.
void showAndEnable(QWidget* widget, bool shown, bool enabled) {
  widget->setVisible(shown);
  widget->setEnabled(enabled);
}

}  // namespace

void Ui_MainWindow::ApplyUiState(int state) {
  // Every flag starts false and each branch turns on only what its state shows, so the fields end
  // disabled and the buttons hidden in every other branch.
  bool fieldsEnabled = false;
  bool connectShown = false, connectEnabled = false;
  bool disconnectShown = false, disconnectEnabled = false;
  bool recordShown = false, recordEnabled = false;
  bool stopShown = false, stopEnabled = false;
  // This bit test comes first, so a code mixing bits is decided here. For example, 1 (NoAddress)
  // shows Connect disabled, 2 (Disconnected) shows it enabled, and 1|8 is treated like NoAddress.
  if (state & (UiState::NoAddress | UiState::Disconnected)) {
    fieldsEnabled = true;
    connectShown = true;
    connectEnabled = (state & UiState::Disconnected) != 0;
  } else if (state & UiState::Connected) {
    disconnectShown = disconnectEnabled = true;
    recordShown = true;
  } else if (state & UiState::Bound) {
    disconnectShown = disconnectEnabled = true;
    recordShown = recordEnabled = true;
  } else if (state & UiState::Recording) {
    stopShown = stopEnabled = true;
  } else {
    // A code with none of the five bits, such as 0, returns before any widget is touched.
    return;
  }
  // The casts give the braced list one element type across the combo, line-edit and spin-box
  // pointers.
  for (QWidget* field : {static_cast<QWidget*>(comboBox_broadcastSource), static_cast<QWidget*>(lineEdit_broadcastIp),
                         static_cast<QWidget*>(spinBox_broadcastPort), static_cast<QWidget*>(spinBox_localPort)}) {
    field->setEnabled(fieldsEnabled);
  }
  showAndEnable(pushButton_connect, connectShown, connectEnabled);
  showAndEnable(pushButton_disconnect, disconnectShown, disconnectEnabled);
  showAndEnable(pushButton_record, recordShown, recordEnabled);
  showAndEnable(pushButton_stopRecord, stopShown, stopEnabled);
}

void Ui_MainWindow::ApplyMappingEnabled(const MappingCombos& combos, int state) {
  if (state & UiState::Recording) {
    groupBox_motion->setEnabled(false);
    groupBox_expression->setEnabled(false);
    return;
  }
  groupBox_motion->setEnabled(true);
  groupBox_expression->setEnabled(true);
  // Bound counts as connected here, so the combos can be changed only while no connection is
  // shown.
  const bool connected = (state & (UiState::Connected | UiState::Bound)) != 0;
  for (QComboBox* combo : combos) combo->setEnabled(!connected);
}

void Ui_MainWindow::RefreshUiState(const MappingCombos& combos) {
  // "Shown" is the button's own visibility, whether or not the window is on screen.
  if (!pushButton_record->isHidden()) {
    // Index 0 counts as no choice. For example, with the expression group checked, blend-shape
    // mode on and the main blend shape at index 2, the state is Bound even when the motion group
    // is unchecked.
    const bool motionBound = groupBox_motion->isChecked() && comboBox_mappings_character->currentIndex() > 0;
    const bool expressionBound =
        groupBox_expression->isChecked() &&
        ((radioButton_mappings_mode_blendShape->isChecked() && comboBox_mappings_mainBlendShape->currentIndex() > 0) ||
         (radioButton_mappings_mode_controler->isChecked() && comboBox_mappings_controlerGui->currentIndex() > 0));
    const int state = motionBound || expressionBound ? UiState::Bound : UiState::Connected;
    ApplyUiState(state);
    ApplyMappingEnabled(combos, state);
  } else if (!pushButton_connect->isHidden()) {
    const int state = lineEdit_broadcastIp->text().isEmpty() ? UiState::NoAddress : UiState::Disconnected;
    ApplyUiState(state);
    ApplyMappingEnabled(combos, state);
  }
}

MappingCombos Ui_MainWindow::mappingCombos() const {
  // The order here is the face-slot order, so entry i pairs with slot i. Moving an entry would
  // pair that combo with another slot.
  return {comboBox_mappings_browDownLeft,     comboBox_mappings_browDownRight,     comboBox_mappings_browInnerUp,
          comboBox_mappings_browOuterUpLeft,  comboBox_mappings_browOuterUpRight,  comboBox_mappings_cheekPuff,
          comboBox_mappings_cheekSquintLeft,  comboBox_mappings_cheekSquintRight,  comboBox_mappings_eyeBlinkLeft,
          comboBox_mappings_eyeBlinkRight,    comboBox_mappings_eyeLookDownLeft,   comboBox_mappings_eyeLookDownRight,
          comboBox_mappings_eyeLookInLeft,    comboBox_mappings_eyeLookInRight,    comboBox_mappings_eyeLookOutLeft,
          comboBox_mappings_eyeLookOutRight,  comboBox_mappings_eyeLookUpLeft,     comboBox_mappings_eyeLookUpRight,
          comboBox_mappings_eyeSquintLeft,    comboBox_mappings_eyeSquintRight,    comboBox_mappings_eyeWideLeft,
          comboBox_mappings_eyeWideRight,     comboBox_mappings_jawForward,        comboBox_mappings_jawLeft,
          comboBox_mappings_jawOpen,          comboBox_mappings_jawRight,          comboBox_mappings_mouthClose,
          comboBox_mappings_mouthDimpleLeft,  comboBox_mappings_mouthDimpleRight,  comboBox_mappings_mouthFrownLeft,
          comboBox_mappings_mouthFrownRight,  comboBox_mappings_mouthFunnel,       comboBox_mappings_mouthLeft,
          comboBox_mappings_mouthLowerDownLeft, comboBox_mappings_mouthLowerDownRight, comboBox_mappings_mouthPressLeft,
          comboBox_mappings_mouthPressRight,  comboBox_mappings_mouthPucker,       comboBox_mappings_mouthRight,
          comboBox_mappings_mouthRollLower,   comboBox_mappings_mouthRollUpper,    comboBox_mappings_mouthShrugLower,
          comboBox_mappings_mouthShrugUpper,  comboBox_mappings_mouthSmileLeft,    comboBox_mappings_mouthSmileRight,
          comboBox_mappings_mouthStretchLeft, comboBox_mappings_mouthStretchRight, comboBox_mappings_mouthUpperUpLeft,
          comboBox_mappings_mouthUpperUpRight, comboBox_mappings_noseSneerLeft,    comboBox_mappings_noseSneerRight,
          comboBox_mappings_tongueOut};
}

void Ui_MainWindow::FitLabelsToText() {
  // The caps are recorded only once. Later calls still see the form's caps rather than widths
  // widened by an earlier call, so the labels can narrow again after a smaller font.
  if (cappedLabels_.empty()) {
    for (QLabel* label : centralwidget->findChildren<QLabel*>()) {
      if (label->maximumWidth() < QWIDGETSIZE_MAX) cappedLabels_.emplace_back(label, label->maximumWidth());
    }
  }
  int needed = 0;
  for (const auto& [label, cap] : cappedLabels_) needed = std::max(needed, label->minimumSizeHint().width());
  // Each label gets the larger of its cap and the widest need. With a 140 cap and a widest text
  // needing 170, every label becomes 170; if the widest needs 120, each keeps its cap.
  for (const auto& [label, cap] : cappedLabels_) label->setMaximumWidth(std::max(cap, needed));
}

}  // namespace kinolyt::plugin
