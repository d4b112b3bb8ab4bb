// A fixture for the window's scene lists and callbacks: the form on a plain main window (no handlers
// connected, so a test sees exactly what the lists do and which selection changes they signal), on
// a fresh host scene, with the process-wide character list and name-callback registry emptied.
#pragma once

#include <gtest/gtest.h>

#include <QComboBox>
#include <QMainWindow>
#include <QSignalSpy>
#include <memory>
#include <string>

#include "platform/maya/host_messages.h"
#include "platform/maya/testing/host_setup.h"
#include "plugin/main_window_form.h"
#include "plugin/main_window_scene_callbacks.h"
#include "plugin/main_window_scene_lists.h"

namespace kinolyt::plugin::test {

class SceneFormTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { maya::testing::ensureHostApplication(); }
  void SetUp() override {
    maya::setMessagePrinting(false);
    maya::testing::resetHost();
    RegisterMObjectMetaType();
    createdCharacters.clear();
    RemoveAllNameCallbacks();
    window_ = std::make_unique<QMainWindow>();
    ui_.setupUi(window_.get());
    combos_ = ui_.mappingCombos();
    context_.form = &ui_;
    context_.mappingCombos = &combos_;
  }
  void TearDown() override {
    RemoveAllNameCallbacks();
    createdCharacters.clear();
    maya::testing::resetHost();
  }

  static QStringList itemsOf(const QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    return items;
  }

  // The indexes a combo announced through currentIndexChanged since the spy was made.
  static std::vector<int> announced(const QSignalSpy& spy) {
    std::vector<int> indexes;
    for (const QList<QVariant>& call : spy) indexes.push_back(call.at(0).toInt());
    return indexes;
  }

  std::unique_ptr<QMainWindow> window_;
  Ui_MainWindow ui_;
  MappingCombos combos_;
  SceneCallbackContext context_;
};

}  // namespace kinolyt::plugin::test
