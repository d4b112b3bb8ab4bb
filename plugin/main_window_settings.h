// The plug-in window's settings: four integers in group "KinolytLink" of the ini file
// "plug-ins/KinolytLinkConfig.ini" under the host process's working directory, kept through
// QSettings.
//
//   BroadcastPort, LocalPort  read as unsigned 16-bit (larger numbers lose their high bits) and taken
//                             from 1024 to 49151; otherwise the client's current port
//   Language                  1 selects simplified Chinese, every other value English (0)
//   FontSize                  index of the font-size list, 0 to 4 ("8" to "12"); otherwise 0
//
// A missing or unreadable key (or file) falls back the same way.
#pragma once

#include <QString>
#include <cstdint>

class QSettings;

namespace kinolyt::plugin {

inline constexpr const char* kSettingsRelativePath = "plug-ins/KinolytLinkConfig.ini";
inline constexpr const char* kSettingsGroup = "KinolytLink";
inline constexpr std::uint16_t kLowestPort = 1024;
inline constexpr std::uint16_t kHighestPort = 49151;

struct WindowSettings {
  std::uint16_t broadcastPort = 7000;
  std::uint16_t localPort = 9999;
  int language = 0;  // 0 English, 1 simplified Chinese
  int fontSize = 0;  // index into "8" ... "12"
};

// The settings file's absolute path under the current working directory.
QString WindowSettingsPath();

// Reads the four keys with the fallback rules above; the ports fall back to the given ones.
WindowSettings ReadWindowSettings(QSettings& settings, std::uint16_t broadcastPort, std::uint16_t localPort);

// Writes the four keys in the order BroadcastPort, LocalPort, Language, FontSize and writes the file
// at once, creating its folder when it is missing. False when the file could not be written.
bool WriteWindowSettings(QSettings& settings, const WindowSettings& values);

}  // namespace kinolyt::plugin
