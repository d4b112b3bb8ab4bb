// The window's settings file: where it lies, the fallback rules of each key on read, and the write
// (folder made when missing, the four keys read back by a settings object of its own).
#include "plugin/main_window_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <string>

namespace kinolyt::plugin {
namespace {

class WindowSettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder_.isValid());
    previous_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder_.path()));
  }
  void TearDown() override { QDir::setCurrent(previous_); }

  // Writes an ini file (by default the settings file) with the text.
  static void writeFile(const QByteArray& text, const QString& path = WindowSettingsPath()) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
  }

  QTemporaryDir folder_;
  QString previous_;
};

TEST_F(WindowSettingsTest, LiesUnderTheWorkingDirectory) {
  EXPECT_EQ(WindowSettingsPath(), QDir(folder_.path()).absoluteFilePath("plug-ins/KinolytLinkConfig.ini"));
}

TEST_F(WindowSettingsTest, EachKeyFallsBackByItsRule) {
  struct Case {
    const char* line;  // one line of the group; the other keys are missing
    WindowSettings expected;
  };
  const WindowSettings fallback{7000, 9999, 0, 0};
  const Case cases[] = {
      {"", fallback},
      {"BroadcastPort=1023", fallback},
      {"BroadcastPort=49152", fallback},
      {"BroadcastPort=1024", {1024, 9999, 0, 0}},
      {"BroadcastPort=49151", {49151, 9999, 0, 0}},
      {"BroadcastPort=66560", {1024, 9999, 0, 0}},  // 65536 + 1024: the high bits are lost
      {"BroadcastPort=-1", fallback},                // 65535
      {"BroadcastPort=port", fallback},
      {"BroadcastPort=", fallback},
      {"LocalPort=1023", fallback},
      {"LocalPort=20000", {7000, 20000, 0, 0}},
      {"LocalPort=49152", fallback},
      {"Language=1", {7000, 9999, 1, 0}},
      {"Language=2", fallback},
      {"Language=-1", fallback},
      {"Language=Chinese", fallback},
      {"FontSize=4", {7000, 9999, 0, 4}},
      {"FontSize=2", {7000, 9999, 0, 2}},
      {"FontSize=5", fallback},
      {"FontSize=-1", fallback},
      {"FontSize=2.5", fallback},
  };
  // One file per case: Qt keeps a process-wide cache of parsed files that tells a changed file by
  // its size and time, which two cases written within a millisecond may share.
  int number = 0;
  for (const Case& c : cases) {
    const QString path = QString("case%1.ini").arg(++number);
    writeFile(QByteArray("[KinolytLink]\n") + c.line + "\n", path);
    QSettings settings(path, QSettings::IniFormat);
    const WindowSettings read = ReadWindowSettings(settings, 7000, 9999);
    EXPECT_EQ(read.broadcastPort, c.expected.broadcastPort) << c.line;
    EXPECT_EQ(read.localPort, c.expected.localPort) << c.line;
    EXPECT_EQ(read.language, c.expected.language) << c.line;
    EXPECT_EQ(read.fontSize, c.expected.fontSize) << c.line;
  }

  // Keys of another group, and a file that is no ini text at all, count as missing.
  for (const QByteArray& text : {QByteArray("[Other]\nBroadcastPort=2000\nFontSize=3\n"),
                                 QByteArray("\x00\xff\xfe[[[\n=\n\x01", 9)}) {
    const QString path = QString("case%1.ini").arg(++number);
    writeFile(text, path);
    QSettings settings(path, QSettings::IniFormat);
    const WindowSettings read = ReadWindowSettings(settings, 8000, 9000);
    EXPECT_EQ(read.broadcastPort, 8000);
    EXPECT_EQ(read.localPort, 9000);
    EXPECT_EQ(read.language, 0);
    EXPECT_EQ(read.fontSize, 0);
  }
}

TEST_F(WindowSettingsTest, WriteMakesTheFolderAndEveryKeyReadsBack) {
  ASSERT_FALSE(QDir("plug-ins").exists());
  QSettings settings(WindowSettingsPath(), QSettings::IniFormat);
  ASSERT_TRUE(WriteWindowSettings(settings, {10060, 9999, 1, 3}));
  ASSERT_TRUE(QFile::exists(WindowSettingsPath()));

  QFile file(WindowSettingsPath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray text = file.readAll();
  EXPECT_TRUE(text.startsWith("[KinolytLink]")) << text.toStdString();
  for (const char* line : {"BroadcastPort=10060", "LocalPort=9999", "Language=1", "FontSize=3"}) {
    EXPECT_TRUE(text.contains(line)) << line << " in " << text.toStdString();
  }
  QSettings other(WindowSettingsPath(), QSettings::IniFormat);
  const WindowSettings read = ReadWindowSettings(other, 7000, 7000);
  EXPECT_EQ(read.broadcastPort, 10060);
  EXPECT_EQ(read.localPort, 9999);
  EXPECT_EQ(read.language, 1);
  EXPECT_EQ(read.fontSize, 3);

  // A change made to the file since is what the next read sees.
  writeFile("[KinolytLink]\nBroadcastPort=2000\nLocalPort=3000\nLanguage=0\nFontSize=1\n");
  const WindowSettings reread = ReadWindowSettings(settings, 7000, 7000);
  EXPECT_EQ(reread.broadcastPort, 2000);
  EXPECT_EQ(reread.localPort, 3000);
  EXPECT_EQ(reread.language, 0);
  EXPECT_EQ(reread.fontSize, 1);
}

}  // namespace
}  // namespace kinolyt::plugin
