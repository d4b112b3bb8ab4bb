// The plug-in window on a real X server (run under Xvfb with the xcb platform and a CJK font): in
// English and in simplified Chinese, at every font size the Settings tab offers ("8" to "12"), every
// label, button, group title and tab text fits the room the layout gives it (nothing elided or
// clipped), on both tabs, for both expression sources and with the mapping details open; at the
// size the window starts with ("10") the field labels keep the form's width of 140 pixels.
// Screenshots of both languages are saved in the folder named by KINOLYT_SCREENSHOT_DIR (the
// working folder by default).
#include <QAbstractButton>
#include <QDir>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QTabBar>
#include <QTest>
#include <cstdlib>
#include <sstream>

#include "tests/plugin/main_window_test_fixture.h"

namespace kinolyt::plugin {
namespace {

using test::MainWindowTest;

// Every text of the window that is on screen and does not fit its widget, described.
std::vector<std::string> clippedTexts(QWidget& window) {
  std::vector<std::string> clipped;
  auto report = [&](const QWidget* widget, const QString& text, int need, int room) {
    std::ostringstream line;
    line << widget->objectName().toStdString() << " \"" << text.toStdString() << "\" needs " << need << " px, has "
         << room;
    clipped.push_back(line.str());
  };
  for (QLabel* label : window.findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    const QFontMetrics metrics(label->font());
    const QRect room = label->contentsRect();
    const int width = metrics.horizontalAdvance(label->text());
    if (width > room.width()) report(label, label->text(), width, room.width());
    if (metrics.height() > room.height()) report(label, label->text(), metrics.height(), room.height());
  }
  // Buttons and group boxes: what Qt's own size hint asks for the text (with the indicator, arrow or
  // title frame) against the size the layout gave.
  for (QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
    if (!button->isVisible() || button->text().isEmpty() || qobject_cast<QTabBar*>(button->parentWidget())) continue;
    if (button->width() < button->minimumSizeHint().width()) {
      report(button, button->text(), button->minimumSizeHint().width(), button->width());
    }
  }
  for (QGroupBox* group : window.findChildren<QGroupBox*>()) {
    if (!group->isVisible()) continue;
    if (group->width() < group->minimumSizeHint().width()) {
      report(group, group->title(), group->minimumSizeHint().width(), group->width());
    }
  }
  // Tabs: the text with the style's padding, and every tab inside the bar (no scrolling).
  for (QTabBar* bar : window.findChildren<QTabBar*>()) {
    const int padding = bar->style()->pixelMetric(QStyle::PM_TabBarTabHSpace, nullptr, bar);
    for (int i = 0; i < bar->count(); ++i) {
      const int need = QFontMetrics(bar->font()).horizontalAdvance(bar->tabText(i)) + padding;
      const QRect tab = bar->tabRect(i);
      if (tab.width() < need || tab.right() >= bar->width()) report(bar, bar->tabText(i), need, tab.width());
    }
  }
  return clipped;
}

void settle() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

TEST_F(MainWindowTest, EveryTextFitsInEnglishAndChineseOnAnXServer) {
  ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run this test under Xvfb with QT_QPA_PLATFORM=xcb";
  ASSERT_FALSE(QFontDatabase().families(QFontDatabase::SimplifiedChinese).isEmpty())
      << "no font for simplified Chinese is installed (fonts-noto-cjk)";
  const char* folder = std::getenv("KINOLYT_SCREENSHOT_DIR");
  const QDir screenshots(QString::fromUtf8(folder != nullptr ? folder : "."));
  ASSERT_TRUE(QDir().mkpath(screenshots.path()));

  MainWindow& window = makeWindow();
  window.showNormal();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  Ui_MainWindow& ui = *window.ui;
  ui.groupBox_motion->setChecked(true);
  ui.groupBox_expression->setChecked(true);

  struct Language {
    int index;
    const char* name;
  };
  for (const Language& language : {Language{0, "en_US"}, Language{1, "zh_CN"}}) {
    ui.comboBox_language->setCurrentIndex(language.index);
    for (int size = 0; size < ui.comboBox_fontSize->count(); ++size) {
      ui.comboBox_fontSize->setCurrentIndex(size);
      const std::string where =
          std::string(language.name) + " at " + ui.comboBox_fontSize->itemText(size).toStdString();
      auto check = [&](const std::string& what) {
        for (const std::string& text : clippedTexts(window)) ADD_FAILURE() << where << what << ": " << text;
      };
      for (int tab = 0; tab < 2; ++tab) {
        ui.tabWidget->setCurrentIndex(tab);
        for (QRadioButton* source : {ui.radioButton_mappings_mode_controler, ui.radioButton_mappings_mode_blendShape}) {
          source->click();
          settle();
          check("");
        }
      }
      ui.tabWidget->setCurrentIndex(0);
      ui.toolButton_mappings_expandDetails->click();  // the 52 mapping rows
      settle();
      check(", details open");
      ui.toolButton_mappings_expandDetails->click();
    }

    // The screenshots: both tabs at the size the window starts with, where the field labels are as
    // wide as the form makes them.
    ui.comboBox_fontSize->setCurrentIndex(2);
    for (QLabel* label : {ui.label_6, ui.label, ui.label_2, ui.label_3, ui.label_9, ui.label_mappings_mainBlendShape,
                          ui.label_mappings_controlerGui, ui.label_4, ui.label_7, ui.label_8}) {
      EXPECT_EQ(label->maximumWidth(), 140) << language.name << " " << label->objectName().toStdString();
    }
    for (int tab = 0; tab < 2; ++tab) {
      ui.tabWidget->setCurrentIndex(tab);
      settle();
      const QString file = screenshots.absoluteFilePath(
          QString("main_window_%1_%2.png").arg(language.name, tab == 0 ? "connection" : "settings"));
      EXPECT_TRUE(window.grab().save(file)) << file.toStdString();
    }
  }
}

}  // namespace
}  // namespace kinolyt::plugin
