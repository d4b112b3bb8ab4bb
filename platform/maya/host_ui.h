// The host's Qt side: the main window "MayaWindow" with its menu bar and status bar, menus made by
// MEL, menu items that run commands, and the event loop. Widgets are made and touched only on the
// QApplication's thread.
#pragma once

#include <string>
#include <string_view>

#include "platform/maya/MStatus.h"
#include "platform/maya/MString.h"
#include "platform/maya/maya_export.h"

class QMainWindow;

namespace kinolyt::maya {

// The main window, made on first use; null without a QApplication or off its thread.
KINOLYT_MAYA_EXPORT QMainWindow* hostMainWindow();
// Deletes the main window and everything parented to it (before the QApplication goes).
KINOLYT_MAYA_EXPORT void destroyHostMainWindow();
KINOLYT_MAYA_EXPORT bool onGuiThread();

// A top menu of the window named `parent`, with object name `name` (empty: "menu1", ...).
KINOLYT_MAYA_EXPORT MStatus createMenu(std::string_view name, std::string_view label, std::string_view parent,
                                       std::string& path);
// An item in the menu named `parentMenu` that runs "command params" when triggered.
KINOLYT_MAYA_EXPORT MStatus addCommandMenuItem(std::string_view itemName, std::string_view label,
                                               std::string_view parentMenu, std::string_view command,
                                               std::string_view params, std::string& path);
// Deletes the menu item with that path (as addCommandMenuItem returned it); kNotFound when none has it.
KINOLYT_MAYA_EXPORT MStatus removeCommandMenuItem(std::string_view path);
// Triggers the menu item with that object name or path; false when there is none.
KINOLYT_MAYA_EXPORT bool triggerMenuItem(std::string_view nameOrPath);
// Runs the event loop for about `milliseconds` (at least one pass).
KINOLYT_MAYA_EXPORT void processHostEvents(int milliseconds);

}  // namespace kinolyt::maya
