/*
 * Reads and writes the window's four integer settings through a QSettings the caller supplies,
 * inside one group. Each value is checked on read, so a bad or missing key gives its fallback
 * rather than an error.
 */
#include "plugin/main_window_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace kinolyt::plugin {
namespace {

// The key's value as an integer; false when it is missing or not a whole number.
bool readInteger(const QSettings& settings, const QString& key, qlonglong& value) {
  const QVariant stored = settings.value(key);
  if (!stored.isValid()) return false;
  bool ok = false;
  // Going through the string form accepts text such as " 8000 " from a hand-edited file as well as
  // a stored number; any other characters make the read fail.
  value = stored.toString().trimmed().toLongLong(&ok);
  return ok;
}

std::uint16_t readPort(const QSettings& settings, const QString& key, std::uint16_t fallback) {
  qlonglong value = 0;
  if (!readInteger(settings, key, value)) return fallback;
  // Only the low 16 bits count: 70000 becomes 4464 and is accepted, 66536 becomes 1000 and falls
  // back, and -1 becomes 65535 and falls back.
  const auto port = static_cast<std::uint16_t>(static_cast<unsigned long long>(value) & 0xFFFFu);
  return port >= kLowestPort && port <= kHighestPort ? port : fallback;
}

}  // namespace

QString WindowSettingsPath() { return QDir::current().absoluteFilePath(QString::fromUtf8(kSettingsRelativePath)); }

WindowSettings ReadWindowSettings(QSettings& settings, std::uint16_t broadcastPort, std::uint16_t localPort) {
  WindowSettings values;
  settings.sync();  // take up what was written to the file since it was last read
  settings.beginGroup(QString::fromUtf8(kSettingsGroup));
  values.broadcastPort = readPort(settings, QStringLiteral("BroadcastPort"), broadcastPort);
  values.localPort = readPort(settings, QStringLiteral("LocalPort"), localPort);
  qlonglong number = 0;
  // Language 1 stays 1; 0, 2 or an unreadable key all give 0.
  values.language = readInteger(settings, QStringLiteral("Language"), number) && number == 1 ? 1 : 0;
  values.fontSize = readInteger(settings, QStringLiteral("FontSize"), number) && number >= 0 && number <= 4
                        ? static_cast<int>(number)
                        : 0;
  settings.endGroup();
  return values;
}

bool WriteWindowSettings(QSettings& settings, const WindowSettings& values) {
  // mkpath creates the ini file's folder so that sync can write the file on a first save.
  QDir().mkpath(QFileInfo(settings.fileName()).absolutePath());
  settings.beginGroup(QString::fromUtf8(kSettingsGroup));
  settings.setValue(QStringLiteral("BroadcastPort"), static_cast<int>(values.broadcastPort));
  settings.setValue(QStringLiteral("LocalPort"), static_cast<int>(values.localPort));
  settings.setValue(QStringLiteral("Language"), values.language);
  settings.setValue(QStringLiteral("FontSize"), values.fontSize);
  settings.endGroup();
  settings.sync();
  // The status after sync tells whether the file was actually written.
  return settings.status() == QSettings::NoError;
}

}  // namespace kinolyt::plugin
