// The plug-in window's form right after setupUi (widget tree, names, items, ranges, sizes, stretch
// factors and initial states), both translation files, and the connection states the form shows.
#include "plugin/main_window_form.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QLayout>
#include <QMainWindow>
#include <QSpacerItem>
#include <QTranslator>
#include <QXmlStreamReader>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/maya/testing/host_setup.h"
#include "platform/maya/testing/rig_names.h"
#include "plugin/main_window_translations.h"

namespace kinolyt::plugin {
namespace {

// Each test gets a new main window with the generated form applied to it. The application object
// is set up once for the whole suite, since Qt widgets cannot be built without one.
class WindowForm : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { maya::testing::ensureHostApplication(); }
  // SetUp can be called again in the middle of a test. That destroys the previous window with all
  // of its children and repoints every ui_ member at the new widgets.
  void SetUp() override {
    window_ = std::make_unique<QMainWindow>();
    ui_.setupUi(window_.get());
  }

  // Looks a child up by object name anywhere under the window. A missing child is recorded as a
  // failure, but null is still returned so the caller can skip it instead of crashing.
  template <class T>
  T* child(const char* name) const {
    T* found = window_->findChild<T*>(QString::fromUtf8(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }

  // The window owns every widget; ui_ only holds pointers into that tree.
  std::unique_ptr<QMainWindow> window_;
  Ui_MainWindow ui_;
};

// Builds combo names from face channel names. For example "JawOpen" becomes "jawOpen", as in
// "comboBox_mappings_jawOpen". The name must not be empty.
std::string lowerFirst(std::string name) {
  // std::tolower needs a non-negative value, hence the cast through unsigned char.
  name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
  return name;
}

// The widget's own enabled flag; isEnabled() is also false inside an unchecked checkable group.
bool ownEnabled(const QWidget* widget) { return !widget->testAttribute(Qt::WA_ForceDisabled); }

// The item texts of a combo, in index order, so lists can be compared whole.
QStringList itemsOf(const QComboBox* combo) {
  QStringList items;
  for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  return items;
}

// Checks the class and the direct parent of every named object the form creates, then the tab
// order and the layout ends.
TEST_F(WindowForm, WidgetTreeNamesAndClasses) {
  EXPECT_EQ(window_->objectName(), "MainWindow");
  EXPECT_EQ(window_->size(), QSize(614, 667));
  EXPECT_EQ(window_->windowTitle(), "KinolytLink");
  EXPECT_EQ(window_->centralWidget(), ui_.centralwidget);

  struct Case {
    const char* name;
    const char* className;
    const char* parentName;  // the widget or layout that holds it
  };
  // The scroll contents list "qt_scrollarea_viewport" as their parent because
  // QScrollArea::setWidget reparents the widget into its viewport. Both button groups hang
  // directly off the main window.
  const Case cases[] = {
      {"centralwidget", "QWidget", "MainWindow"},
      {"verticalLayout", "QVBoxLayout", "centralwidget"},
      {"tabWidget", "QTabWidget", "centralwidget"},
      {"verticalLayout_3", "QVBoxLayout", "tab_connection"},
      {"horizontalLayout_10", "QHBoxLayout", "verticalLayout_3"},
      {"label_6", "QLabel", "tab_connection"},
      {"comboBox_broadcastSource", "QComboBox", "tab_connection"},
      {"horizontalLayout_2", "QHBoxLayout", "verticalLayout_3"},
      {"label", "QLabel", "tab_connection"},
      {"lineEdit_broadcastIp", "QLineEdit", "tab_connection"},
      {"horizontalLayout_3", "QHBoxLayout", "verticalLayout_3"},
      {"label_2", "QLabel", "tab_connection"},
      {"spinBox_broadcastPort", "QSpinBox", "tab_connection"},
      {"horizontalLayout_9", "QHBoxLayout", "verticalLayout_3"},
      {"label_3", "QLabel", "tab_connection"},
      {"spinBox_localPort", "QSpinBox", "tab_connection"},
      {"groupBox_motion", "QGroupBox", "tab_connection"},
      {"verticalLayout_4", "QVBoxLayout", "groupBox_motion"},
      {"horizontalLayout_8", "QHBoxLayout", "verticalLayout_4"},
      {"label_9", "QLabel", "groupBox_motion"},
      {"comboBox_mappings_character", "QComboBox", "groupBox_motion"},
      {"groupBox_expression", "QGroupBox", "tab_connection"},
      {"verticalLayout_2", "QVBoxLayout", "groupBox_expression"},
      {"horizontalLayout_4", "QHBoxLayout", "verticalLayout_2"},
      {"label_5", "QLabel", "groupBox_expression"},
      {"radioButton_mappings_mode_blendShape", "QRadioButton", "groupBox_expression"},
      {"radioButton_mappings_mode_controler", "QRadioButton", "groupBox_expression"},
      {"horizontalLayout_mainBlendShape", "QHBoxLayout", "verticalLayout_2"},
      {"label_mappings_mainBlendShape", "QLabel", "groupBox_expression"},
      {"comboBox_mappings_mainBlendShape", "QComboBox", "groupBox_expression"},
      {"toolButton_mappings_expandDetails", "QToolButton", "groupBox_expression"},
      {"scrollArea_mappings_details", "QScrollArea", "groupBox_expression"},
      {"scrollAreaWidgetContents_2", "QWidget", "qt_scrollarea_viewport"},
      {"verticalLayout_12", "QVBoxLayout", "scrollAreaWidgetContents_2"},
      {"horizontalLayout_5", "QHBoxLayout", "verticalLayout_2"},
      {"label_mappings_controlerType", "QLabel", "groupBox_expression"},
      {"radioButton_mappings_controler_metaHuman", "QRadioButton", "groupBox_expression"},
      {"radioButton_mappings_controler_zorvex", "QRadioButton", "groupBox_expression"},
      {"radioButton_mappings_controler_adv", "QRadioButton", "groupBox_expression"},
      {"horizontalLayout_controlerUi", "QHBoxLayout", "verticalLayout_2"},
      {"label_mappings_controlerGui", "QLabel", "groupBox_expression"},
      {"comboBox_mappings_controlerGui", "QComboBox", "groupBox_expression"},
      {"pushButton_disconnect", "QPushButton", "tab_connection"},
      {"pushButton_connect", "QPushButton", "tab_connection"},
      {"pushButton_record", "QPushButton", "tab_connection"},
      {"pushButton_stopRecord", "QPushButton", "tab_connection"},
      {"verticalLayout_6", "QVBoxLayout", "tab_settings"},
      {"horizontalLayout", "QHBoxLayout", "verticalLayout_6"},
      {"label_4", "QLabel", "tab_settings"},
      {"comboBox_language", "QComboBox", "tab_settings"},
      {"horizontalLayout_7", "QHBoxLayout", "verticalLayout_6"},
      {"label_7", "QLabel", "tab_settings"},
      {"comboBox_fontSize", "QComboBox", "tab_settings"},
      {"horizontalLayout_6", "QHBoxLayout", "verticalLayout_6"},
      {"label_8", "QLabel", "tab_settings"},
      {"label_pluginVersion", "QLabel", "tab_settings"},
      {"buttonGroup_expression_mode", "QButtonGroup", "MainWindow"},
      {"buttonGroup_controler_mode", "QButtonGroup", "MainWindow"},
  };
  // A missing object has already failed inside child, so skipping it avoids dereferencing null.
  for (const Case& c : cases) {
    QObject* object = child<QObject>(c.name);
    if (object == nullptr) continue;
    EXPECT_STREQ(object->metaObject()->className(), c.className) << c.name;
    // A layout's parent is the widget it manages or the layout it sits in.
    EXPECT_EQ(object->parent()->objectName().toStdString(), c.parentName) << c.name;
  }
  ASSERT_EQ(ui_.tabWidget->count(), 2);
  EXPECT_EQ(ui_.tabWidget->widget(0), ui_.tab_connection);
  EXPECT_EQ(ui_.tabWidget->widget(1), ui_.tab_settings);
  EXPECT_EQ(ui_.tabWidget->currentIndex(), 0);
  EXPECT_TRUE(ui_.tabWidget->styleSheet().isEmpty());

  // The four buttons and the spacer close the connection tab, centred and in this order.
  const QVBoxLayout* tab = ui_.verticalLayout_3;
  // The connection tab's column holds 11 items: four field rows and the two group boxes (items 0
  // to 5), then the four buttons (6 to 9), then the spacer.
  ASSERT_EQ(tab->count(), 11);
  const QPushButton* buttons[] = {ui_.pushButton_disconnect, ui_.pushButton_connect, ui_.pushButton_record,
                                  ui_.pushButton_stopRecord};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(tab->itemAt(6 + i)->widget(), buttons[i]) << i;
    EXPECT_EQ(tab->itemAt(6 + i)->alignment(), Qt::AlignHCenter) << i;
    EXPECT_EQ(buttons[i]->minimumSize(), QSize(150, 26)) << i;
  }
  // Each listed layout must end in a vertical spacer with this size hint: Minimum horizontally,
  // Expanding vertically.
  struct Spacer {
    const QLayout* layout;
    QSize size;
  };
  for (const Spacer& s : {Spacer{tab, {433, 12}}, Spacer{ui_.verticalLayout_12, {20, 139}},
                          Spacer{ui_.verticalLayout_6, {20, 447}}}) {
    QSpacerItem* spacer = s.layout->itemAt(s.layout->count() - 1)->spacerItem();
    ASSERT_NE(spacer, nullptr) << s.layout->objectName().toStdString();
    EXPECT_EQ(spacer->sizeHint(), s.size);
    EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
  }
}

TEST_F(WindowForm, InitialItemsRangesAndStates) {
  EXPECT_EQ(itemsOf(ui_.comboBox_broadcastSource), (QStringList{"KinolytStudio / VellanorStudio", "tolvia"}));
  EXPECT_EQ(ui_.comboBox_broadcastSource->currentIndex(), 0);
  EXPECT_EQ(ui_.lineEdit_broadcastIp->text(), "127.0.0.1");
  for (QSpinBox* port : {ui_.spinBox_broadcastPort, ui_.spinBox_localPort}) {
    // The ports refuse values below 1024 and above 49151.
    for (auto [typed, kept] : {std::pair{1023, 1024}, {1024, 1024}, {49151, 49151}, {49152, 49151}, {7000, 7000}}) {
      port->setValue(typed);
      EXPECT_EQ(port->value(), kept) << port->objectName().toStdString() << " " << typed;
    }
  }
  // Both mapping groups start checkable and unchecked. The Refresh test depends on this: a choice
  // counts only once its group is checked.
  EXPECT_TRUE(ui_.groupBox_motion->isCheckable());
  EXPECT_FALSE(ui_.groupBox_motion->isChecked());
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_character), (QStringList{"None", "Create"}));
  EXPECT_EQ(ui_.comboBox_mappings_character->maximumHeight(), 24);
  EXPECT_TRUE(ui_.groupBox_expression->isEnabled());
  EXPECT_TRUE(ui_.groupBox_expression->isCheckable());
  EXPECT_FALSE(ui_.groupBox_expression->isChecked());
  EXPECT_TRUE(ui_.radioButton_mappings_mode_blendShape->isChecked());
  EXPECT_FALSE(ui_.radioButton_mappings_mode_controler->isChecked());
  EXPECT_EQ(ui_.radioButton_mappings_mode_blendShape->group(), ui_.buttonGroup_expression_mode);
  EXPECT_EQ(ui_.radioButton_mappings_mode_controler->group(), ui_.buttonGroup_expression_mode);
  EXPECT_TRUE(ui_.buttonGroup_expression_mode->exclusive());
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_mainBlendShape), QStringList{"None"});
  EXPECT_EQ(itemsOf(ui_.comboBox_mappings_controlerGui), QStringList{"None"});

  // The expand button's look as set by the form: text beside a down arrow, a delayed popup, not
  // auto-raised.
  const QToolButton* expand = ui_.toolButton_mappings_expandDetails;
  EXPECT_EQ(expand->minimumSize(), QSize(0, 0));
  EXPECT_EQ(expand->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(expand->popupMode(), QToolButton::DelayedPopup);
  EXPECT_EQ(expand->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
  EXPECT_FALSE(expand->autoRaise());
  EXPECT_EQ(expand->arrowType(), Qt::DownArrow);
  EXPECT_TRUE(ui_.scrollArea_mappings_details->widgetResizable());
  EXPECT_EQ(ui_.scrollArea_mappings_details->widget(), ui_.scrollAreaWidgetContents_2);

  struct Radio {
    QRadioButton* radio;
    const char* text;
    bool checked;
  };
  // The three controller-type radios share one exclusive group, with the first one checked.
  for (const Radio& r : {Radio{ui_.radioButton_mappings_controler_metaHuman, "MetaHuman", true},
                         Radio{ui_.radioButton_mappings_controler_zorvex, "ZORVEX", false},
                         Radio{ui_.radioButton_mappings_controler_adv, "ADV", false}}) {
    EXPECT_EQ(r.radio->text(), r.text);
    EXPECT_EQ(r.radio->isChecked(), r.checked) << r.text;
    EXPECT_EQ(r.radio->group(), ui_.buttonGroup_controler_mode) << r.text;
    EXPECT_EQ(r.radio->minimumHeight(), 24) << r.text;
  }
  EXPECT_TRUE(ui_.buttonGroup_controler_mode->exclusive());

  EXPECT_EQ(itemsOf(ui_.comboBox_language), (QStringList{"English", "简体中文"}));
  EXPECT_EQ(ui_.comboBox_language->currentText(), "English");
  EXPECT_EQ(itemsOf(ui_.comboBox_fontSize), (QStringList{"8", "9", "10", "11", "12"}));
  EXPECT_EQ(ui_.comboBox_fontSize->currentText(), "8");
  EXPECT_EQ(ui_.label_pluginVersion->text(), "KinolytLink Maya");

  // Labels: at least 24 high; the field labels at most 140 wide.
  for (QLabel* label : {ui_.label_6, ui_.label, ui_.label_2, ui_.label_3, ui_.label_9,
                        ui_.label_mappings_mainBlendShape, ui_.label_mappings_controlerGui, ui_.label_4, ui_.label_7,
                        ui_.label_8}) {
    EXPECT_EQ(label->minimumHeight(), 24) << label->objectName().toStdString();
    EXPECT_EQ(label->maximumWidth(), 140) << label->objectName().toStdString();
  }
  EXPECT_EQ(ui_.label_pluginVersion->minimumHeight(), 24);

  // Stretch factors per item index. The item count is asserted first so that the loop never reads
  // past a layout's end.
  struct Stretch {
    const QBoxLayout* layout;
    std::vector<int> factors;
  };
  const Stretch stretches[] = {
      {ui_.horizontalLayout_2, {2, 3}},         {ui_.horizontalLayout_3, {2, 0}},
      {ui_.horizontalLayout_9, {2, 0}},         {ui_.horizontalLayout_8, {1, 3}},
      {ui_.horizontalLayout_4, {3, 4, 4}},      {ui_.horizontalLayout_mainBlendShape, {3, 5}},
      {ui_.horizontalLayout_5, {3, 4, 4, 4}},   {ui_.horizontalLayout_controlerUi, {3, 5}},
  };
  for (const Stretch& s : stretches) {
    ASSERT_EQ(s.layout->count(), static_cast<int>(s.factors.size())) << s.layout->objectName().toStdString();
    for (int i = 0; i < s.layout->count(); ++i) {
      EXPECT_EQ(s.layout->stretch(i), s.factors[i]) << s.layout->objectName().toStdString() << " " << i;
    }
  }
}

// Row i is named with the number 140 + i, so row 0 uses label_140 and the last row uses label_191.
// Those two labels stand for all rows in untranslatedTexts. Each row's combo starts with its own
// enabled flag off and holds only "None".
TEST_F(WindowForm, FiftyTwoMappingRowsInFaceChannelOrder) {
  const MappingCombos combos = ui_.mappingCombos();
  ASSERT_EQ(combos.size(), 52u);
  const QVBoxLayout* rows = ui_.verticalLayout_12;
  // 52 rows plus the closing spacer.
  ASSERT_EQ(rows->count(), 53);  // and the spacer
  for (int i = 0; i < 52; ++i) {
    const std::string channel = maya::testing::kFaceChannelNames[i];
    const auto* row = qobject_cast<QHBoxLayout*>(rows->itemAt(i)->layout());
    ASSERT_NE(row, nullptr) << i;
    EXPECT_EQ(row->objectName().toStdString(), "horizontalLayout_" + std::to_string(140 + i));
    EXPECT_EQ(row->stretch(0), 3);
    EXPECT_EQ(row->stretch(1), 5);
    auto* label = qobject_cast<QLabel*>(row->itemAt(0)->widget());
    auto* combo = qobject_cast<QComboBox*>(row->itemAt(1)->widget());
    ASSERT_TRUE(label != nullptr && combo != nullptr) << i;
    EXPECT_EQ(label->objectName().toStdString(), "label_" + std::to_string(140 + i));
    EXPECT_EQ(label->text().toStdString(), channel + ":");
    EXPECT_EQ(label->minimumHeight(), 24);
    EXPECT_EQ(combo->objectName().toStdString(), "comboBox_mappings_" + lowerFirst(channel));
    EXPECT_EQ(combos[i], combo) << channel;
    // ownEnabled is used because isEnabled would also be false simply because the expression group
    // is unchecked.
    EXPECT_FALSE(ownEnabled(combo)) << channel;
    EXPECT_FALSE(combo->isEditable()) << channel;
    EXPECT_EQ(itemsOf(combo), QStringList{"None"}) << channel;
    EXPECT_EQ(combo->minimumHeight(), 24);
  }
}

// The 23 translatable texts in the order retranslateUi sets them, with their simplified-Chinese
// translation.
struct Text {
  // Reads the text's current value from the form, so the same entry serves before and after
  // retranslateUi.
  std::function<QString(const Ui_MainWindow&)> read;
  const char* source;
  const char* chinese;
};

// The order matters. The .ts test below compares this list position by position with the messages
// in each file.
std::vector<Text> translatableTexts() {
  // Builds a reader for the text of tab `index`, so both tab titles can sit in the list.
  auto tab = [](int index) { return [index](const Ui_MainWindow& ui) { return ui.tabWidget->tabText(index); }; };
  return {
      {[](const Ui_MainWindow& ui) { return ui.label_6->text(); }, "Broadcast Source:", "广播数据源:"},
      {[](const Ui_MainWindow& ui) { return ui.label->text(); }, "Broadcast IP:", "广播 IP:"},
      {[](const Ui_MainWindow& ui) { return ui.label_2->text(); }, "Broadcast Port:", "广播端口:"},
      {[](const Ui_MainWindow& ui) { return ui.label_3->text(); }, "Local Port:", "本地端口:"},
      {[](const Ui_MainWindow& ui) { return ui.groupBox_motion->title(); }, "Motion", "动作"},
      {[](const Ui_MainWindow& ui) { return ui.label_9->text(); }, "Character:", "角色:"},
      {[](const Ui_MainWindow& ui) { return ui.groupBox_expression->title(); }, "Expression", "表情"},
      {[](const Ui_MainWindow& ui) { return ui.label_5->text(); }, "Control Type:", "控制类型:"},
      {[](const Ui_MainWindow& ui) { return ui.radioButton_mappings_mode_blendShape->text(); }, "Blend Shape", "形态键"},
      {[](const Ui_MainWindow& ui) { return ui.radioButton_mappings_mode_controler->text(); }, "Controler", "控制器"},
      {[](const Ui_MainWindow& ui) { return ui.label_mappings_mainBlendShape->text(); }, "Main Blend Shape:", "主形态键:"},
      {[](const Ui_MainWindow& ui) { return ui.toolButton_mappings_expandDetails->text(); }, "Expand Details", "展开细节"},
      {[](const Ui_MainWindow& ui) { return ui.label_mappings_controlerType->text(); }, "Controler Type:", "控制器类型:"},
      {[](const Ui_MainWindow& ui) { return ui.label_mappings_controlerGui->text(); }, "Controler GUI:", "控制器 GUI:"},
      {[](const Ui_MainWindow& ui) { return ui.pushButton_disconnect->text(); }, "Disconnect", "断连"},
      {[](const Ui_MainWindow& ui) { return ui.pushButton_connect->text(); }, "Connect", "连接"},
      {[](const Ui_MainWindow& ui) { return ui.pushButton_record->text(); }, "Record", "记录"},
      {[](const Ui_MainWindow& ui) { return ui.pushButton_stopRecord->text(); }, "StopRecord", "停止录制"},
      {tab(0), "Connection", "连接"},
      {[](const Ui_MainWindow& ui) { return ui.label_4->text(); }, "Language / 语言:", "语言 / Language:"},
      {[](const Ui_MainWindow& ui) { return ui.label_7->text(); }, "Font Size:", "字号:"},
      {[](const Ui_MainWindow& ui) { return ui.label_8->text(); }, "Plugin Version:", "插件版本:"},
      {tab(1), "Settings", "设置"},
  };
}

// The window's own messages (errors of a failed connect), with their simplified-Chinese translation;
// they follow the form's texts in the translation files.
struct Message {
  const char* source;
  const char* chinese;
};
// The position after the form's 23 texts is checked in the .ts files. %1 and %2 are QString::arg
// placeholders and must survive translation.
const Message kWindowMessages[] = {
    {"The SDK library %1 could not be loaded, or it lacks functions the plug-in needs.",
     "无法加载 SDK 库 %1，或该库缺少插件所需的函数。"},
    {"The broadcast IP \"%1\" is not an IPv4 address such as 127.0.0.1.", "广播 IP“%1”不是 IPv4 地址（例如 127.0.0.1）。"},
    {"Local port %1 could not be opened; another program may be using it.", "无法打开本地端口 %1，可能已被其他程序占用。"},
    {"The connect request could not be sent to %1:%2.", "无法向 %1:%2 发送连接请求。"},
    {"No answer from %1:%2 within a second; check that the capture application is running and broadcasting to "
     "that port.",
     "1 秒内未收到 %1:%2 的应答，请确认动捕软件正在运行并向该端口广播。"},
};

// What retranslateUi never touches.
QStringList untranslatedTexts(const Ui_MainWindow& ui, const QMainWindow& window) {
  // Texts that must stay the same after any retranslation. The first and last mapping labels stand
  // for all 52 rows.
  QStringList texts{window.windowTitle(), ui.radioButton_mappings_controler_metaHuman->text(),
                    ui.radioButton_mappings_controler_zorvex->text(), ui.radioButton_mappings_controler_adv->text(),
                    ui.label_pluginVersion->text(), ui.label_140->text(), ui.label_191->text()};
  for (const QComboBox* combo : {ui.comboBox_broadcastSource, ui.comboBox_mappings_character, ui.comboBox_language,
                                 ui.comboBox_fontSize, ui.comboBox_mappings_mainBlendShape}) {
    texts << itemsOf(combo);
  }
  return texts;
}

// Order of steps: record the untouched texts, check the sources, install the Chinese translator
// and retranslate. Then reload the same translator with English, retranslate again, remove it, and
// finally query it directly for the window's messages.
TEST_F(WindowForm, BothTranslationFilesReachEveryText) {
  InitTranslationResources();
  const QStringList untouched = untranslatedTexts(ui_, *window_);
  const std::vector<Text> texts = translatableTexts();
  ASSERT_EQ(texts.size(), 23u);
  for (const Text& text : texts) EXPECT_EQ(text.read(ui_).toStdString(), text.source);

  QTranslator translator;
  // InitTranslationResources must already have run for this load to find the file.
  ASSERT_TRUE(translator.load(QString::fromUtf8(kChineseTranslation)));
  QCoreApplication::installTranslator(&translator);
  ui_.retranslateUi(window_.get());
  for (const Text& text : texts) EXPECT_EQ(text.read(ui_).toStdString(), text.chinese) << text.source;
  EXPECT_EQ(ui_.pushButton_connect->text(), "连接");
  EXPECT_EQ(ui_.tabWidget->tabText(0), "连接");
  EXPECT_EQ(ui_.label_4->text(), "语言 / Language:");
  EXPECT_EQ(untranslatedTexts(ui_, *window_), untouched);

  // QTranslator::load discards what was loaded before. The translator stays installed, so the next
  // retranslateUi picks up English.
  ASSERT_TRUE(translator.load(QString::fromUtf8(kEnglishTranslation)));
  ui_.retranslateUi(window_.get());
  for (const Text& text : texts) EXPECT_EQ(text.read(ui_).toStdString(), text.source);
  for (const Text& text : texts) {
    // The English file maps every source text to itself.
    EXPECT_EQ(translator.translate("MainWindow", text.source).toStdString(), text.source);
  }
  EXPECT_EQ(untranslatedTexts(ui_, *window_), untouched);
  QCoreApplication::removeTranslator(&translator);

  // The window's messages, compiled into both files.
  for (const Message& message : kWindowMessages) {
    // Querying the translator object directly does not need it to be installed, which is why these
    // checks run after removal.
    EXPECT_EQ(translator.translate("MainWindow", message.source).toStdString(), message.source);
  }
  ASSERT_TRUE(translator.load(QString::fromUtf8(kChineseTranslation)));
  for (const Message& message : kWindowMessages) {
    EXPECT_EQ(translator.translate("MainWindow", message.source).toStdString(), message.chinese) << message.source;
  }
}

// The translation sources: Qt's .ts format, one context "MainWindow" without comments: the form's 23
// texts, then the window's messages.
TEST(WindowTranslationSources, EachHoldsTheFormsTwentyThreeTextsAndTheWindowsMessages) {
  // Parses each .ts file in the compile-time source directory. The test needs one TS element with
  // the right language attribute and one context, and no comment elements.
  const std::vector<Text> texts = translatableTexts();
  for (const char* language : {"zh_CN", "en_US"}) {
    QFile file(QString::fromUtf8(KINOLYT_TRANSLATION_SOURCES) + "/Translation_" + language + ".ts");
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    QXmlStreamReader xml(&file);
    QString tsLanguage;
    QStringList contexts;
    std::vector<std::pair<QString, QString>> messages;
    int comments = 0;
    // Only start elements count. Each source opens a new pair, and the translation after it fills
    // that pair's second half, so a translation element must follow its source.
    while (!xml.atEnd()) {
      if (xml.readNext() != QXmlStreamReader::StartElement) continue;
      const QStringView name = xml.name();
      if (name == QLatin1String("TS")) {
        tsLanguage = xml.attributes().value("language").toString();
      } else if (name == QLatin1String("name")) {
        contexts << xml.readElementText();
      } else if (name == QLatin1String("source")) {
        messages.emplace_back(xml.readElementText(), QString());
      } else if (name == QLatin1String("translation")) {
        // A non-empty type attribute marks an unfinished or obsolete entry, which lrelease would
        // not compile as a translation.
        EXPECT_TRUE(xml.attributes().value("type").isEmpty()) << "unfinished in " << language;
        messages.back().second = xml.readElementText();
      } else if (name == QLatin1String("comment")) {
        ++comments;
      }
    }
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_EQ(tsLanguage, language);
    EXPECT_EQ(contexts, QStringList{"MainWindow"});
    EXPECT_EQ(comments, 0);
    // The file must hold the 23 form texts followed by every window message, in exactly that
    // order.
    ASSERT_EQ(messages.size(), texts.size() + std::size(kWindowMessages)) << language;
    const bool chinese = std::string(language) == "zh_CN";
    for (std::size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(messages[i].first.toStdString(), texts[i].source) << language;
      EXPECT_EQ(messages[i].second.toStdString(), chinese ? texts[i].chinese : texts[i].source) << language;
    }
    for (std::size_t i = 0; i < std::size(kWindowMessages); ++i) {
      const Message& message = kWindowMessages[i];
      EXPECT_EQ(messages[texts.size() + i].first.toStdString(), message.source) << language;
      EXPECT_EQ(messages[texts.size() + i].second.toStdString(), chinese ? message.chinese : message.source)
          << language;
    }
  }
}

// Which of the connection fields and the four buttons a state shows and enables.
struct Shown {
  // One flag covers all four connection fields. shownBy reads it from the source combo and
  // requires the other three fields to match it.
  bool fieldsEnabled;
  bool connect[2], disconnect[2], record[2], stop[2];  // shown, enabled

  // The defaulted comparison compares every member, including each array element.
  friend bool operator==(const Shown&, const Shown&) = default;
};

// isHidden is used instead of isVisible because the window is never shown. With isVisible, every
// widget would read as invisible.
Shown shownBy(const Ui_MainWindow& ui) {
  auto state = [](const QWidget* w, bool out[2]) {
    out[0] = !w->isHidden();
    out[1] = w->isEnabled();
  };
  Shown s{};
  s.fieldsEnabled = ui.comboBox_broadcastSource->isEnabled();
  for (const QWidget* field : {static_cast<const QWidget*>(ui.lineEdit_broadcastIp),
                               static_cast<const QWidget*>(ui.spinBox_broadcastPort),
                               static_cast<const QWidget*>(ui.spinBox_localPort)}) {
    EXPECT_EQ(field->isEnabled(), s.fieldsEnabled) << field->objectName().toStdString();
  }
  state(ui.pushButton_connect, s.connect);
  state(ui.pushButton_disconnect, s.disconnect);
  state(ui.pushButton_record, s.record);
  state(ui.pushButton_stopRecord, s.stop);
  return s;
}

// Lets gtest print a readable state when two Shown values differ.
std::ostream& operator<<(std::ostream& out, const Shown& s) {
  auto pair = [&](const char* name, const bool v[2]) {
    out << " " << name << (v[0] ? " shown" : " hidden") << (v[1] ? "+enabled" : "+disabled");
  };
  out << (s.fieldsEnabled ? "fields enabled" : "fields disabled");
  pair("connect", s.connect);
  pair("disconnect", s.disconnect);
  pair("record", s.record);
  pair("stop", s.stop);
  return out;
}

// Applying each state must give its button set. Only NoAddress and Disconnected leave the fields
// enabled. Connected shows record but disabled, and Bound enables it. Recording shows only the
// stop button.
TEST_F(WindowForm, EachStateShowsItsButtonSet) {
  struct Case {
    int state;
    Shown shown;
  };
  const Case cases[] = {
      {UiState::NoAddress, {true, {true, false}, {false, false}, {false, false}, {false, false}}},
      {UiState::Disconnected, {true, {true, true}, {false, false}, {false, false}, {false, false}}},
      {UiState::Connected, {false, {false, false}, {true, true}, {true, false}, {false, false}}},
      {UiState::Bound, {false, {false, false}, {true, true}, {true, true}, {false, false}}},
      {UiState::Recording, {false, {false, false}, {false, false}, {false, false}, {true, true}}},
  };
  for (const Case& c : cases) {
    ui_.ApplyUiState(c.state);
    EXPECT_EQ(shownBy(ui_), c.shown) << "state " << c.state;
    // A code with none of the five bits changes nothing.
    for (int other : {0, 32, 64}) {
      ui_.ApplyUiState(other);
      EXPECT_EQ(shownBy(ui_), c.shown) << "state " << c.state << " then " << other;
    }
  }
}

// Each case starts from a new form with one extra item per combo, so that index 1 is a real
// choice. The expected look comes from applying c.expected first. Then the case applies shownSet,
// makes its choice, and refreshes. The refresh must work out the same look from the form alone.
TEST_F(WindowForm, RefreshWorksTheStateOutFromTheForm) {
  struct Case {
    const char* what;
    int shownSet;  // the button set shown before the refresh
    std::function<void(Ui_MainWindow&)> choose;
    int expected;
  };
  // The cases show the rules. An empty IP gives NoAddress. Bound needs the motion group checked
  // with a character chosen, or the expression group checked with a main blend shape in
  // blend-shape mode, or with a controller GUI in controller mode.
  const Case cases[] = {
      {"disconnected with an address", UiState::Disconnected, [](Ui_MainWindow&) {}, UiState::Disconnected},
      {"disconnected without an address", UiState::Disconnected,
       [](Ui_MainWindow& ui) { ui.lineEdit_broadcastIp->clear(); }, UiState::NoAddress},
      {"connected, nothing chosen", UiState::Connected, [](Ui_MainWindow&) {}, UiState::Connected},
      {"motion with a character", UiState::Connected,
       [](Ui_MainWindow& ui) {
         ui.groupBox_motion->setChecked(true);
         ui.comboBox_mappings_character->setCurrentIndex(1);
       },
       UiState::Bound},
      {"motion without a character", UiState::Connected,
       [](Ui_MainWindow& ui) { ui.groupBox_motion->setChecked(true); }, UiState::Connected},
      {"a character but the motion group unchecked", UiState::Bound,
       [](Ui_MainWindow& ui) { ui.comboBox_mappings_character->setCurrentIndex(1); }, UiState::Connected},
      {"blend shape chosen", UiState::Connected,
       [](Ui_MainWindow& ui) {
         ui.groupBox_expression->setChecked(true);
         ui.comboBox_mappings_mainBlendShape->setCurrentIndex(1);
       },
       UiState::Bound},
      {"controller root chosen", UiState::Connected,
       [](Ui_MainWindow& ui) {
         ui.groupBox_expression->setChecked(true);
         ui.radioButton_mappings_mode_controler->setChecked(true);
         ui.comboBox_mappings_controlerGui->setCurrentIndex(1);
       },
       UiState::Bound},
      {"controller mode with only a blend shape chosen", UiState::Connected,
       [](Ui_MainWindow& ui) {
         ui.groupBox_expression->setChecked(true);
         ui.radioButton_mappings_mode_controler->setChecked(true);
         ui.comboBox_mappings_mainBlendShape->setCurrentIndex(1);
       },
       UiState::Connected},
  };
  for (const Case& c : cases) {
    SetUp();  // a fresh form
    // Inserting at index 1 puts the new name ahead of "Create", so index 1 selects it.
    ui_.comboBox_mappings_character->insertItem(1, "ZORVEX");
    ui_.comboBox_mappings_mainBlendShape->addItem("faceShapes");
    ui_.comboBox_mappings_controlerGui->addItem("CTRL_faceGUI");
    // Taken after SetUp because the combos from the previous case were destroyed with their
    // window.
    const MappingCombos fresh = ui_.mappingCombos();
    ui_.ApplyUiState(c.expected);
    const Shown expected = shownBy(ui_);
    ui_.ApplyUiState(c.shownSet);
    c.choose(ui_);
    ui_.RefreshUiState(fresh);
    EXPECT_EQ(shownBy(ui_), expected) << c.what;
    // The mapping combos must be enabled only while neither Connected nor Bound is the state the
    // refresh arrives at.
    const bool connected = c.expected & (UiState::Connected | UiState::Bound);
    for (QComboBox* combo : fresh) ASSERT_EQ(ownEnabled(combo), !connected) << c.what;
    EXPECT_TRUE(ui_.groupBox_motion->isEnabled() && ui_.groupBox_expression->isEnabled()) << c.what;
  }

  // While recording nothing changes.
  ui_.ApplyUiState(UiState::Recording);
  ui_.ApplyMappingEnabled(ui_.mappingCombos(), UiState::Recording);
  const Shown recording = shownBy(ui_);
  ui_.RefreshUiState(ui_.mappingCombos());
  EXPECT_EQ(shownBy(ui_), recording);
  EXPECT_FALSE(ui_.groupBox_motion->isEnabled());
  EXPECT_FALSE(ui_.groupBox_expression->isEnabled());
}

// Groups are disabled only while recording. Combos are disabled for Connected and Bound and
// enabled for Disconnected and NoAddress. Recording leaves the combos as the previous state set
// them: disabled after Bound, enabled after Disconnected.
TEST_F(WindowForm, MappingCombosFollowTheConnection) {
  const MappingCombos combos = ui_.mappingCombos();
  struct Case {
    int state;
    bool groupsEnabled;
    bool combosEnabled;
  };
  const Case cases[] = {
      {UiState::Disconnected, true, true},
      {UiState::Connected, true, false},
      {UiState::NoAddress, true, true},
      {UiState::Bound, true, false},
      {UiState::Recording, false, false},  // the combos stay as they were
      {UiState::Disconnected, true, true},
      {UiState::Recording, false, true},
  };
  for (const Case& c : cases) {
    ui_.ApplyMappingEnabled(combos, c.state);
    EXPECT_EQ(ui_.groupBox_motion->isEnabled(), c.groupsEnabled) << c.state;
    EXPECT_EQ(ui_.groupBox_expression->isEnabled(), c.groupsEnabled) << c.state;
    for (QComboBox* combo : combos) ASSERT_EQ(ownEnabled(combo), c.combosEnabled) << c.state;
  }
}

}  // namespace
}  // namespace kinolyt::plugin
