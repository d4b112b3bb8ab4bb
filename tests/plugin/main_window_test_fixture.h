// A fixture for tests of the whole plug-in window: a fresh host, an empty working folder of its own
// (where the window keeps its settings file), the process-wide character list and name-callback
// registry emptied, and the window made as the plug-in's command makes it, with the host's main
// window as parent.
#pragma once

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <memory>
#include <string>

#include "platform/maya/MQtUtil.h"
#include "platform/maya/host_messages.h"
#include "platform/maya/testing/host_setup.h"
#include "plugin/main_window.h"
#include "plugin/main_window_scene_callbacks.h"
#include "plugin/main_window_scene_lists.h"
#include "plugin/main_window_translations.h"

namespace kinolyt::plugin::test {

class MainWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    maya::testing::ensureHostApplication();
    InitTranslationResources();  // as the plug-in does when it is loaded
  }
  void SetUp() override {
    maya::setMessagePrinting(false);
    maya::testing::resetHost();
    createdCharacters.clear();
    RemoveAllNameCallbacks();
    ASSERT_TRUE(folder_.isValid());
    previous_ = QDir::currentPath();
    enterFolder("work");
  }
  void TearDown() override {
    window_.reset();
    QDir::setCurrent(previous_);
    createdCharacters.clear();
    maya::testing::resetHost();
  }

  // Makes `name` under the test's folder the working folder (a folder of its own per settings file:
  // Qt caches parsed settings files by path, size and time).
  void enterFolder(const QString& name) {
    const QString path = QDir(folder_.path()).absoluteFilePath(name);
    ASSERT_TRUE(QDir().mkpath(path));
    ASSERT_TRUE(QDir::setCurrent(path));
  }

  MainWindow& makeWindow() {
    window_.reset();
    window_ = std::make_unique<MainWindow>(MQtUtil::mainWindow());
    return *window_;
  }

  static QByteArray settingsText() {
    QFile file("plug-ins/KinolytLinkConfig.ini");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void writeSettings(const QByteArray& text) {
    QDir().mkpath("plug-ins");
    QFile file("plug-ins/KinolytLinkConfig.ini");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  QTemporaryDir folder_;
  QString previous_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace kinolyt::plugin::test
